#pragma once
// Reference counting and interface queries for the framework's COM-style objects: objects that
// own themselves and end their life in the release that drops the last reference.

#include "pluginterfaces/base/funknown.h"

#include <atomic>
#include <tuple>

namespace iplug {

/// Answers a query for `queried` with `self` as the first of `Interfaces` whose id it is, and a query
/// for FUnknown with `self` through the first of them, adding a reference. Any other id gives
/// kNoInterface with *obj null; no out pointer gives kInvalidArgument.
template <class... Interfaces, class Self>
Steinberg::tresult queryInterfaces(Self* self, const Steinberg::TUID queried, void** obj) {
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    if (!obj) return Steinberg::kInvalidArgument;
    *obj = nullptr;
    const bool found = ((Steinberg::FUnknownPrivate::iidEqual(queried, Interfaces::iid) &&
                         (*obj = static_cast<Interfaces*>(self), true)) ||
                        ...);
    if (!found && Steinberg::FUnknownPrivate::iidEqual(queried, Steinberg::FUnknown::iid))
        *obj = static_cast<Steinberg::FUnknown*>(static_cast<First*>(self));
    if (!*obj) return Steinberg::kNoInterface;
    self->addRef();
    return Steinberg::kResultOk;
}

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// addRef and release for every FUnknown among `Bases` (interfaces, or SDK classes built on them):
/// one atomic count for the whole object, 1 at construction (the creator's reference); the
/// release that takes it to 0 deletes the object. Any thread.
template <class... Bases>
class RefCounted : public Bases... {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    Steinberg::uint32 PLUGIN_API addRef() override { return mReferences.fetch_add(1, std::memory_order_relaxed) + 1; }
    Steinberg::uint32 PLUGIN_API release() override {
        // The count that decides deletion is the result of one atomic step, never a second read;
        // everything other threads did with the object happens before the delete.
        const Steinberg::uint32 left = mReferences.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    std::atomic<Steinberg::uint32> mReferences{1};
};

/// A reference-counted object whose queryInterface answers each of `Interfaces` and, through the
/// first of them, FUnknown (see queryInterfaces).
template <class... Interfaces>
class Implements : public RefCounted<Interfaces...> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override {
        return queryInterfaces<Interfaces...>(this, queried, obj);
    }

protected:
    Implements() = default;
};
#pragma GCC diagnostic pop

}  // namespace iplug
