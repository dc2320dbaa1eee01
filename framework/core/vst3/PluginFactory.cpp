/*
 * Implements the module's plug-in factory: a list of class descriptions with their creator
 * functions, kept in one global instance. GetModuleFactory makes that instance on the first
 * request and hands it out with an added reference afterwards, and the destructor clears the
 * global again. Hosts read class descriptions by index and create instances by class id. The host
 * context from setHostContext is kept with one reference for FactoryHostContext.
 */
#include "framework/core/vst3/PluginFactory.h"

#include <cstring>

namespace iplug::vst3 {

using namespace Steinberg;

PluginFactory* gPluginFactory = nullptr;

FUnknown* FactoryHostContext() { return gPluginFactory ? gPluginFactory->GetHostContext() : nullptr; }

IPluginFactory* GetModuleFactory(const PFactoryInfo& info, std::initializer_list<FactoryClass> classes) {
    // Later calls ignore their arguments; the classes stay those of the first call.
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    gPluginFactory = new PluginFactory(info);
    // A class whose id repeats an earlier one is dropped, since registerClass returns false for it
    // and the result is not checked.
    for (const FactoryClass& c : classes) gPluginFactory->registerClass(c.info, c.create, c.context);
    return gPluginFactory;
}

PluginFactory::PluginFactory(const PFactoryInfo& info) : mInfo(info) {}

PluginFactory::~PluginFactory() {
    if (mHostContext) mHostContext->release();
    if (gPluginFactory == this) gPluginFactory = nullptr;
}

bool PluginFactory::registerClass(const PClassInfo2& info, CreateInstanceFunc createFunc, void* context) {
    if (!createFunc) return false;
    for (const Entry& entry : mClasses) {
        if (std::memcmp(entry.info.cid, info.cid, sizeof(TUID)) == 0) return false;
    }
    mClasses.push_back({info, createFunc, context});
    return true;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = mInfo;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(mClasses.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& c = mClasses[static_cast<std::size_t>(index)].info;
    *info = PClassInfo(c.cid, c.cardinality, c.category, c.name);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = mClasses[static_cast<std::size_t>(index)].info;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    info->fromAscii(mClasses[static_cast<std::size_t>(index)].info);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString wanted, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !wanted) return kInvalidArgument;
    for (const Entry& entry : mClasses) {
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = nullptr;
        try {
            instance = entry.create(entry.context);
        } catch (...) {
            // A constructor that throws (out of memory, say) must not unwind into the host.
            return kOutOfMemory;
        }
        if (!instance) return kOutOfMemory;
        const tresult result = instance->queryInterface(wanted, obj);
        // The creator's reference is dropped here. On success the caller keeps the reference that
        // queryInterface added; on failure this release drops the creator's only reference.
        instance->release();
        if (result != kResultOk) *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* context) {
    // Taking the new reference before releasing the old one keeps the object alive when the same
    // context is set twice.
    if (context) context->addRef();
    if (mHostContext) mHostContext->release();
    mHostContext = context;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID queried, void** obj) {
    return queryInterfaces<IPluginFactory3, IPluginFactory2, IPluginFactory>(this, queried, obj);
}

}  // namespace iplug::vst3
