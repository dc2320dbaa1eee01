#pragma once
// A small plug-in on the framework for tests, and a harness that feeds it audio blocks the way
// a host does.

#include "Vst3Fakes.h"

#include "framework/core/IByteChunk.h"
#include "framework/core/IPlugVST3.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ovtest {

enum Params {
    kGainOn = 0,  // switch
    kMode,        // list AUTO / STEREO / MONO
    kAttack,      // 0.5..50 ms, exponential
    kWidth,       // -100..100, linear, step 1
    kNumParams
};

inline iplug::Config config() {
    iplug::Config c;
    c.nParams = kNumParams;
    c.channelIOStr = "1-1 1-2 2-2";
    c.pluginName = "Test";
    c.plugHasUI = true;
    c.plugWidth = 400;
    c.plugHeight = 300;
    return c;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/// Doubles the signal when kGainOn is on; records what the framework hands it.
class TestPlug : public iplug::IPlugVST3 {
public:
    TestPlug() : IPlugVST3(iplug::InstanceInfo{}, config()) {
        GetParam(kGainOn)->InitBool("Gain", false);
        GetParam(kMode)->InitEnum("Mode", 0, {"AUTO", "STEREO", "MONO"});
        GetParam(kAttack)->InitDouble("Attack", 44.79999923706055, 0.5, 50.0, 0.01, "", 0, "",
                                      iplug::IParam::ShapeExp(), iplug::IParam::kUnitMilliseconds);
        GetParam(kWidth)->InitDouble("Width", 0.0, -100.0, 100.0, 1.0);
    }

    void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
        ++blocks;
        lastFrames = nFrames;
        lastIn = NChannelsConnected(iplug::kInput);
        lastOut = NChannelsConnected(iplug::kOutput);
        lastOffline = GetRenderingOffline();
        inputsNull = inputs == nullptr;
        const double gain = GetParam(kGainOn)->Bool() ? 2.0 : 1.0;
        for (int c = 0; c < lastOut; ++c) {
            const double* in = inputs ? inputs[lastIn > c ? c : 0] : nullptr;
            for (int i = 0; i < nFrames; ++i) outputs[c][i] = in && lastIn > 0 ? gain * in[i] : 0.0;
        }
    }

    void OnReset() override { ++resets; }

    // Reports a wanted latency the way a plug-in's idle tick does.
    void OnIdle() override {
        ++idles;
        widthAtIdle = GetParam(kWidth)->Value();
        if (wantedLatency != GetLatency()) {
            IPlugProcessor::SetLatency(wantedLatency);
            IPlugVST3::SetLatency(wantedLatency);
        }
    }

    void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override {
        uiChanges.emplace_back(paramIdx, source);
    }
    bool IdleWorkUrgent() const override { return wantedLatency != GetLatency(); }

    int blocks = 0;
    int lastFrames = -1;
    int lastIn = -1;
    int lastOut = -1;
    bool lastOffline = false;
    bool inputsNull = false;
    int resets = 0;
    int idles = 0;
    int wantedLatency = 0;
    double widthAtIdle = 0.0;
    std::vector<std::pair<int, iplug::EParamSource>> uiChanges;
};

#pragma GCC diagnostic pop

/// Owns channel buffers and a ProcessData for one bus in and one bus out.
template <class T>
struct Block {
    Block(int nIn, int nOut, int frames)
        : in(static_cast<size_t>(nIn), std::vector<T>(static_cast<size_t>(frames))),
          out(static_cast<size_t>(nOut), std::vector<T>(static_cast<size_t>(frames))) {
        for (auto& ch : in) inPtrs.push_back(ch.data());
        for (auto& ch : out) outPtrs.push_back(ch.data());
        inBus.numChannels = nIn;
        outBus.numChannels = nOut;
        setBuffers(inBus, inPtrs);
        setBuffers(outBus, outPtrs);
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = std::is_same_v<T, double> ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    static void setBuffers(Steinberg::Vst::AudioBusBuffers& bus, std::vector<T*>& ptrs) {
        if constexpr (std::is_same_v<T, double>)
            bus.channelBuffers64 = ptrs.empty() ? nullptr : ptrs.data();
        else
            bus.channelBuffers32 = ptrs.empty() ? nullptr : ptrs.data();
    }

    std::vector<std::vector<T>> in;
    std::vector<std::vector<T>> out;
    std::vector<T*> inPtrs;
    std::vector<T*> outPtrs;
    Steinberg::Vst::AudioBusBuffers inBus{};
    Steinberg::Vst::AudioBusBuffers outBus{};
    Steinberg::Vst::ProcessData data{};
};

/// The plug-in as a host holds it: created with one reference, released at the end.
struct Release {
    void operator()(TestPlug* plug) const { plug->release(); }
};
using PlugPtr = std::unique_ptr<TestPlug, Release>;
inline PlugPtr make() { return PlugPtr(new TestPlug); }

// The interfaces a host calls through.
inline Steinberg::Vst::IComponent* component(TestPlug& plug) { return &plug; }
inline Steinberg::Vst::IAudioProcessor* processor(TestPlug& plug) { return &plug; }
inline Steinberg::Vst::IEditController* controller(TestPlug& plug) { return &plug; }

/// Sets a plug-in up as a host does: initialize, stereo buses, processing at 48 kHz.
inline void setUp(TestPlug& plug, Steinberg::FUnknown* context = nullptr, int maxFrames = 512,
                  Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
    component(plug)->initialize(context);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, sampleSize, maxFrames, 48000.0};
    processor(plug)->setupProcessing(setup);
    component(plug)->setActive(true);
    processor(plug)->setProcessing(true);
}

/// The bytes of a plug-in's component getState, and its result.
inline std::vector<char> savedState(TestPlug& plug, Steinberg::tresult* result = nullptr) {
    fakes::MemoryStream stream;
    const Steinberg::tresult r = component(plug)->getState(&stream);
    if (result) *result = r;
    return stream.data;
}

}  // namespace ovtest
