// Sample-rate preparation, latency and the audio block pipeline.

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define OMBREVALLIS_HAS_MXCSR 1
#endif

#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

namespace {

constexpr std::int64_t kGapNs = 200'000'000;  // a longer pause between blocks resets the engines

bool isOn(double v) { return v >= 0.5; }

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Flush-to-zero and denormals-are-zero for the duration of one block.
class DenormalGuard {
public:
#ifdef OMBREVALLIS_HAS_MXCSR
    DenormalGuard() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~DenormalGuard() { _mm_setcsr(saved); }

private:
    unsigned saved;
#endif
};

}  // namespace

double Ombrevallis::param(int index) const { return GetParam(index)->Value(); }

Ombrevallis::Smoother::Settings Ombrevallis::smootherSettings() const {
    Smoother::Settings s;
    s.depth = static_cast<float>(param(kSmootherDepth) / 100.0);
    s.detail = static_cast<float>(param(kSmootherDetail) / 100.0);
    s.attackMs = static_cast<float>(param(kSmootherAttack));
    s.releaseMs = static_cast<float>(param(kSmootherRelease));
    for (int k = 0; k < kNodeCount; ++k) {
        auto& node = s.nodes[static_cast<std::size_t>(k)];
        node.freq = static_cast<float>(param(nodeFreq(k)));
        node.threshold = static_cast<float>(param(nodeThreshold(k)));
        node.q = static_cast<float>(param(nodeQ(k)));
        node.on = isOn(param(nodeOn(k)));
        node.depth = static_cast<float>(param(nodeDepth(k)) / 100.0);
    }
    return s;
}

Width::Settings Ombrevallis::widthSettings() const {
    Width::Settings s;
    s.width = static_cast<float>(param(kWidth) / 100.0);
    const double mode = std::trunc(param(kWidthMode));
    // Not a number counts as AUTO.
    s.mode = mode >= 2.0 ? Width::Mode::kMono : mode >= 1.0 ? Width::Mode::kStereo : Width::Mode::kAuto;
    return s;
}

Limiter::Settings Ombrevallis::limiterSettings() const {
    Limiter::Settings s;
    s.threshold = static_cast<float>(param(kLimiterThreshold));
    s.ceiling = static_cast<float>(param(kLimiterCeiling));
    s.lookahead = isOn(param(kLimiterLookahead));
    s.truePeak = isOn(param(kLimiterTruePeak));
    s.mode = 2;
    return s;
}

int Ombrevallis::wantedLatency() const {
    return Limiter::latencySamples(limiterSettings(), limiterLatency.load(std::memory_order_relaxed));
}

bool Ombrevallis::IdleWorkUrgent() const {
    // A latency the host has not been told yet: the idle tick reports it.
    return wantedLatency() != GetLatency() || latencyChanged.load();
}

void Ombrevallis::applyWidthSettings(const Width::Settings& s) {
    const float width = std::isfinite(s.width) ? std::clamp(s.width, -1.0f, 1.0f) : 0.0f;
    if (s.mode != widthStage.settings.mode) widthStage.clearDecision();
    widthStage.settings.width = width;
    widthStage.settings.mode = s.mode;
}

void Ombrevallis::OnReset() {
    const double rate = GetSampleRate();
    if (!(rate == preparedRate)) {
        preparedRate = rate;
        smoother->prepare(rate);
        const double step = fadeStep(rate);
        const bool active = !isOn(param(kBypass));
        smootherFade.snap(step, active && isOn(param(kSmootherActive)));
        deltaFade.snap(step, false);
        publishedFrame = smoother->frameCounter;
        applyWidthSettings(widthSettings());
        widthStage.prepare(rate);
        widthFade.snap(step, active && isOn(param(kWidthActive)));
        limiter.setSettings(limiterSettings());
        limiter.prepare(rate);
        limiterFade.snap(step, active && isOn(param(kLimiterActive)));
        lastBlockTime = 0;
    }
    // setProcessing may come from the audio thread while the idle tick reads the latency.
    limiterLatency.store(limiter.lookaheadSamples, std::memory_order_relaxed);
    const int wanted = limiter.latencySamples();
    if (wanted != GetLatency()) {
        IPlugProcessor::SetLatency(wanted);
        latencyChanged.store(true);
    }
    buildBandMap(rate, bandFirstBin, bandLastBin);
}

void Ombrevallis::raisePeak(std::atomic<float>& peak, float value) {
    float current = peak.load(std::memory_order_relaxed);
    while (value > current && !peak.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

void Ombrevallis::runSmoother(double** outputs, int channels, int frames) {
    // Faded in and not delta listening, the stage plays the Smoother's output as it is: no dry copy, no
    // mix. Else the stage's fade, then the delta fade toward what the stage removes.
    double* dry[2] = {dryBuffer[0], dryBuffer[1]};
    runFaded(smootherFade, &deltaFade, outputs, channels, frames, dry, kChunkSamples, DrySource::input,
             [this, channels](double** io, int n, double* const*) { smoother->process(io, io, channels, n); });
}

void Ombrevallis::runWidth(double** outputs, int nIn, int nOut, int frames) {
    const StageFade::Block block = widthFade.begin(!isOn(param(kBypass)) && isOn(param(kWidthActive)) && nOut >= 2);
    if (!block.engaged) return;
    if (nOut < 2) return;  // with one output the fade stands still
    widthStage.monoInput = nIn < 2;
    applyWidthSettings(widthSettings());
    if (block.starting) widthStage.reset();
    double* dry[2] = {dryBuffer[0], dryBuffer[1]};
    runFaded(widthFade, nullptr, outputs, 2, frames, dry, kChunkSamples, DrySource::input,
             [this](double** io, int n, double* const*) { widthStage.process(io, io, n); });
}

void Ombrevallis::runLimiter(double** outputs, int nOut, int frames, bool editorOpen) {
    // The Limiter runs in every block, engaged or not, so its delay line and the reported latency
    // stay valid.
    const StageFade::Block block = limiterFade.begin(!isOn(param(kBypass)) && isOn(param(kLimiterActive)));
    const bool engaged = block.engaged;
    limiter.setSettings(limiterSettings());
    limiter.interSampleMetering = editorOpen;

    float reduction = 0.0f;  // dB, largest of the block
    float peak = 0.0f;       // linear output peak of the block
    if (nOut > 0) {
        if (block.starting) limiter.clearDetector();
        const int channels = std::min(nOut, 2);
        double* io[2] = {outputs[0], outputs[channels - 1]};
        if (engaged) {
            // Fading, the dry rows receive the delayed input, against which the stage fades.
            double* dry[2] = {dryBuffer[0], dryBuffer[1]};
            runFaded(limiterFade, nullptr, io, channels, frames, dry, kChunkSamples, DrySource::stage,
                     [this, channels](double** rows, int n, double* const* dryRows) {
                         limiter.run<true, double>(rows, rows, channels, n, dryRows);
                     });
        } else {
            limiter.run<false, double>(io, io, channels, frames, nullptr);
        }
        reduction = limiter.meterReduction;
        peak = limiter.meterPeak;
        limiter.meterReduction = 0.0f;
        limiter.meterPeak = 0.0f;
        if (!engaged) {
            reduction = 0.0f;
            peak = 0.0f;
            if (editorOpen)
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < frames; ++i) {
                        const float v = std::fabs(static_cast<float>(outputs[c][i]));
                        if (v > peak) peak = v;  // false for NaN: ignored
                    }
        }
    }

    // Meters: the block's reduction and output peak, raised into the peaks their readers take.
    blockReduction.store(reduction, std::memory_order_relaxed);
    raisePeak(hostReductionPeak, reduction);
    if (editorOpen) {
        raisePeak(uiReductionPeak, reduction);
        raisePeak(uiOutputPeak, peak);
    }
}

void Ombrevallis::ProcessBlock(double** inputs, double** outputs, int nFrames) {
    DenormalGuard denormals;
    const int nIn = NChannelsConnected(iplug::ERoute::kInput);
    const int nOut = outputs != nullptr ? NChannelsConnected(iplug::ERoute::kOutput) : 0;
    const int frames = std::max(nFrames, 0);
    const auto samples = static_cast<std::size_t>(frames);

    // Inputs into the outputs; extra outputs take channel 0, no input gives silence.
    const int copied = inputs != nullptr ? std::min(nIn, nOut) : 0;
    if (frames > 0 && nOut > 0) {
        for (int c = 0; c < copied; ++c)
            if (outputs[c] != inputs[c]) std::copy_n(inputs[c], samples, outputs[c]);
        for (int c = copied; c < nOut; ++c) {
            if (copied == 0)
                std::fill_n(outputs[c], samples, 0.0);
            else
                std::copy_n(outputs[0], samples, outputs[c]);
        }
    }

    // Clear the engines on request (after a host bypass) or after a gap in real-time processing.
    const std::int64_t now = steadyNowNs();
    const bool requested = resetRequested.exchange(false);
    const bool gap = lastBlockTime != 0 && !GetRenderingOffline() && now - lastBlockTime > kGapNs;
    if (requested || gap) {
        smoother->reset();
        widthStage.clearFilters();
        limiter.restart();
    }

    const bool bypassed = isOn(param(kBypass));
    const bool editorOpen = uiOpen.load(std::memory_order_relaxed);
    const int processed = std::min({nIn, nOut, 2});  // channels the Smoother works on

    // Smoother stage, with its on/off fade and the delta-listen fade (dry minus wet).
    const StageFade::Block smootherBlock = smootherFade.begin(!bypassed && isOn(param(kSmootherActive)));
    bool smootherProcessed = false;
    if (smootherBlock.engaged && processed > 0) {
        if (smootherBlock.starting) smoother->reset();
        smoother->setSettings(smootherSettings());
        deltaFade.on = smootherFade.on && deltaListen.load(std::memory_order_relaxed);
        runSmoother(outputs, processed, frames);
        for (int c = processed; c < nOut; ++c) std::copy_n(outputs[0], samples, outputs[c]);
        smootherProcessed = true;
    }
    if (smootherProcessed) {
        smootherRan.store(true, std::memory_order_relaxed);
        if (editorOpen && smoother->frameCounter != publishedFrame) publishAnalyzer();
    } else {
        deltaFade.gain = 0.0;
        deltaFade.on = false;
        smootherRan.store(false, std::memory_order_relaxed);
    }
    outputChannels.store(nOut, std::memory_order_relaxed);

    runWidth(outputs, nIn, nOut, frames);
    decidedWidthMode.store(static_cast<int>(widthStage.workingMode()), std::memory_order_relaxed);

    runLimiter(outputs, nOut, frames, editorOpen);
    lastBlockTime = steadyNowNs();
}
