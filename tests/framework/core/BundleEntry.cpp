// The module glue of a test bundle: one class, the test plug-in.
#include "TestPlug.h"

#include "framework/core/vst3/PluginFactory.h"

namespace ovtest {
namespace {

// The new plug-in is cast to IAudioProcessor before it is returned as FUnknown, so the host
// receives the pointer through that base. The void* argument is ignored.
Steinberg::FUnknown* createInstance(void*) { return static_cast<Steinberg::Vst::IAudioProcessor*>(new TestPlug); }

// Raised by InitModule and lowered by DeinitModule. Nothing here stops it from going below zero.
int moduleInits = 0;

}  // namespace
}  // namespace ovtest

using ovtest::moduleInits;

bool InitModule() {
    ++moduleInits;
    return true;
}

bool DeinitModule() {
    --moduleInits;
    return true;
}

// One class is registered under a fixed class id and can have many instances. Each class pairs its
// class info with the function that constructs it.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    const Steinberg::TUID cid = INLINE_UID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    return iplug::vst3::GetModuleFactory(
        Steinberg::PFactoryInfo("Maker", "", "", 16),
        {{Steinberg::PClassInfo2(cid, Steinberg::PClassInfo::kManyInstances, "Audio Module Class", "Test", 2, "Fx", "",
                                 "1.0", "VST 3.7.2"),
          ovtest::createInstance}});
}
