#pragma once

#include "framework/core/RefCounted.h"
#include "pluginterfaces/base/ipluginbase.h"

#include <initializer_list>
#include <vector>

namespace iplug::vst3 {

/// Makes one instance of a registered class; `context` is the pointer given at registration.
/// Returns the new object's interface pointer (one reference for the caller), or null.
using CreateInstanceFunc = Steinberg::FUnknown* (*)(void* context);

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A plug-in factory for a module's classes (IPluginFactory3). The module keeps one in
/// gPluginFactory while hosts hold references to it. Main thread.
class PluginFactory : public RefCounted<Steinberg::IPluginFactory3> {
public:
    explicit PluginFactory(const Steinberg::PFactoryInfo& info);
    ~PluginFactory() override;

    /// Adds a class; false when its class id is already registered or createFunc is null.
    bool registerClass(const Steinberg::PClassInfo2& info, CreateInstanceFunc createFunc, void* context = nullptr);

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    // FUnknown: each factory interface and FUnknown give the same pointer.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;

    /// The host context given through setHostContext (no reference added), or null.
    Steinberg::FUnknown* GetHostContext() const { return mHostContext; }

private:
    struct Entry {
        Steinberg::PClassInfo2 info;
        CreateInstanceFunc create;
        void* context;
    };

    Steinberg::PFactoryInfo mInfo;
    std::vector<Entry> mClasses;
    Steinberg::FUnknown* mHostContext = nullptr;  // holds one reference
};
#pragma GCC diagnostic pop

/// The module's factory while one exists: set by the module's GetPluginFactory, cleared by the
/// factory's destructor.
extern PluginFactory* gPluginFactory;

/// One class of a module's factory: its description and how its instances are made.
struct FactoryClass {
    Steinberg::PClassInfo2 info;
    CreateInstanceFunc create;
    void* context = nullptr;
};

/// The body of a module's exported GetPluginFactory: the existing factory with one more reference,
/// or a new one (kept in gPluginFactory) made from `info` with `classes` registered in order.
Steinberg::IPluginFactory* GetModuleFactory(const Steinberg::PFactoryInfo& info,
                                            std::initializer_list<FactoryClass> classes);

/// The host context that the module's factory received, or null.
Steinberg::FUnknown* FactoryHostContext();

}  // namespace iplug::vst3
