// The editor hooks and surface calls the editor library installs, one set for every instance.

#include "plugin/EditorPort.h"

namespace ombrevallis::plugin {

namespace {
// Main thread, set once before any instance opens an editor.
EditorHooks installedHooks;
SurfaceCalls installedSurface;
}  // namespace

void installEditorHooks(const EditorHooks& hooks) { installedHooks = hooks; }
void installSurfaceCalls(const SurfaceCalls& calls) { installedSurface = calls; }
const EditorHooks& editorHooks() { return installedHooks; }
const SurfaceCalls& surfaceCalls() { return installedSurface; }

}  // namespace ombrevallis::plugin
