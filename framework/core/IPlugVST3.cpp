/*
 * Adapts the plug-in to VST3 as a single component that is both processor and controller.
 * initialize builds the buses and the controller's parameter list (host bypass first, then each
 * IParam under its index as id) and starts the idle timer on a host run loop. process applies the
 * last queued value of each parameter, then runs either the bypass delay or ProcessBlock,
 * converting 32-bit audio through double scratch buffers piece by piece. Controller calls convert
 * through the IParam objects, whose shared values are read back rather than the controller copies.
 * State is the serialized plug-in chunk followed by a 32-bit bypass flag.
 */
#include "framework/core/IPlugVST3.h"

#include "framework/core/IByteChunk.h"
#include "framework/core/vst3/PluginFactory.h"
#include "framework/core/vst3/Utf16.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace iplug {

using namespace Steinberg;
namespace V = Steinberg::Vst;

namespace {

// Conversion buffers exist before the host sets processing up, so a host that skips
// setupProcessing still gets processed audio.
constexpr int kDefaultMaxFrames = 1024;
// Bytes requested per read while loading state.
constexpr int kStatePiece = 128;

// One factory is shared by every instance in the process: SetViewFactory stores it and createView
// loads it.
std::atomic<IPlugVST3::ViewFactory> viewFactory{nullptr};

// Reinterprets the UTF-16 literals as the SDK's character type.
const V::TChar* u16(const char16_t* s) { return reinterpret_cast<const V::TChar*>(s); }

V::SpeakerArrangement arrangementFor(int channels) {
    // Any count other than 1 gets a stereo arrangement.
    return channels == 1 ? V::SpeakerArr::kMono : V::SpeakerArr::kStereo;
}

// The arrangement's channel count when it is plain mono or stereo, else 0.
int channelsOf(V::SpeakerArrangement arr) {
    if (arr == V::SpeakerArr::kMono) return 1;
    if (arr == V::SpeakerArr::kStereo) return 2;
    return 0;
}

bool writeAll(IBStream* stream, const void* data, int size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        int32 written = 0;
        // Partial writes continue from where they stopped. A call that fails or writes nothing
        // ends the loop, so a stalled stream cannot spin forever.
        if (stream->write(const_cast<char*>(bytes), size, &written) != kResultOk || written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

// The main thread is recorded here and recorded again in initialize, which is the thread the host
// sets the plug-in up on.
IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mMainThread(std::this_thread::get_id()) {
    allocateBuffers(kDefaultMaxFrames);
}

// The timer's callback reaches the virtual OnIdle, so it is stopped before this object's members
// go away.
IPlugVST3::~IPlugVST3() { IdleTimer().Stop(); }

// --- Reference counting and interfaces ---

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID queried, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(queried, V::IMidiMapping::iid)) {
        // An interface handed out carries a reference; every other id goes to the base class.
        addRef();
        *obj = static_cast<V::IMidiMapping*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(queried, V::ChannelContext::IInfoListener::iid)) {
        addRef();
        *obj = static_cast<V::ChannelContext::IInfoListener*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(queried, obj);
}

uint32 PLUGIN_API IPlugVST3::addRef() { return SingleComponentEffect::addRef(); }

uint32 PLUGIN_API IPlugVST3::release() { return SingleComponentEffect::release(); }

// --- Set-up ---

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context) {
    // A second initialize without terminate in between is rejected.
    if (mInitialized) return kResultFalse;
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;
    mInitialized = true;
    mMainThread = std::this_thread::get_id();

    // Buses: stereo when the configuration accepts it, else its first pair.
    std::pair<int, int> io{2, 2};
    // A configuration of '1-1' fails LegalIO(2, 2), so both buses become mono. An empty
    // configuration keeps stereo.
    if (!LegalIO(2, 2) && !GetChannelIO().empty()) io = GetChannelIO().front();
    addAudioInput(u16(u"Input"), arrangementFor(io.first));
    addAudioOutput(u16(u"Output"), arrangementFor(io.second));

    // The host bypass comes first, then the plug-in's parameters in index order.
    auto* bypass = new V::StringListParameter(
        u16(u"Bypass"), static_cast<V::ParamID>(kBypassParamId), nullptr,
        V::ParameterInfo::kCanAutomate | V::ParameterInfo::kIsBypass | V::ParameterInfo::kIsList);
    bypass->appendString(u16(u"off"));
    bypass->appendString(u16(u"on"));
    // The controller's bypass starts at the current flag, not at 'off'.
    bypass->setNormalized(GetBypassed() ? 1.0 : 0.0);
    parameters.addParameter(bypass);

    for (int i = 0; i < NParams(); ++i) {
        const IParam* param = GetParam(i);
        V::ParameterInfo info{};
        info.id = static_cast<V::ParamID>(i);
        vst3::Utf8ToUtf16(param->GetName(), info.title, 128);
        vst3::Utf8ToUtf16(param->GetName(), info.shortTitle, 128);
        // Units stay empty, because the label is not passed to the host.
        info.units[0] = 0;
        info.stepCount = param->GetStepCount();
        info.defaultNormalizedValue = param->GetDefault(true);
        info.unitId = V::kRootUnitId;
        info.flags = param->GetCanAutomate() ? V::ParameterInfo::kCanAutomate : 0;
        if (param->Type() == IParam::kTypeEnum) info.flags |= V::ParameterInfo::kIsList;
        // Each controller parameter starts at the IParam's current value; a null return from
        // addParameter is skipped.
        if (V::Parameter* added = parameters.addParameter(info)) added->setNormalized(param->GetNormalized());
    }

    // The idle tick runs on the host's run loop, from this context or the factory's.
    for (FUnknown* source : {context, vst3::FactoryHostContext()}) {
        if (!source || IdleTimer().IsRunning()) continue;
        void* runLoop = nullptr;
        if (source->queryInterface(Linux::IRunLoop::iid, &runLoop) == kResultOk && runLoop) {
            StartIdleTimer(static_cast<Linux::IRunLoop*>(runLoop));
            // queryInterface added a reference to the run loop, which is released here after
            // Start.
            static_cast<Linux::IRunLoop*>(runLoop)->release();
        }
    }
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate() {
    // The timer stops before the base class terminates, so no tick runs into a component being
    // torn down.
    IdleTimer().Stop();
    mInitialized = false;
    return SingleComponentEffect::terminate();
}

bool IPlugVST3::StartIdleTimer(Linux::IRunLoop* runLoop) {
    // Returns false when a timer already runs, so a second run loop never starts a second
    // schedule.
    if (IdleTimer().IsRunning()) return false;
    return IdleTimer().Start(runLoop);
}

void IPlugVST3::runPendingIdle() {
    // The thread first: a host may call in from its audio thread, which must not look at the
    // timer while the main thread starts or stops it.
    if (std::this_thread::get_id() != mMainThread || IdleTimer().IsRunning()) return;
    const auto now = std::chrono::steady_clock::now();
    // Without a running timer, host calls drive idle work instead. The first such call always
    // fires; a later one within 20 ms fires only when IdleWorkUrgent says so.
    if (mFallbackIdleRan && now - mLastFallbackIdle < std::chrono::milliseconds(kIdleTimerMs) && !IdleWorkUrgent())
        return;
    mFallbackIdleRan = true;
    mLastFallbackIdle = now;
    IdleTimer().Fire();
}

bool IPlugVST3::allocateBuffers(int maxFrames) {
    maxFrames = std::max(maxFrames, 1);
    // Buffers only grow, so a smaller block size keeps the larger buffers. A size of 0 counts as
    // 1.
    if (maxFrames <= mScratchFrames) return true;
    try {
        // One allocation of four channels: in0, in1, out0, out1. With 512 frames that is 2048
        // doubles, with in1 at 512, out0 at 1024 and out1 at 1536. On bad_alloc the old buffers
        // and mScratchFrames stay as they were.
        mScratch.assign(static_cast<std::size_t>(maxFrames) * 2 * kMaxBusChannels, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    mScratchFrames = maxFrames;
    for (int c = 0; c < kMaxBusChannels; ++c) {
        // assign may move the storage, so every channel pointer is set again from the new base.
        mScratchIn[c] = mScratch.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(maxFrames);
        mScratchOut[c] =
            mScratch.data() + static_cast<std::size_t>(kMaxBusChannels + c) * static_cast<std::size_t>(maxFrames);
    }
    return true;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state) {
    const IdleOnReturn idle(*this);
    // Not active means no block runs: the pass-through may forget its past.
    if (state) BypassDelay().Clear();
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(V::SpeakerArrangement* inputs, int32 numIns,
                                                 V::SpeakerArrangement* outputs, int32 numOuts) {
    const IdleOnReturn idle(*this);
    // Exactly one input and one output bus are accepted, each plain mono or stereo. The pair must
    // also be listed: with '1-1 2-2', mono in with stereo out is refused.
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    const int nIn = channelsOf(inputs[0]);
    const int nOut = channelsOf(outputs[0]);
    if (nIn == 0 || nOut == 0 || !LegalIO(nIn, nOut)) return kResultFalse;
    return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize) {
    // Both sizes are accepted; 32-bit audio is converted to doubles in process.
    return symbolicSampleSize == V::kSample32 || symbolicSampleSize == V::kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() { return static_cast<uint32>(GetLatency()); }

tresult PLUGIN_API IPlugVST3::setupProcessing(V::ProcessSetup& setup) {
    const IdleOnReturn idle(*this);
    // Buffers are allocated before the rate is stored. If memory runs out, the call fails with the
    // old rate and buffers still in place, and OnReset is not called.
    if (SingleComponentEffect::setupProcessing(setup) != kResultOk) return kResultFalse;
    if (!allocateBuffers(setup.maxSamplesPerBlock)) return kOutOfMemory;
    SetSampleRate(setup.sampleRate);
    SetRenderingOffline(setup.processMode == V::kOffline);
    OnReset();
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state) {
    const IdleOnReturn idle(*this);
    // Stopping resets the plug-in; starting needs no reset, because setupProcessing already did
    // it.
    if (!state) OnReset();
    return kResultOk;
}

// --- Audio thread ---

void IPlugVST3::applyParameterChanges(V::IParameterChanges* changes) {
    if (!changes) return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        V::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        V::ParamValue value = 0.0;
        // Only the queue's last point is applied, so the whole block runs at the final value of
        // each parameter.
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        const V::ParamID id = queue->getParameterId();
        // The bypass id sets the flag. Ids from 0 to NParams()-1 set that parameter, and any other
        // id is ignored.
        if (id == static_cast<V::ParamID>(kBypassParamId))
            SetBypassed(value >= 0.5);
        else if (IParam* param = id < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr)
            param->Set(param->FromNormalized(value));
    }
}

template <class T>
void IPlugVST3::processBuffers(V::ProcessData&, T** inputs, int nIn, T** outputs, int nOut, int frames) {
    // While bypassed, the delay alone fills the outputs, delaying the input by the reported
    // latency, and ProcessBlock is not called.
    if (GetBypassed()) {
        BypassDelay().Process(inputs, nIn, outputs, nOut, frames);
        return;
    }
    // The delay is fed in unbypassed blocks too, so it always holds recent input.
    BypassDelay().Feed(inputs, nIn, frames);
    if constexpr (std::is_same_v<T, double>) {
        // Double audio is processed in the host's buffers. With no outputs, the scratch outputs
        // stand in, so ProcessBlock always gets output buffers.
        ProcessBlock(nIn > 0 ? inputs : nullptr, nOut > 0 ? outputs : mScratchOut, frames);
    } else {
        // Glossary: done = frames handled so far, n = frames of this piece (at most the buffers).
        int done = 0;
        // 2500 frames with 1024-frame buffers run as pieces of 1024, 1024 and 452. A block of 0
        // frames still makes one ProcessBlock call of 0 frames.
        do {
            const int n = std::min(frames - done, mScratchFrames);
            for (int c = 0; c < nIn; ++c) std::copy(inputs[c] + done, inputs[c] + done + n, mScratchIn[c]);
            ProcessBlock(nIn > 0 ? mScratchIn : nullptr, mScratchOut, n);
            for (int c = 0; c < nOut; ++c) {
                const double* from = mScratchOut[c];
                T* to = outputs[c] + done;
                for (int i = 0; i < n; ++i) to[i] = static_cast<T>(from[i]);
            }
            done += n;
        } while (done < frames);
    }
}

tresult PLUGIN_API IPlugVST3::process(V::ProcessData& data) {
    // Parameter changes land before the audio, so this block already uses them.
    applyParameterChanges(data.inputParameterChanges);
    SetRenderingOffline(data.processMode == V::kOffline);

    const int frames = std::max(data.numSamples, 0);
    const bool is64 = data.symbolicSampleSize == V::kSample64;
    if (!is64 && data.symbolicSampleSize != V::kSample32) return kInvalidArgument;

    // Connected channels: a bus counts only when the host gave it buffers.
    auto channels = [is64](const V::AudioBusBuffers* buses, int32 count) {
        if (count <= 0 || !buses) return 0;
        const bool hasBuffers = is64 ? buses[0].channelBuffers64 != nullptr : buses[0].channelBuffers32 != nullptr;
        // The first bus's count is clamped to 0..2. A host giving six channels gets two, and a bus
        // without buffers counts as 0.
        return hasBuffers ? std::clamp(static_cast<int>(buses[0].numChannels), 0, kMaxBusChannels) : 0;
    };
    const int nIn = channels(data.inputs, data.numInputs);
    const int nOut = channels(data.outputs, data.numOutputs);
    SetChannelsConnected(nIn, nOut);

    if (is64)
        processBuffers<V::Sample64>(data, nIn > 0 ? data.inputs[0].channelBuffers64 : nullptr, nIn,
                                    nOut > 0 ? data.outputs[0].channelBuffers64 : nullptr, nOut, frames);
    else
        processBuffers<V::Sample32>(data, nIn > 0 ? data.inputs[0].channelBuffers32 : nullptr, nIn,
                                    nOut > 0 ? data.outputs[0].channelBuffers32 : nullptr, nOut, frames);

    // Outputs are never flagged silent, so the host treats every output block as carrying audio.
    for (int32 b = 0; data.outputs && b < data.numOutputs; ++b) data.outputs[b].silenceFlags = 0;
    return kResultOk;
}

// --- Latency and host gestures (main thread) ---

void IPlugVST3::SetLatency(int samples) {
    IPlugProcessor::SetLatency(samples);
    // Besides storing the value, the host is asked to query the latency again.
    if (V::IComponentHandler* handler = getComponentHandler()) handler->restartComponent(V::kLatencyChanged);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx) {
    // Indexes without a parameter are ignored, so no gesture is opened for an id the host does not
    // know.
    if (GetParam(paramIdx)) beginEdit(static_cast<V::ParamID>(paramIdx));
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx) {
    if (GetParam(paramIdx)) endEdit(static_cast<V::ParamID>(paramIdx));
}

void IPlugVST3::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
    IParam* param = GetParam(paramIdx);
    if (!param) return;
    const auto id = static_cast<V::ParamID>(paramIdx);
    // Order: the controller's copy, then performEdit to the host, then the shared value, then the
    // plug-in's notification, which therefore sees the new value.
    if (V::Parameter* controllerParam = getParameterObject(id)) controllerParam->setNormalized(normalizedValue);
    performEdit(id, normalizedValue);
    param->Set(param->FromNormalized(normalizedValue));
    OnParamChangeUI(paramIdx, kUI);
}

bool IPlugVST3::PopupHostContextMenuForParam(int paramIdx, float xPixels, float yPixels) {
    V::IComponentHandler* handler = getComponentHandler();
    // A menu needs a host handler, an open editor view and a real parameter.
    if (!handler || !GetView() || !GetParam(paramIdx)) return false;
    void* queried = nullptr;
    if (handler->queryInterface(V::IComponentHandler3::iid, &queried) != kResultOk || !queried) return false;
    auto* handler3 = static_cast<V::IComponentHandler3*>(queried);
    const auto id = static_cast<V::ParamID>(paramIdx);
    V::IContextMenu* menu = handler3->createContextMenu(GetView(), &id);
    // The extra reference from queryInterface is released as soon as the menu exists. The menu's
    // own reference is released after popup.
    handler3->release();
    if (!menu) return false;
    menu->popup(static_cast<UCoord>(xPixels), static_cast<UCoord>(yPixels));
    menu->release();
    return true;
}

// --- Controller side (main thread) ---

tresult PLUGIN_API IPlugVST3::getParamStringByValue(V::ParamID tag, V::ParamValue valueNormalized,
                                                    V::String128 string) {
    if (!string) return kInvalidArgument;
    WDL_String text;
    if (tag == static_cast<V::ParamID>(kBypassParamId))
        text.Set(valueNormalized >= 0.5 ? "on" : "off");
    else if (const IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr)
        param->GetDisplay(valueNormalized, true, text);
    else
        return kResultFalse;
    // The text is cut to the 128 characters of a String128.
    vst3::Utf8ToUtf16(text.Get(), string, 128);
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(V::ParamID tag, V::TChar* string, V::ParamValue& valueNormalized) {
    if (!string) return kInvalidArgument;
    const std::string text = vst3::Utf16ToUtf8(string, 1024);
    if (tag == static_cast<V::ParamID>(kBypassParamId)) {
        // A temporary bool parameter reuses its text and number parsing, so 'ON' or '1' both give
        // 1, which normalises to 1.
        IParam bypass;
        bypass.InitBool("Bypass", false);
        double value = 0.0;
        if (!bypass.StringToValue(text.c_str(), value)) return kResultFalse;
        valueNormalized = bypass.ToNormalized(value);
        return kResultOk;
    }
    const IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr;
    if (!param) return kResultFalse;
    double value = 0.0;
    if (!param->StringToValue(text.c_str(), value)) return kResultFalse;
    // ToNormalized clamps the parsed value. For example, '2.5 kHz' on a linear 20..20000 frequency
    // gives (2500 - 20) / 19980.
    valueNormalized = param->ToNormalized(value);
    return kResultOk;
}

V::ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(V::ParamID tag, V::ParamValue valueNormalized) {
    // Bypass is treated as a switch: 0.5 and above is on.
    if (tag == static_cast<V::ParamID>(kBypassParamId)) return valueNormalized >= 0.5 ? 1.0 : 0.0;
    const IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr;
    return param ? param->FromNormalized(valueNormalized) : 0.0;
}

V::ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(V::ParamID tag, V::ParamValue plainValue) {
    if (tag == static_cast<V::ParamID>(kBypassParamId)) return plainValue >= 0.5 ? 1.0 : 0.0;
    const IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr;
    return param ? param->ToNormalized(plainValue) : 0.0;
}

V::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(V::ParamID tag) {
    // The shared values are the truth: automation applied on the audio thread shows here too.
    if (tag == static_cast<V::ParamID>(kBypassParamId)) return GetBypassed() ? 1.0 : 0.0;
    const IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr;
    return param ? param->GetNormalized() : 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(V::ParamID tag, V::ParamValue value) {
    const IdleOnReturn idle(*this);
    if (tag == static_cast<V::ParamID>(kBypassParamId)) {
        if (V::Parameter* controllerParam = getParameterObject(tag)) controllerParam->setNormalized(value);
        SetBypassed(value >= 0.5);
        return kResultOk;
    }
    IParam* param = tag < static_cast<V::ParamID>(NParams()) ? GetParam(static_cast<int>(tag)) : nullptr;
    if (!param) return kResultFalse;
    if (V::Parameter* controllerParam = getParameterObject(tag)) controllerParam->setNormalized(value);
    // The stored value is snapped. For a three-entry list, 0.3 becomes 0.6, which rounds to 1, so
    // the editor receives GetNormalized() = 0.5 rather than the host's 0.3.
    param->Set(param->FromNormalized(value));
    const int idx = static_cast<int>(tag);
    OnParamChangeUI(idx, kHost);
    SendParameterValueFromDelegate(idx, param->GetNormalized(), true);
    return kResultOk;
}

void IPlugVST3::SetViewFactory(ViewFactory factory) { viewFactory.store(factory); }

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name) {
    runPendingIdle();
    const ViewFactory factory = viewFactory.load();
    // Only the editor view type gets a view, and only when the configuration has a UI and a
    // factory is set.
    if (!factory || !GetConfig().plugHasUI || !name || std::strcmp(name, V::ViewType::kEditor) != 0) return nullptr;
    return factory(*this);
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32, int16, V::CtrlNumber, V::ParamID&) {
    // No MIDI controller is mapped to any parameter.
    return kResultFalse;
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(V::IAttributeList* list) {
    if (!list) return kInvalidArgument;
    V::TChar name[1024] = {};
    if (list->getString(V::ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultTrue) {
        // The last slot is forced to zero, so the conversion stops inside the buffer even if the
        // host filled all of it.
        name[1023] = 0;
        mChannelName = vst3::Utf16ToUtf8(name, 1024);
    }
    int64 value = 0;
    // Index and colour change only when the host supplied them; otherwise the previous values
    // stay.
    if (list->getInt(V::ChannelContext::kChannelIndexKey, value) == kResultTrue)
        mChannelIndex = static_cast<int>(value);
    if (list->getInt(V::ChannelContext::kChannelColorKey, value) == kResultTrue)
        mChannelColor = static_cast<std::uint32_t>(value);
    return kResultTrue;
}

// --- State (main thread) ---

void IPlugVST3::syncControllerParameters() {
    // Brings the controller's copies up to the shared values after a state load, including the
    // bypass.
    for (int i = 0; i < NParams(); ++i) {
        if (V::Parameter* controllerParam = getParameterObject(static_cast<V::ParamID>(i)))
            controllerParam->setNormalized(GetParam(i)->GetNormalized());
    }
    if (V::Parameter* bypass = getParameterObject(static_cast<V::ParamID>(kBypassParamId)))
        bypass->setNormalized(GetBypassed() ? 1.0 : 0.0);
}

tresult IPlugVST3::getProcessorState(IBStream* state) {
    runPendingIdle();
    if (!state) return kInvalidArgument;
    try {
        // The try/catch turns any exception from serialisation into an error code.
        return writeState(state);
    } catch (...) {
        // Nothing may unwind into the host.
        return kInternalError;
    }
}

tresult IPlugVST3::writeState(IBStream* state) {
    IByteChunk chunk;
    // Layout: the plug-in's chunk, then the 32-bit bypass flag that readState expects at the end
    // of it.
    if (!SerializeState(chunk)) return kResultFalse;
    IByteChunk bypass;
    const int32 flag = GetBypassed() ? 1 : 0;
    // A Put that adds no bytes counts as a failure.
    if (bypass.Put(&flag) == 0) return kResultFalse;
    if (!writeAll(state, chunk.GetData(), chunk.Size()) || !writeAll(state, bypass.GetData(), bypass.Size()))
        return kResultFalse;
    return kResultOk;
}

tresult IPlugVST3::setProcessorState(IBStream* state) {
    const IdleOnReturn idle(*this);
    if (!state) return kInvalidArgument;
    try {
        return readState(state);
    } catch (...) {
        return kInternalError;
    }
}

tresult IPlugVST3::readState(IBStream* state) {
    IByteChunk chunk;
    char piece[kStatePiece];
    for (;;) {
        int32 read = 0;
        const tresult status = state->read(piece, kStatePiece, &read);
        // Some streams report the short last piece as a failure; the bytes they did read still count.
        if (read > 0 && chunk.PutBytes(piece, std::min(read, kStatePiece)) == 0) return kOutOfMemory;
        // A short or failed read ends the loop, so the whole stream is read in 128-byte steps.
        if (status != kResultOk || read <= 0) break;
    }
    // A failed read stops here: no bypass is taken from a made-up position.
    const int pos = UnserializeState(chunk, 0);
    if (pos < 0) return kResultFalse;
    // The chunk holds the stream's bytes, so the flag at `pos` is read from it rather than by
    // seeking the stream, which also serves streams that cannot seek.
    int32 bypassFlag = 0;
    // A stream without the trailing flag fails here, before the bypass or the controller changes.
    if (chunk.Get(&bypassFlag, pos) < 0) return kResultFalse;
    SetBypassed(bypassFlag != 0);
    // The controller is synced first, so OnRestoreState runs with the controller copies already
    // updated.
    syncControllerParameters();
    OnRestoreState();
    return kResultOk;
}

}  // namespace iplug
