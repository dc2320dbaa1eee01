#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace ombrevallis::vst3host {

// COM interfaces have no virtual destructors: objects are released through their interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// COM plumbing for objects the host owns and lends to the plug-in for the length of a call or
/// of the instance: the reference count is kept for the plug-in's sake, the host decides the lifetime.
template <class First, class... Rest>
class HostObject : public First, public Rest... {
public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    virtual ~HostObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override {
        if (obj == nullptr) return Steinberg::kInvalidArgument;
        *obj = nullptr;
        if (!offer<First, Rest...>(wanted, obj) &&
            Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid))
            *obj = static_cast<Steinberg::FUnknown*>(static_cast<First*>(this));
        if (*obj == nullptr) return Steinberg::kNoInterface;
        addRef();
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    /// References the plug-in still holds (any thread).
    Steinberg::uint32 referencesHeld() const { return references.load(); }

private:
    template <class I, class... More>
    bool offer(const Steinberg::TUID wanted, void** obj) {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, I::iid)) {
            *obj = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(More) > 0)
            return offer<More...>(wanted, obj);
        else
            return false;
    }

    std::atomic<Steinberg::uint32> references{0};
};

#pragma GCC diagnostic pop

/// Asks `object` for the interface I; the caller releases the result.
template <class I>
I* queryFrom(Steinberg::FUnknown* object) {
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(I::iid, &out) != Steinberg::kResultOk) return nullptr;
    return static_cast<I*>(out);
}

}  // namespace ombrevallis::vst3host
