#pragma once
// The editor's layout (Ombrevallis::layout and Ombrevallis::layoutStages, defined with the controls
// they build), the knob style they share, and the idle tick's feed of the limiter panel's two
// meters.

#include "framework/graphics/IVStyle.h"

class Ombrevallis;

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::editor {

/// The style of every ring knob, with the accent as its value arc; each knob gets its own copy.
iplug::igraphics::IVStyle knobStyle(const iplug::igraphics::IColor& accent);

/// Attaches the whole editor to an empty surface.
void layoutEditor(Ombrevallis& plug, iplug::igraphics::IGraphics* graphics);

/// One idle tick of the meters: the gain reduction and the output peak raised since the last tick
/// reach the meters when they are attached (a missing meter leaves its peak stored).
void feedEditorMeters(Ombrevallis& plug, iplug::igraphics::IGraphics* graphics);

}  // namespace ombrevallis::editor
