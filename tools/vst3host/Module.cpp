/*
 * Opens a VST3 shared object with dlopen, calls its ModuleEntry, takes its plug-in factory and
 * reads the factory's and its classes' descriptions from it. `load` first resolves a bundle path
 * to the shared object. Every failure after dlopen returns null, so the destructor undoes
 * whichever steps had succeeded. The destructor runs in reverse order: it releases the factory,
 * calls ModuleExit only if ModuleEntry had succeeded, then closes the handle.
 */
#include "tools/vst3host/Module.h"

#include "tools/vst3host/HostObject.h"
#include "tools/vst3host/Strings.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace ombrevallis::vst3host {

using namespace Steinberg;

namespace {

using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
using GetFactoryFunc = IPluginFactory* (*)();

template <class F>
F symbol(void* handle, const char* name) {
    // Yields null when the symbol is absent, and callers check for that before calling through the
    // pointer.
    return reinterpret_cast<F>(dlsym(handle, name));
}

ClassId toClassId(const TUID cid) {
    ClassId out;
    // Copies the 16 raw bytes of the TUID unchanged.
    std::memcpy(out.data(), cid, out.size());
    return out;
}

}  // namespace

std::string Module::sharedObjectPath(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path bundle(path);
    // A trailing separator leaves no filename, so "/p/Foo.vst3/" is trimmed to "/p/Foo.vst3"
    // before the stem is taken.
    if (!bundle.has_filename()) bundle = bundle.parent_path();
    std::error_code ec;
    if (!fs::is_directory(bundle, ec) && bundle.extension() != ".vst3") return path;
    // For example, "/p/Foo.vst3" becomes "/p/Foo.vst3/Contents/x86_64-linux/Foo.so". Any path that
    // is neither a directory nor ends in .vst3 is returned exactly as given.
    return (bundle / "Contents" / "x86_64-linux" / bundle.stem()).string() + ".so";
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error, Unload unload) {
    const std::string file = sharedObjectPath(path);
    std::unique_ptr<Module> module(new Module);
    // With RTLD_NODELETE, the later dlclose leaves the library mapped until the process ends.
    const int keep = unload == Unload::AtExit ? RTLD_NODELETE : 0;
    module->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | keep);
    if (module->handle == nullptr) {
        const char* why = dlerror();
        error = "cannot open " + file + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    auto entry = symbol<ModuleEntryFunc>(module->handle, "ModuleEntry");
    auto getFactory = symbol<GetFactoryFunc>(module->handle, "GetPluginFactory");
    if (entry == nullptr || getFactory == nullptr) {
        error = file + " does not export ModuleEntry and GetPluginFactory";
        return nullptr;
    }
    if (!entry(module->handle)) {
        error = "ModuleEntry of " + file + " failed";
        return nullptr;
    }
    // Set before the factory check, so that a null factory still leads the destructor to call
    // ModuleExit.
    module->entered = true;
    module->pluginFactory = getFactory();
    if (module->pluginFactory == nullptr) {
        error = "GetPluginFactory of " + file + " returned no factory";
        return nullptr;
    }
    return module;
}

Module::~Module() {
    if (pluginFactory != nullptr) pluginFactory->release();
    if (entered)
        if (auto exit = symbol<ModuleExitFunc>(handle, "ModuleExit")) exit();
    if (handle != nullptr) dlclose(handle);
}

FactoryDescription Module::factoryDescription() const {
    PFactoryInfo info;
    FactoryDescription out;
    if (pluginFactory->getFactoryInfo(&info) != kResultOk) return out;
    out.vendor = fieldText(info.vendor, PFactoryInfo::kNameSize);
    out.url = fieldText(info.url, PFactoryInfo::kURLSize);
    out.email = fieldText(info.email, PFactoryInfo::kEmailSize);
    out.flags = info.flags;
    return out;
}

std::vector<ClassDescription> Module::classes() const {
    std::vector<ClassDescription> out;
    auto* factory2 = queryFrom<IPluginFactory2>(pluginFactory);
    const int32 count = pluginFactory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassDescription d;
        PClassInfo2 info2;
        // Each index tries the extended info first and falls back to the basic info, so one
        // factory can yield both kinds. An index for which both calls fail is skipped.
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk) {
            d.cid = toClassId(info2.cid);
            d.cardinality = info2.cardinality;
            d.category = fieldText(info2.category, PClassInfo::kCategorySize);
            d.name = fieldText(info2.name, PClassInfo::kNameSize);
            d.extended = true;
            d.classFlags = info2.classFlags;
            d.subCategories = fieldText(info2.subCategories, PClassInfo2::kSubCategoriesSize);
            d.vendor = fieldText(info2.vendor, PClassInfo2::kVendorSize);
            d.version = fieldText(info2.version, PClassInfo2::kVersionSize);
            d.sdkVersion = fieldText(info2.sdkVersion, PClassInfo2::kVersionSize);
        } else {
            PClassInfo info;
            if (pluginFactory->getClassInfo(i, &info) != kResultOk) continue;
            d.cid = toClassId(info.cid);
            d.cardinality = info.cardinality;
            d.category = fieldText(info.category, PClassInfo::kCategorySize);
            d.name = fieldText(info.name, PClassInfo::kNameSize);
        }
        out.push_back(std::move(d));
    }
    // The extended-factory pointer is released once, after all indices have been read.
    if (factory2 != nullptr) factory2->release();
    return out;
}

bool Module::setHostContext(FUnknown* context) const {
    auto* factory3 = queryFrom<IPluginFactory3>(pluginFactory);
    if (factory3 == nullptr) return false;
    // A factory without IPluginFactory3 and a factory that refuses the context both give false.
    const bool ok = factory3->setHostContext(context) == kResultOk;
    factory3->release();
    return ok;
}

bool Module::findAudioEffect(ClassDescription& out) const {
    for (auto& c : classes()) {
        // Builds the whole class list before scanning it and returns the first match in factory
        // order, so every lookup queries the factory again.
        if (c.category == kVstAudioEffectClass) {
            out = c;
            return true;
        }
    }
    return false;
}

}  // namespace ombrevallis::vst3host
