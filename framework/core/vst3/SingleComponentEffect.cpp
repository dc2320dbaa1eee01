/*
 * Implements a VST3 effect in which the audio component and the edit controller are one object.
 * queryInterface answers IComponent and IAudioProcessor itself and passes every other interface to
 * the SDK's EditController. Audio buses are kept in two lists, filled by derived classes through
 * addAudioInput and addAudioOutput and emptied on terminate. The bus queries and arrangement calls
 * all go through audioBus, which returns null for an index out of range. The processing setup
 * holds defaults until the host calls setupProcessing, and only 32-bit samples are accepted.
 */
#include "framework/core/vst3/SingleComponentEffect.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

// These defaults stand until setupProcessing: realtime, 32-bit samples, 1024 samples per block and
// 44.1 kHz.
SingleComponentEffect::SingleComponentEffect() : mAudioInputs(kAudio, kInput), mAudioOutputs(kAudio, kOutput) {
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = 1024;
    mProcessSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID queried, void** obj) {
    // Checked before either branch writes through obj.
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(queried, IComponent::iid)) {
        addRef();
        *obj = static_cast<IComponent*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(queried, IAudioProcessor::iid)) {
        addRef();
        *obj = static_cast<IAudioProcessor*>(this);
        return kResultOk;
    }
    // The controller side answers the rest, FUnknown and IPluginBase included, so that every
    // query for the object's identity gives the same pointer.
    return EditController::queryInterface(queried, obj);
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) { return EditController::initialize(context); }

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Both bus lists are emptied before the controller base is terminated.
    removeAudioBusses();
    return EditController::terminate();
}

// There is no separate controller class: this same object is the controller.
tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    // Only audio buses exist, so the count for any other media type is 0.
    if (type != kAudio) return 0;
    return static_cast<int32>(dir == kInput ? mAudioInputs.size() : mAudioOutputs.size());
}

AudioBus* SingleComponentEffect::audioBus(BusDirection dir, int32 index) const {
    const BusList& list = dir == kInput ? mAudioInputs : mAudioOutputs;
    if (index < 0 || index >= static_cast<int32>(list.size())) return nullptr;
    // The lists hold only buses made by addAudioInput and addAudioOutput, which are AudioBus
    // objects, so the downcast holds.
    return static_cast<AudioBus*>(list[static_cast<std::size_t>(index)].get());
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    AudioBus* bus = type == kAudio ? audioBus(dir, index) : nullptr;
    if (!bus) return kInvalidArgument;
    // Media type and direction are set here; bus->getInfo fills in the rest.
    info.mediaType = type;
    info.direction = dir;
    return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    AudioBus* bus = type == kAudio ? audioBus(dir, index) : nullptr;
    if (!bus) return kInvalidArgument;
    bus->setActive(state);
    return kResultTrue;
}

// Activation needs no work here and always succeeds.
tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    // The host must offer exactly one arrangement per existing bus; any other count is refused
    // with kResultFalse and nothing changes. Any arrangement is taken as given.
    if (numIns != static_cast<int32>(mAudioInputs.size()) || numOuts != static_cast<int32>(mAudioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // audioBus cannot return null here, because the counts were matched above.
    for (int32 i = 0; i < numIns; ++i) audioBus(kInput, i)->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i) audioBus(kOutput, i)->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    AudioBus* bus = audioBus(dir, index);
    if (!bus) return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // A 64-bit setup is refused and the earlier setup is kept.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    mProcessSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) { return kNotImplemented; }

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // The SDK's container reads by index with a bounds check that throws; hosts probe indexes
    // until a call fails.
    if (paramIndex < 0 || paramIndex >= getParameterCount()) return kResultFalse;
    return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API SingleComponentEffect::setComponentState(IBStream*) {
    // The component's state was already applied through IComponent::setState on this very
    // object; reading it again would notify every change twice.
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::notify(IMessage* message) {
    if (!message || !message->getAttributes()) return kInvalidArgument;
    return EditController::notify(message);
}

// Nothing is read or written, so the controller state is empty and any stream is accepted.
tresult SingleComponentEffect::setControllerState(IBStream*) { return kResultOk; }

tresult SingleComponentEffect::getControllerState(IBStream*) { return kResultOk; }

void SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr) {
    // owned() adopts the new bus's initial reference, so the list is its only owner and clearing
    // the list frees it.
    mAudioInputs.push_back(owned(new AudioBus(name, kMain, BusInfo::kDefaultActive, arr)));
}

void SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr) {
    mAudioOutputs.push_back(owned(new AudioBus(name, kMain, BusInfo::kDefaultActive, arr)));
}

void SingleComponentEffect::removeAudioBusses() {
    // Clearing releases each bus, so pointers obtained from audioBus are no longer valid
    // afterwards.
    mAudioInputs.clear();
    mAudioOutputs.clear();
}

}  // namespace iplug
