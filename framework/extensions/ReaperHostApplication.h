#pragma once
// The REAPER host extension, declared from its published interface id and method order. REAPER
// hands it out from the host context passed to initialize; the plug-in uses it to look up
// REAPER's own API functions by name and to find its parent track.

#include "pluginterfaces/base/funknown.h"

#pragma GCC diagnostic push
// A COM-style interface: released through release(), never deleted through this pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IReaperHostApplication : public Steinberg::FUnknown {
public:
    /// A REAPER API function by name, or null when REAPER does not offer it.
    virtual void* PLUGIN_API getReaperApi(Steinberg::CStringA funcname) = 0;
    /// The plug-in's parent object: 1 track, 2 take, 3 project, 4 effect chain, 5 track channel.
    virtual void* PLUGIN_API getReaperParent(Steinberg::uint32 w) = 0;
    /// Multi-purpose call; null when unsupported.
    virtual void* PLUGIN_API reaperExtended(Steinberg::uint32 call, void* parm1, void* parm2, void* parm3) = 0;

    static inline const Steinberg::FUID iid{0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C};
};

#pragma GCC diagnostic pop

namespace reaper {

// Signatures of the REAPER API functions the plug-in looks up (opaque track pointers).
using GetSetMediaTrackInfoStringFn = bool (*)(void* track, const char* attribute, char* text, bool set);
using GetMediaTrackInfoValueFn = double (*)(void* track, const char* attribute);
using ColorFromNativeFn = void (*)(int native, int* red, int* green, int* blue);

}  // namespace reaper
