#include "tools/vst3host/Host.h"

namespace ombrevallis::vst3host {

Host::~Host() {
    instance.reset();
    runLoop.releaseAll();
    // The factory may outlive this host (the module opened twice in one process): it must not
    // keep a context that goes away with it.
    if (module) module->setHostContext(nullptr);
    module.reset();
}

bool Host::open(const std::string& bundle, bool createInstance, std::string& error, Module::Unload unload) {
    module = Module::load(bundle, error, unload);
    if (!module) return false;
    module->setHostContext(&context);
    if (!createInstance) return true;
    ClassDescription effect;
    if (!module->findAudioEffect(effect)) {
        error = "the module has no audio effect class";
        return false;
    }
    instance = Instance::create(*module, context, effect.cid, error);
    return instance != nullptr;
}

}  // namespace ombrevallis::vst3host
