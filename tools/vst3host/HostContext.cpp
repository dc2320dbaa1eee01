/*
 * Gives the plug-in the host context. It reports a fixed name, hands out the shared run loop when
 * asked for the Linux run-loop interface and allowed to, and declines to create host objects.
 */
#include "tools/vst3host/HostContext.h"

#include "tools/vst3host/Strings.h"

namespace ombrevallis::vst3host {

using namespace Steinberg;

tresult PLUGIN_API HostContext::queryInterface(const TUID wanted, void** obj) {
    // A null `obj` falls through to the base, which returns kInvalidArgument; with `offerRunLoop`
    // false the run-loop id also falls through and gets kNoInterface.
    if (obj != nullptr && offerRunLoop && FUnknownPrivate::iidEqual(wanted, Linux::IRunLoop::iid))
        return runLoop.queryInterface(wanted, obj);
    return HostObject::queryInterface(wanted, obj);
}

tresult PLUGIN_API HostContext::getName(Vst::String128 name) {
    toUtf16("vst3host", name, 128);
    return kResultOk;
}

// The out pointer is cleared even on refusal, so a plug-in reading it sees null rather than stale
// memory.
tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj) {
    // No host-made messages or attribute lists: a single-component plug-in needs none.
    if (obj != nullptr) *obj = nullptr;
    return kNotImplemented;
}

}  // namespace ombrevallis::vst3host
