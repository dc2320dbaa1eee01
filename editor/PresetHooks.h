#pragma once
// The preset bar's hooks bound to the plug-in's preset operations.

#include "editor/controls/PresetBarControl.h"

class Ombrevallis;

namespace ombrevallis::editor {

/// Each hook holds a pointer to the plug-in object, which outlives every editor.
fernhollow::controls::PresetHooks presetHooks(Ombrevallis& plug);

}  // namespace ombrevallis::editor
