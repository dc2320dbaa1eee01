#pragma once

#include "tools/vst3host/HostObject.h"
#include "tools/vst3host/RunLoop.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

namespace ombrevallis::vst3host {

/// The context given to the factory and to `initialize`: the host's name, and its run loop
/// on request. Main thread only.
class HostContext final : public HostObject<Steinberg::Vst::IHostApplication> {
public:
    explicit HostContext(RunLoop& loop) : runLoop(loop) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override;
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID interfaceId, void** obj) override;

    /// When false, the run loop is not offered (a host that gives it only through a view frame).
    bool offerRunLoop = true;

private:
    RunLoop& runLoop;
};

}  // namespace ombrevallis::vst3host
