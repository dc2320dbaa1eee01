#pragma once
// The editor's creation: the drawing surface at the scale the stored editor size asks for, the
// layout that fills it, the updates of its controls and the surface calls the plug-in makes.
// installEditor hands them to the plug-in once, when the module loads.

#include "plugin/EditorSize.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::plugin {
class EditorPort;
}

namespace ombrevallis::editor {

inline constexpr int kBaseWidth = plugin::kEditorBaseWidth;    // points
inline constexpr int kBaseHeight = plugin::kEditorBaseHeight;  // points
inline constexpr int kFramesPerSecond = 60;

/// The draw scale of a new editor: the smaller ratio of the stored size (host units) to the base
/// size at the window scale; 1 when that is not positive (no stored size) or not finite.
float initialDrawScale(int storedWidth, int storedHeight, float windowScale);

/// Makes the editor's surface for the plug-in (the framework owns it).
iplug::igraphics::IGraphics* makeGraphics(plugin::EditorPort& port);

/// Installs makeGraphics, the editor layout, the updates of its controls and the surface calls.
void installEditor();

/// Installs the surface calls alone: what the plug-in asks of a surface that is open, whoever built
/// its controls.
void installSurface();

}  // namespace ombrevallis::editor
