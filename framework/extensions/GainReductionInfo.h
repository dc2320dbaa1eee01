#pragma once
// The PreSonus gain-reduction host extension, declared from its published interface id and method
// order. A host that queries it reads the plug-in's current gain reduction for its own meters.

#include "pluginterfaces/base/funknown.h"

#pragma GCC diagnostic push
// A COM-style interface: released through release(), never deleted through this pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace Presonus {

class IGainReductionInfo : public Steinberg::FUnknown {
public:
    /// Current gain reduction as a negative dB value (0 when none); any thread.
    virtual double PLUGIN_API getGainReductionValueInDb() = 0;

    static inline const Steinberg::FUID iid{0x8e3c292c, 0x95924f9d, 0xb2590b1e, 0x100e4198};
};

}  // namespace Presonus

#pragma GCC diagnostic pop
