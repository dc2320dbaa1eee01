#pragma once
// The tags and groups the editor finds its own controls by again when the plug-in tells it of a
// change (the header title, the status line, the two meters, the LOOKAHEAD pill and its hint, the
// shades laid over the stages that do not run), the title shown without a track label, and the
// status line's colours.

#include "framework/graphics/IGraphicsStructs.h"

namespace ombrevallis::editor {

/// The header title without a track label, and the logo's stand-in.
inline constexpr const char* kProductTitle = "OMBREVALLIS";
/// The status line without a latency, and while there is one.
inline constexpr iplug::igraphics::IColor kStatusColour{77, 250, 250, 250};
inline constexpr iplug::igraphics::IColor kStatusLatencyColour{255, 255, 157, 46};

inline constexpr int kTitleTag = 0;
inline constexpr int kStatusTag = 1;
inline constexpr int kReductionMeterTag = 2;
inline constexpr int kOutputMeterTag = 3;
inline constexpr int kLookaheadTag = 4;
inline constexpr int kHintTag = 5;

inline constexpr const char* kSmootherShade = "smoother-shade";
inline constexpr const char* kWidthShade = "width-shade";
inline constexpr const char* kLimiterShade = "limiter-shade";
inline constexpr const char* kBypassShade = "bypass-shade";

}  // namespace ombrevallis::editor
