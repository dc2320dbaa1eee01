#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ombrevallis::vst3host {

using ClassId = std::array<std::uint8_t, 16>;

struct FactoryDescription {
    std::string vendor, url, email;
    Steinberg::int32 flags = 0;
};

/// One class of the factory, with the extended fields when the factory offers them.
struct ClassDescription {
    ClassId cid{};
    Steinberg::int32 cardinality = 0;
    std::string category, name;
    bool extended = false;  // the fields below came from the factory's extended class information
    Steinberg::uint32 classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
};

/// A loaded VST3 module: the shared object of a bundle, entered and with its factory taken.
/// Main thread only; outlives every instance made from it.
class Module {
public:
    /// Whether the shared object is unloaded when the module goes, as hosts do, or stays mapped
    /// until the process ends (so that a leak check at exit still sees what its libraries hold).
    enum class Unload { OnDestroy, AtExit };

    /// Loads `path`: a bundle folder (a folder or any `<name>.vst3`, whose
    /// `Contents/x86_64-linux/<name>.so` is opened) or the shared object itself. Null with
    /// `error` set on failure.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error, Unload unload = Unload::OnDestroy);

    /// The shared object inside a bundle folder (or `path` itself when it names a file).
    static std::string sharedObjectPath(const std::string& path);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    FactoryDescription factoryDescription() const;
    std::vector<ClassDescription> classes() const;
    /// Gives the factory the host context when it takes one; false otherwise.
    bool setHostContext(Steinberg::FUnknown* context) const;
    /// The first class of the category "Audio Module Class", if any.
    bool findAudioEffect(ClassDescription& out) const;

private:
    Module() = default;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};

}  // namespace ombrevallis::vst3host
