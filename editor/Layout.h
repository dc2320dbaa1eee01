#pragma once
// The editor's layout, which the plug-in runs on an empty surface through its editor hooks, the
// knob style its knobs share and the accent they are drawn in.

#include "framework/graphics/IVStyle.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::plugin {
class EditorPort;
}

namespace ombrevallis::editor {

/// The style of every ring knob, with the accent as its value arc; each knob gets its own copy.
iplug::igraphics::IVStyle knobStyle(const iplug::igraphics::IColor& accent);

/// The plug-in's current accent with the given alpha ("DAW color" follows the track).
iplug::igraphics::IColor resolvedAccent(const plugin::EditorPort& port, int alpha);

/// Attaches the whole editor, the stage panels through layoutStages.
void layoutEditor(plugin::EditorPort& port, iplug::igraphics::IGraphics& g);

/// Attaches the three stage panels (SMOOTHER, LIMITER, WIDTH) and the shades over them.
void layoutStages(plugin::EditorPort& port, iplug::igraphics::IGraphics& g);

}  // namespace ombrevallis::editor
