/*
 * Wraps one plug-in instance for the host tools: creating and initialising its component, finding
 * its processor and controller, and releasing them in reverse. The controller either comes from
 * the component itself or from a separate class. Parameter, state and gain-reduction calls pass
 * straight to those interfaces. `setup` must succeed before `process`, which builds the VST3
 * process data around the caller's buffers from the stored configuration. Restart requests from
 * the controller only set a flag, and the host later acts on it through `applyPendingRestart`,
 * which reruns `setup` with the stored configuration.
 */
#include "tools/vst3host/Instance.h"

#include "framework/extensions/GainReductionInfo.h"
#include "tools/vst3host/MemoryStream.h"
#include "tools/vst3host/HostObject.h"
#include "tools/vst3host/Strings.h"

#include <pluginterfaces/vst/vstspeaker.h>

namespace ombrevallis::vst3host {

using namespace Steinberg;

namespace {

// Any count other than 1 maps to stereo.
Vst::SpeakerArrangement arrangement(int channels) {
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

}  // namespace

// MonoToMono and MonoToStereo both take one input channel; only StereoToStereo takes two.
int inputChannels(Layout layout) { return layout == Layout::StereoToStereo ? 2 : 1; }

int outputChannels(Layout layout) { return layout == Layout::MonoToMono ? 1 : 2; }

// Exact strings only, the inverse of `layoutName`; "2-1" or " 1-1" give nullopt.
std::optional<Layout> parseLayout(const std::string& text) {
    if (text == "1-1") return Layout::MonoToMono;
    if (text == "1-2") return Layout::MonoToStereo;
    if (text == "2-2") return Layout::StereoToStereo;
    return std::nullopt;
}

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::MonoToMono:
            return "1-1";
        case Layout::MonoToStereo:
            return "1-2";
        case Layout::StereoToStereo:
            return "2-2";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

std::unique_ptr<Instance> Instance::create(const Module& module, HostContext& context, const ClassId& cid,
                                           std::string& error) {
    std::unique_ptr<Instance> instance(new Instance);
    void* object = nullptr;
    const auto* classId = reinterpret_cast<const char*>(cid.data());
    // The returned object carries one reference, now owned by `componentPtr`.
    if (module.factory()->createInstance(classId, Vst::IComponent::iid, &object) != kResultOk || object == nullptr) {
        error = "the factory could not create the class";
        return nullptr;
    }
    auto& self = *instance;
    self.componentPtr = static_cast<Vst::IComponent*>(object);
    // Released and nulled here so the destructor does not call terminate on a component whose
    // initialize failed.
    if (self.componentPtr->initialize(&context) != kResultOk) {
        error = "initialize failed";
        self.componentPtr->release();
        self.componentPtr = nullptr;
        return nullptr;
    }
    // From here on, a failure returns nullptr and the unique_ptr destroys the Instance, whose
    // destructor terminates and releases whatever was obtained so far.
    self.processorPtr = queryFrom<Vst::IAudioProcessor>(self.componentPtr);
    if (self.processorPtr == nullptr) {
        error = "the class is not an audio processor";
        return nullptr;
    }
    self.controllerPtr = queryFrom<Vst::IEditController>(self.componentPtr);
    if (self.controllerPtr == nullptr) {
        // A processor with a separate controller class.
        TUID controllerId;
        void* controllerObject = nullptr;
        if (self.componentPtr->getControllerClassId(controllerId) != kResultOk ||
            module.factory()->createInstance(reinterpret_cast<const char*>(controllerId), Vst::IEditController::iid,
                                             &controllerObject) != kResultOk ||
            controllerObject == nullptr) {
            error = "the class has no edit controller";
            return nullptr;
        }
        self.controllerPtr = static_cast<Vst::IEditController*>(controllerObject);
        // Set before initialize, so the destructor terminates and releases this controller on
        // every later path.
        self.separateController = true;
        if (self.controllerPtr->initialize(&context) != kResultOk) {
            error = "the controller's initialize failed";
            return nullptr;
        }
    }
    // Captures the instance by reference; the handler is a member, and the destructor detaches it
    // from the controller before anything is released.
    self.handler.onRestart = [&self](int32 flags) { self.onRestart(flags); };
    self.controllerPtr->setComponentHandler(&self.handler);
    // Read once after creation; `onRestart` and `setup` refresh it later.
    self.latencySamples = self.processorPtr->getLatencySamples();
    return instance;
}

Instance::~Instance() {
    // Deactivates first, while the processor and component are still held.
    stop();
    if (controllerPtr != nullptr) {
        // Detached first so the plug-in cannot call the handler during or after its own teardown.
        controllerPtr->setComponentHandler(nullptr);
        // Only a separately created controller is terminated here; a controller that is the
        // component itself is terminated once, through `componentPtr` below.
        if (separateController) controllerPtr->terminate();
        controllerPtr->release();
    }
    if (processorPtr != nullptr) processorPtr->release();
    if (componentPtr != nullptr) {
        componentPtr->terminate();
        componentPtr->release();
    }
}

// Indexes whose info cannot be read are skipped, so the result can be shorter than the reported
// count.
std::vector<ParameterDescription> Instance::parameters() const {
    std::vector<ParameterDescription> out;
    const int32 count = controllerPtr->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        if (controllerPtr->getParameterInfo(i, info) != kResultOk) continue;
        out.push_back({info.id, toUtf8(info.title), toUtf8(info.shortTitle), toUtf8(info.units), info.stepCount,
                       info.defaultNormalizedValue, info.flags, info.unitId});
    }
    return out;
}

std::string Instance::displayText(Vst::ParamID id, double value) const {
    Vst::String128 text{};
    // A failed conversion and a genuinely empty display text both give an empty string.
    if (controllerPtr->getParamStringByValue(id, value, text) != kResultOk) return {};
    return toUtf8(text);
}

std::optional<double> Instance::parseText(Vst::ParamID id, const std::string& text) const {
    Vst::String128 wide{};
    toUtf16(text, wide, 128);
    Vst::ParamValue value = 0.0;
    if (controllerPtr->getParamValueByString(id, wide, value) != kResultOk) return std::nullopt;
    return value;
}

double Instance::normalized(Vst::ParamID id) const { return controllerPtr->getParamNormalized(id); }

double Instance::toPlain(Vst::ParamID id, double value) const {
    return controllerPtr->normalizedParamToPlain(id, value);
}

tresult Instance::setNormalized(Vst::ParamID id, double value) { return controllerPtr->setParamNormalized(id, value); }

// Steps run in the order the processor expects: bus layout and sample size are agreed while
// inactive, then processing is set up, and only then is the component activated.
bool Instance::setup(const ProcessConfig& config, std::string& error) {
    // Deactivates any earlier setup first, so calling `setup` again, as a restart does, starts
    // from an inactive processor.
    stop();
    processConfig = config;
    const int nIn = inputChannels(config.layout);
    const int nOut = outputChannels(config.layout);
    Vst::SpeakerArrangement in = arrangement(nIn);
    Vst::SpeakerArrangement out = arrangement(nOut);
    // Requires kResultTrue specifically; kResultOk is not treated as acceptance here.
    if (processorPtr->setBusArrangements(&in, 1, &out, 1) != kResultTrue) {
        error = std::string("the plug-in refuses the bus layout ") + layoutName(config.layout);
        return false;
    }
    const int32 sampleSize = config.doublePrecision ? Vst::kSample64 : Vst::kSample32;
    if (processorPtr->canProcessSampleSize(sampleSize) != kResultTrue) {
        error = config.doublePrecision ? "the plug-in cannot process 64-bit samples"
                                       : "the plug-in cannot process 32-bit samples";
        return false;
    }
    componentPtr->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    componentPtr->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup{config.offline ? Vst::kOffline : Vst::kRealtime, sampleSize, config.maxBlockSize,
                            config.sampleRate};
    if (processorPtr->setupProcessing(setup) != kResultOk) {
        error = "setupProcessing failed";
        return false;
    }
    if (componentPtr->setActive(true) != kResultOk) {
        error = "setActive failed";
        return false;
    }
    isActive = true;
    processorPtr->setProcessing(true);  // hosts may ignore the answer; many plug-ins return kNotImplemented
    isProcessing = true;
    // This setup is itself the restart, so a pending request is cleared.
    restartRequested = false;
    latencySamples = processorPtr->getLatencySamples();
    // A fresh context puts the play position back at sample 0 for the next block.
    context = {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = config.sampleRate;
    inputChanges.clear();
    return true;
}

// Safe to call repeatedly: the flags make each SDK call happen only once per activation.
void Instance::stop() {
    if (isProcessing) processorPtr->setProcessing(false);
    if (isActive) componentPtr->setActive(false);
    isProcessing = false;
    isActive = false;
}

// A latency change is counted and the new value read at once, even when the instance is not
// active.
void Instance::onRestart(int32 flags) {
    if ((flags & Vst::kLatencyChanged) != 0) {
        latencySamples = processorPtr->getLatencySamples();
        ++latencyReportCount;
    }
    // The processing restart runs later, from the host's loop, never inside the plug-in's call.
    if ((flags & (Vst::kLatencyChanged | Vst::kIoChanged)) != 0 && isActive) restartRequested = true;
}

// Returns false when nothing is pending or when the repeated setup fails; the setup's error text
// is dropped. A failed setup has already deactivated the instance and leaves the request pending.
bool Instance::applyPendingRestart() {
    if (!restartRequested) return false;
    std::string error;
    return setup(processConfig, error);
}

// nullopt when the component reports failure; otherwise whatever bytes it wrote, possibly none.
std::optional<std::vector<std::uint8_t>> Instance::saveState() const {
    MemoryStream stream;
    if (componentPtr->getState(&stream) != kResultOk) return std::nullopt;
    return stream.bytes();
}

tresult Instance::loadState(const std::vector<std::uint8_t>& bytes) {
    MemoryStream stream(bytes);
    const tresult result = componentPtr->setState(&stream);
    // A separate controller gets the same bytes from the start; its answer does not change the
    // returned result.
    if (result == kResultOk && separateController) {
        stream.rewind();
        controllerPtr->setComponentState(&stream);
    }
    return result;
}

std::optional<double> Instance::gainReductionDb() const {
    // The reference added by the query is released after the single read.
    auto* info = queryFrom<Presonus::IGainReductionInfo>(componentPtr);
    if (info == nullptr) return std::nullopt;
    const double value = info->getGainReductionValueInDb();
    info->release();
    return value;
}

// Changes wait in `inputChanges` and reach the plug-in with the next `process` call only.
bool Instance::queueChange(Vst::ParamID id, double value, int32 sampleOffset) {
    return inputChanges.add(id, sampleOffset, value);
}

tresult Instance::process(const float* const* inputs, float* const* outputs, int32 frames) {
    // The buffer type must match the precision chosen in `setup`; a mismatch is refused before the
    // plug-in is called.
    if (processConfig.doublePrecision) return kInvalidArgument;
    return processSamples(inputs, outputs, frames);
}

tresult Instance::process(const double* const* inputs, double* const* outputs, int32 frames) {
    if (!processConfig.doublePrecision) return kInvalidArgument;
    return processSamples(inputs, outputs, frames);
}

template <class Sample>
tresult Instance::processSamples(const Sample* const* inputs, Sample* const* outputs, int32 frames) {
    // Rejects calls before `setup` and blocks larger than the agreed maximum; a null `inputs` is
    // allowed.
    if (!isProcessing || frames < 0 || frames > processConfig.maxBlockSize || outputs == nullptr)
        return kInvalidArgument;
    const int nIn = inputChannels(processConfig.layout);
    const int nOut = outputChannels(processConfig.layout);
    // Member arrays rather than locals, one pair per precision, so the channel pointer lists
    // handed to the plug-in are held in the instance itself.
    auto& in = [this]() -> std::array<Sample*, 2>& {
        if constexpr (sizeof(Sample) == sizeof(float))
            return inputs32;
        else
            return inputs64;
    }();
    auto& out = [this]() -> std::array<Sample*, 2>& {
        if constexpr (sizeof(Sample) == sizeof(float))
            return outputs32;
        else
            return outputs64;
    }();
    // Both slots are always filled: for MonoToStereo, in[0] is inputs[0], in[1] is null, and both
    // outputs are the caller's.
    for (std::size_t c = 0; c < 2; ++c) {
        const int channel = static_cast<int>(c);
        // The SDK's buffers are not const; the plug-in only reads its inputs.
        in[c] = inputs != nullptr && channel < nIn ? const_cast<Sample*>(inputs[c]) : nullptr;
        out[c] = channel < nOut ? outputs[c] : nullptr;
    }
    Vst::AudioBusBuffers inBus{};
    Vst::AudioBusBuffers outBus{};
    inBus.numChannels = nIn;
    outBus.numChannels = nOut;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        // With no caller inputs the bus gets a null channel list while still declaring its channel
        // count.
        inBus.channelBuffers32 = inputs != nullptr ? in.data() : nullptr;
        outBus.channelBuffers32 = out.data();
    } else {
        inBus.channelBuffers64 = inputs != nullptr ? in.data() : nullptr;
        outBus.channelBuffers64 = out.data();
    }
    Vst::ProcessData data;
    data.processMode = processConfig.offline ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = processConfig.doublePrecision ? Vst::kSample64 : Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &inputChanges;
    // Cleared before the call, so after it returns this holds only what the plug-in reported for
    // this block.
    outputChanges.clear();
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;
    const tresult result = processorPtr->process(data);
    // Queued changes apply to exactly one block, whatever the plug-in returned.
    inputChanges.clear();
    // The position advances by the block length even when `process` fails.
    context.projectTimeSamples += frames;
    return result;
}

}  // namespace ombrevallis::vst3host
