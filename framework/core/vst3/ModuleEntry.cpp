// The Linux module entry and exit that a VST3 host calls right after loading the module and
// before unloading it. They count the calls and run the plug-in's InitModule on the first and
// DeinitModule on the last. GetPluginFactory is the plug-in's own.
#include "pluginterfaces/base/fplatform.h"

#include <mutex>

bool InitModule();
bool DeinitModule();

namespace {

std::mutex moduleMutex;
int moduleRefs = 0;

}  // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (moduleRefs == 0 && !InitModule()) return false;
    ++moduleRefs;
    return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit() {
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (moduleRefs <= 0) return false;
    if (--moduleRefs == 0) return DeinitModule();
    return true;
}

}  // extern "C"
