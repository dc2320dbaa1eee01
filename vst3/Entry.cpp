// The VST3 module glue: the exported factory with its one class, instance creation and the
// module hooks.

#include <mutex>

#include "editor/Editor.h"
#include "framework/core/vst3/PluginFactory.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"

using namespace Steinberg;

namespace {

// Sixteen id bytes: the four words, each written from its highest byte to its lowest.
void classId(TUID out) {
    const uint32 words[4] = {0xF2AEE70Du, 0x00DE4F4Eu, ombrevallis::kVendorCode, ombrevallis::kProductCode};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) out[4 * w + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
}

const PClassInfo2& classInfo() {
    static const PClassInfo2 info = [] {
        TUID cid;
        classId(cid);
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, ombrevallis::kProductName,
                           Vst::kSimpleModeSupported, "Fx|Mastering", nullptr, Ombrevallis::kVersion, "VST 3.8.1");
    }();
    return info;
}

FUnknown* createInstance(void*) {
    Ombrevallis* plug = iplug::MakePlug(iplug::InstanceInfo{});
    return static_cast<Vst::IAudioProcessor*>(plug);
}

}  // namespace

bool InitModule() {
    // The editor: its surface and layout, and the host window that shows it.
    ombrevallis::editor::installEditor();
    iplug::InstallEditorViewX11();
    return true;
}

bool DeinitModule() { return true; }

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
    return iplug::vst3::GetModuleFactory(
        PFactoryInfo(ombrevallis::kVendorName, FERNHOLLOW_SITE_ORIGIN, "", PFactoryInfo::kUnicode),
        {{classInfo(), createInstance}});
}
