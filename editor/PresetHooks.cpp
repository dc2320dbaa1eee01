#include "editor/PresetHooks.h"

#include "plugin/Ombrevallis.h"

namespace ombrevallis::editor {

fernhollow::controls::PresetHooks presetHooks(Ombrevallis& plug) {
    Ombrevallis* p = &plug;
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
