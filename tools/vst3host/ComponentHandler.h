#pragma once

#include "tools/vst3host/HostObject.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <functional>
#include <vector>

namespace ombrevallis::vst3host {

/// The host side of the controller's edits: records begin/perform/end gestures and passes
/// restart requests on. Main thread only.
class ComponentHandler final : public HostObject<Steinberg::Vst::IComponentHandler> {
public:
    enum class EditKind { Begin, Perform, End };
    struct Edit {
        EditKind kind;
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;  // normalised; 0 for begin and end
        bool operator==(const Edit&) const = default;
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    /// Called for every restart request, with its flags.
    std::function<void(Steinberg::int32 flags)> onRestart;

    std::vector<Edit> edits;
    std::vector<Steinberg::int32> restarts;
};

}  // namespace ombrevallis::vst3host
