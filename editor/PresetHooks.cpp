/*
 * Builds the preset bar's six hooks as lambdas that each capture a raw pointer to the port and
 * forward one call: names, current name, load, save, remove and modified flag.
 */
#include "editor/PresetHooks.h"

#include "plugin/EditorPort.h"

namespace ombrevallis::editor {

fernhollow::controls::PresetHooks presetHooks(plugin::EditorPort& port) {
    plugin::EditorPort* p = &port;
    return {
        [p] { return p->presetNames(); },
        [p] { return p->presetName(); },
        [p](const std::string& name) { p->loadPresetNamed(name); },
        [p](const std::string& name) { p->savePresetNamed(name); },
        [p](const std::string& name) { p->removePresetNamed(name); },
        [p] { return p->presetModified(); },
    };
}

}  // namespace ombrevallis::editor
