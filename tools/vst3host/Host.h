#pragma once

#include "tools/vst3host/HostContext.h"
#include "tools/vst3host/Instance.h"
#include "tools/vst3host/Module.h"
#include "tools/vst3host/RunLoop.h"

#include <memory>
#include <string>

namespace ombrevallis::vst3host {

/// A loaded module with the host's run loop and context and, on request, one instance of its
/// audio effect. Torn down in this order: the instance, whatever the plug-in left on the run
/// loop (while its code is still loaded), the module (whose factory holds the context), then
/// the context and the run loop. Main thread only.
class Host {
public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    /// Loads the bundle and gives the factory the host context; creates the effect when
    /// `createInstance` is set.
    bool open(const std::string& bundle, bool createInstance, std::string& error,
              Module::Unload unload = Module::Unload::OnDestroy);

    RunLoop runLoop;
    HostContext context{runLoop};
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instance;
};

}  // namespace ombrevallis::vst3host
