#pragma once
// The editor's layout, which Ombrevallis::layout and Ombrevallis::layoutStages run on an empty
// surface, and the knob style its knobs share.

#include "framework/graphics/IVStyle.h"

class Ombrevallis;

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::editor {

/// The style of every ring knob, with the accent as its value arc; each knob gets its own copy.
iplug::igraphics::IVStyle knobStyle(const iplug::igraphics::IColor& accent);

/// Attaches the whole editor; the stage panels through the plug-in's layoutStages.
void layoutEditor(Ombrevallis& plug, iplug::igraphics::IGraphics& g);

/// Attaches the three stage panels (SMOOTHER, LIMITER, WIDTH) and the shades over them.
void layoutStages(Ombrevallis& plug, iplug::igraphics::IGraphics& g);

}  // namespace ombrevallis::editor
