#pragma once
// What the editor changes in its own controls when the plug-in tells it so: the title and the
// status line that the idle tick gives it, the limiter panel's two meters that it feeds, and the
// reactions to a changed parameter. Main thread, with the editor open.

#include <string>

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::plugin {
class EditorPort;
}

namespace ombrevallis::editor {

/// The header title shows the label, or the product's name for an empty one.
void showTrackLabel(iplug::igraphics::IGraphics& ui, const char* label);

/// The status line shows the text, amber while there is a latency; false when there is no status
/// line to show it.
bool showStatus(iplug::igraphics::IGraphics& ui, const std::string& text, bool latency);

/// One idle tick of the meters: the gain reduction and the output peak raised since the last tick
/// reach the meters when they are attached (a missing meter leaves its peak stored).
void feedMeters(plugin::EditorPort& port, iplug::igraphics::IGraphics& ui);

/// A parameter changed: True Peak redraws the LOOKAHEAD pill (its held look follows it) and shows
/// or hides the hint; the stage switches and Bypass show or hide the shades over their stages.
void parameterChanged(plugin::EditorPort& port, iplug::igraphics::IGraphics& ui, int paramIdx);

}  // namespace ombrevallis::editor
