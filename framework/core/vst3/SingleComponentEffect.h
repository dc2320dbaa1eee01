#pragma once

#include "framework/core/RefCounted.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace iplug {

namespace vst3detail {

// A component and a controller share the names getState and setState. In one object they would
// be one function; these two layers give each side its own name, so the component's state and
// the controller's (empty) state stay apart.
class ControllerStateNames : public Steinberg::Vst::EditController {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return setControllerState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return getControllerState(state); }
    virtual Steinberg::tresult setControllerState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult getControllerState(Steinberg::IBStream* state) = 0;
};

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ComponentStateNames : public Steinberg::Vst::IComponent {
public:
    virtual ~ComponentStateNames() = default;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return setProcessorState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return getProcessorState(state); }
    virtual Steinberg::tresult setProcessorState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult getProcessorState(Steinberg::IBStream* state) = 0;
};
#pragma GCC diagnostic pop

}  // namespace vst3detail

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Processor and controller in one object with one reference count: the SDK's edit controller
/// (parameters, component handler, connection point) together with IComponent and
/// IAudioProcessor, one audio input bus and one audio output bus. The host finds every interface
/// through queryInterface; addRef and release count for the whole object, whichever interface
/// they come through, on one atomic count of its own (any thread). The SDK base's own count is
/// not used.
class SingleComponentEffect : public RefCounted<vst3detail::ControllerStateNames, vst3detail::ComponentStateNames,
                                                Steinberg::Vst::IAudioProcessor> {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kNoTail; }

    // IEditController
    /// The parameter at `paramIndex` in the host's order; kResultFalse for an index outside it.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;

    // IConnectionPoint
    /// A message without an attribute list is refused (kInvalidArgument) before the SDK base,
    /// which reads the attributes unchecked, sees it.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // The controller's own state: empty.
    Steinberg::tresult setControllerState(Steinberg::IBStream* state) override;
    Steinberg::tresult getControllerState(Steinberg::IBStream* state) override;

protected:
    /// Adds the audio bus of one direction (one of each is all this object has).
    void addAudioInput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arr);
    void addAudioOutput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arr);
    void removeAudioBusses();
    /// The bus, or null when there is none.
    Steinberg::Vst::AudioBus* audioBus(Steinberg::Vst::BusDirection dir, Steinberg::int32 index) const;

    Steinberg::Vst::ProcessSetup mProcessSetup{};

private:
    Steinberg::Vst::BusList mAudioInputs;
    Steinberg::Vst::BusList mAudioOutputs;
};
#pragma GCC diagnostic pop

}  // namespace iplug
