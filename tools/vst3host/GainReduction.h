#pragma once

// The gain-reduction extension that some hosts query, declared from its published id and
// method order.
#include <pluginterfaces/base/funknown.h>

namespace Presonus {

// COM interfaces have no virtual destructors: objects are released through their interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class IGainReductionInfo : public Steinberg::FUnknown {
public:
    /// Current gain reduction in dB (0 or negative); any thread.
    virtual double PLUGIN_API getGainReductionValueInDb() = 0;
    static const Steinberg::FUID iid;
};

#pragma GCC diagnostic pop

DECLARE_CLASS_IID(IGainReductionInfo, 0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198)

} // namespace Presonus
