#pragma once
// The editor's creation: the drawing surface at the scale the stored editor size asks for, the
// layout that fills it and the updates of its controls. installEditor hands them to the plug-in
// class once, when the module loads.

#include "plugin/EditorSize.h"

class Ombrevallis;

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::editor {

inline constexpr int kBaseWidth = plugin::kEditorBaseWidth;    // points
inline constexpr int kBaseHeight = plugin::kEditorBaseHeight;  // points
inline constexpr int kFramesPerSecond = 60;

/// The draw scale of a new editor: the smaller ratio of the stored size (host units) to the base
/// size at the window scale; 1 when that is not positive (no stored size) or not finite.
float initialDrawScale(int storedWidth, int storedHeight, float windowScale);

/// Makes the editor's surface for the plug-in (the framework owns it).
iplug::igraphics::IGraphics* makeGraphics(Ombrevallis& plug);

/// Installs makeGraphics, the editor layout and the updates of its controls into the plug-in class.
void installEditor();

}  // namespace ombrevallis::editor
