#pragma once
// The preset bar's hooks bound to the plug-in's preset operations.

#include "editor/controls/PresetBarControl.h"

namespace ombrevallis::plugin {
class EditorPort;
}

namespace ombrevallis::editor {

/// Each hook holds a pointer to the plug-in's port, which outlives every editor.
fernhollow::controls::PresetHooks presetHooks(plugin::EditorPort& port);

}  // namespace ombrevallis::editor
