#pragma once
// The tags and groups of the editor's controls that the plug-in finds again after the layout: the
// header title, the status line, the two meters, the LOOKAHEAD pill and its hint, and the shades
// laid over the stages that do not run.

namespace ombrevallis::plugin {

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

} // namespace ombrevallis::plugin
