/*
 * Builds the editor's drawing surface and hands the plug-in two sets of function pointers: the
 * editor hooks (surface creation, layout, track label, status line, meters, parameter changes) and
 * the surface calls, thin wrappers over IGraphics that the plug-in uses on an open editor.
 * makeGraphics opens the surface at the draw scale that initialDrawScale derives from the stored
 * editor size and the last window scale. installEditor installs the hooks and then the surface
 * calls, while installSurface installs only the surface calls.
 */
#include "editor/Editor.h"

#include "editor/EditorUpdates.h"
#include "editor/Layout.h"
#include "framework/graphics/IGraphics.h"
#include "ombrevallis/Identity.h"
#include "plugin/EditorPort.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace iplug::igraphics;

namespace ombrevallis::editor {

namespace {

// The surface calls the plug-in makes on an open editor.
float platformScale(const IGraphics& ui) { return ui.GetPlatformWindowScale(); }
float drawScale(const IGraphics& ui) { return ui.GetDrawScale(); }
plugin::EditorSize size(const IGraphics& ui) { return {ui.Width(), ui.Height()}; }
// Always passes the base size, so the scale alone sets the window's size; toHost is passed on
// unchanged.
void resize(IGraphics& ui, float scale, bool toHost) { ui.Resize(kBaseWidth, kBaseHeight, scale, toHost); }
// Counts as busy while a text entry or popup menu is open, or while a control holds the mouse
// capture.
bool busy(const IGraphics& ui) {
    return ui.IsInTextEntry() || ui.IsInPopupMenu() || ui.GetCapturedControl() != nullptr;
}
void removeControls(IGraphics& ui) { ui.RemoveAllControls(); }
void redraw(IGraphics& ui) { ui.SetAllControlsDirty(); }
void tell(IGraphics& ui, const char* message, const char* title) { ui.ShowMessageBox(message, title, kMB_OK, nullptr); }
// onYes is moved into the callback so that it outlives this call until the box is answered, and it
// runs only on a Yes.
void ask(IGraphics& ui, const char* message, const char* title, std::function<void()> onYes) {
    ui.ShowMessageBox(message, title, kMB_YESNO, [onYes = std::move(onYes)](EMsgBoxResult answer) {
        if (answer == kYES) onYes();
    });
}

}  // namespace

// A stored size of 0 by 0 gives a scale that is not positive, so the editor opens at 1.
float initialDrawScale(int storedWidth, int storedHeight, float windowScale) {
    const float scale = plugin::editorDrawScale({storedWidth, storedHeight}, windowScale);
    // A zero window scale divides to infinity; NaN and infinities open at 1 like a missing size.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

IGraphics* makeGraphics(plugin::EditorPort& port) {
    const plugin::EditorSize stored = port.storedEditorSize();
    // Reads the stored size and the last window scale from the port so a reopened editor comes
    // back at its previous scale.
    const float scale = initialDrawScale(stored.width, stored.height, port.lastWindowScale());
    IGraphics* graphics = MakeGraphics(port.editorDelegate(), kBaseWidth, kBaseHeight, kFramesPerSecond, scale);
    // After the bundle's own resources: a shared folder of the product's name.
    graphics->SetSharedResourcesSubPath(kProductName);
    return graphics;
}

void installEditor() {
    plugin::installEditorHooks({
        .makeGraphics = &makeGraphics,
        .layout = &layoutEditor,
        .showTrackLabel = &showTrackLabel,
        .showStatus = &showStatus,
        .feedMeters = &feedMeters,
        .parameterChanged = &parameterChanged,
    });
    installSurface();
}

void installSurface() {
    plugin::installSurfaceCalls({
        .platformScale = &platformScale,
        .drawScale = &drawScale,
        .size = &size,
        .resize = &resize,
        .busy = &busy,
        .removeControls = &removeControls,
        .redraw = &redraw,
        .tell = &tell,
        .ask = &ask,
    });
}

}  // namespace ombrevallis::editor
