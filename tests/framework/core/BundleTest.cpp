// A bundle made by the bundle helper: its layout, its three exports (and nothing else), the
// module entry's counting, and an instance made through its factory.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace ovtest {

namespace {

// FRAMEWORK_TEST_BUNDLE_DIR is a macro that supplies the root directory of the built bundle.
const std::filesystem::path kBundle = FRAMEWORK_TEST_BUNDLE_DIR;

}  // namespace

TEST(Bundle, LayoutExportsAndEntry) {
    EXPECT_TRUE(std::filesystem::is_directory(kBundle / "Contents" / "Resources"));
    const auto module = kBundle / "Contents" / "x86_64-linux" / "CoreTestBundle.so";
    ASSERT_TRUE(std::filesystem::exists(module));

    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here and not at a
    // later call. RTLD_LOCAL keeps the bundle's symbols out of the global namespace, so each
    // lookup below searches only this handle.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(entry && moduleExit && getFactory);
    // InitModule is defined in the bundle but must not be visible. The mangled name checked next
    // is a framework method, and it must stay hidden as well.
    EXPECT_EQ(dlsym(handle, "InitModule"), nullptr) << "only the three entry points are exported";
    EXPECT_EQ(dlsym(handle, "_ZN5iplug6IParam3SetEd"), nullptr);

    // Entering twice and then exiting three times checks that the third exit, the one with no
    // matching entry, returns false.
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(entry(nullptr));
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // Each call returns the same factory and adds a reference. After two calls, one release
    // therefore leaves a count of 1, and the release at the end reaches 0.
    EXPECT_EQ(getFactory(), factory);
    EXPECT_EQ(factory->release(), 1u);
    ASSERT_EQ(factory->countClasses(), 1);
    Steinberg::PClassInfo info{};
    factory->getClassInfo(0, &info);
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, Steinberg::Vst::IComponent::iid, &obj), Steinberg::kResultOk);
    auto* component = static_cast<Steinberg::Vst::IComponent*>(obj);
    EXPECT_EQ(component->initialize(nullptr), Steinberg::kResultOk);
    EXPECT_EQ(component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kInput), 1);
    component->terminate();
    // The count reaches 0 here because this code holds the only reference to the component.
    EXPECT_EQ(component->release(), 0u);
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_TRUE(moduleExit());
    EXPECT_TRUE(moduleExit());
    EXPECT_FALSE(moduleExit()) << "more exits than entries";
    dlclose(handle);
}

}  // namespace ovtest
