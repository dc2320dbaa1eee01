#pragma once

#include "framework/core/IPlugAPIBase.h"
#include "framework/core/IPlugProcessor.h"
#include "framework/core/vst3/SingleComponentEffect.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace iplug {

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// The VST3 wrapper a plug-in derives from: processor and controller in one object.
///
/// - initialize adds one audio input and one audio output bus (stereo, other layouts from the
///   configuration's channel I/O), the host bypass (id 65536) and the parameters 0..n-1 in that
///   order, and starts the 20 ms idle timer on the host's Linux run loop (from the host context,
///   else from the factory's host context). A host that offers neither gets the pending idle
///   work from its main-thread calls, at most once per 20 ms unless IdleWorkUrgent: at the start
///   of getState and createView, and at the end of the calls that may change the latency
///   (setParamNormalized, setState, setupProcessing, setActive, setProcessing,
///   setBusArrangements), so that the host hears of a change in the call that made it.
/// - process applies the last point of each parameter queue, then either passes the input
///   through delayed by the latency (host bypass on) or calls ProcessBlock, also for blocks of
///   0 frames. 32-bit blocks are converted to and from preallocated double buffers.
/// - getState writes SerializeState's chunk and one more int32 host-bypass flag; setState reads
///   the whole stream, runs UnserializeState from 0 and takes the host bypass from the int32 at
///   the position it returns. The controller's own state is empty.
class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public SingleComponentEffect,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::ChannelContext::IInfoListener {
public:
    IPlugVST3(const InstanceInfo& info, const Config& config);
    ~IPlugVST3() override;

    /// Stores the latency and tells the host (restartComponent with kLatencyChanged). Main thread.
    void SetLatency(int samples);

    // Host gestures of an edit (IComponentHandler); nothing without a component handler.
    void BeginInformHostOfParamChange(int paramIdx) override;
    void EndInformHostOfParamChange(int paramIdx) override;
    /// Controller value, performEdit, the parameter itself and OnParamChangeUI(kUI), in that
    /// order, before returning.
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
    /// The host's context menu for a parameter (IComponentHandler3) at a point of the open view,
    /// in view pixels; false when the host offers none or no view is open.
    bool PopupHostContextMenuForParam(int paramIdx, float xPixels, float yPixels) override;

    // The channel context the host sent (main thread): UTF-8 name ("" when none), index (0 when
    // none), colour 0xAARRGGBB (0 when none). Keys missing from a later call keep their values.
    const char* GetChannelName() const { return mChannelName.c_str(); }
    int GetChannelIndex() const { return mChannelIndex; }
    std::uint32_t GetChannelColor() const { return mChannelColor; }

    /// Starts the idle timer on `runLoop` when it is not running yet (an editor's frame may bring
    /// one). Returns true only when this call started it, so the caller knows to stop it again.
    /// Main thread.
    bool StartIdleTimer(Steinberg::Linux::IRunLoop* runLoop);
    void StopIdleTimer() { IdleTimer().Stop(); }

    /// True when the idle tick has work the host must see before the current call returns (a
    /// latency change to report); the fallback for hosts without a run loop then runs it at once
    /// rather than once per idle interval. Main thread.
    virtual bool IdleWorkUrgent() const { return false; }

    /// Makes the editor view for createView("editor"); installed once by the window layer.
    using ViewFactory = Steinberg::IPlugView* (*)(IPlugVST3& plug);
    static void SetViewFactory(ViewFactory factory);

    // FUnknown: one reference count for the whole object.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent / IAudioProcessor
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::tresult setProcessorState(Steinberg::IBStream* state) override;
    Steinberg::tresult getProcessorState(Steinberg::IBStream* state) override;

    // IEditController
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;
    /// The installed view factory's view for "editor" (with a configured editor), else null.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IMidiMapping: no MIDI.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

private:
    /// Runs the pending idle work when the host call it lives in returns, after the call's own
    /// change, on every path out of the call.
    class IdleOnReturn {
    public:
        explicit IdleOnReturn(IPlugVST3& plug) : mPlug(plug) {}
        ~IdleOnReturn() { mPlug.runPendingIdle(); }
        IdleOnReturn(const IdleOnReturn&) = delete;
        IdleOnReturn& operator=(const IdleOnReturn&) = delete;

    private:
        IPlugVST3& mPlug;
    };

    void applyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    template <class T>
    void processBuffers(Steinberg::Vst::ProcessData& data, T** inputs, int nIn, T** outputs, int nOut, int frames);
    bool allocateBuffers(int maxFrames);
    /// Runs the idle work once when no run loop drives the timer: main thread only, at most once
    /// per idle interval unless IdleWorkUrgent. Never throws (the timer catches).
    void runPendingIdle();
    /// Copies every parameter's value into the controller's parameter objects.
    void syncControllerParameters();
    Steinberg::tresult writeState(Steinberg::IBStream* state);
    Steinberg::tresult readState(Steinberg::IBStream* state);

    std::vector<double> mScratch;  // 2 input and 2 output rows of mScratchFrames
    int mScratchFrames = 0;
    double* mScratchIn[kMaxBusChannels] = {};  // audio thread reads the pointers
    double* mScratchOut[kMaxBusChannels] = {};
    bool mInitialized = false;
    std::thread::id mMainThread;
    std::chrono::steady_clock::time_point mLastFallbackIdle{};
    bool mFallbackIdleRan = false;
    std::string mChannelName;
    int mChannelIndex = 0;
    std::uint32_t mChannelColor = 0;
};
#pragma GCC diagnostic pop

}  // namespace iplug
