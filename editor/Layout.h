#pragma once
// The editor's layout (Ombrevallis::layout and Ombrevallis::layoutStages, defined with the controls
// they build) and the idle tick's feed of the limiter panel's two meters.

class Ombrevallis;

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::editor {

/// Attaches the whole editor to an empty surface.
void layoutEditor(Ombrevallis& plug, iplug::igraphics::IGraphics* graphics);

/// One idle tick of the meters: the gain reduction and the output peak raised since the last tick
/// reach the meters when they are attached (a missing meter leaves its peak stored).
void feedEditorMeters(Ombrevallis& plug, iplug::igraphics::IGraphics* graphics);

}  // namespace ombrevallis::editor
