#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "PluginHarness.h"
#include "plugin/StageFade.h"

namespace ovtest {

using namespace ombrevallis::plugin;

namespace {

// Allocations made on the thread that has counting switched on.
thread_local bool countAllocations = false;
std::atomic<int> allocations{0};

// A ramp of values that single precision holds exactly, so a pass through the Limiter's float
// delay line gives them back unchanged.
Channels ramp(int channels, int frames, int offset = 0) {
    Channels c(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames)));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i) c[ch][i] = double(((offset + i) * 37 + ch * 11) % 256 - 128) / 1024.0;
    return c;
}

// A 1 kHz tone at 48 kHz.
Channels tone(int channels, int frames, double amplitude, int offset = 0) {
    Channels c(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames)));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i) c[ch][i] = amplitude * std::sin(2.0 * M_PI * 1000.0 * (offset + i) / 48000.0);
    return c;
}

double peak(const Channels& c, int from = 0, int to = -1) {
    double p = 0;
    for (const auto& ch : c)
        for (int i = from; i < (to < 0 ? int(ch.size()) : to); ++i) p = std::max(p, std::fabs(ch[i]));
    return p;
}

// Runs `frames` samples of a ramp through in blocks of `block`; returns the whole output.
Channels run(Instance& instance, int nIn, int nOut, int frames, int block) {
    Channels all(static_cast<std::size_t>(nOut));
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        Channels out;
        const Channels in = ramp(nIn, n, start);
        out.assign(static_cast<std::size_t>(nOut), std::vector<double>(static_cast<std::size_t>(n)));
        instance.process(in, out);
        for (int c = 0; c < nOut; ++c) all[c].insert(all[c].end(), out[c].begin(), out[c].end());
    }
    return all;
}

}  // namespace

namespace {

__attribute__((noinline)) void* countedAllocate(std::size_t size) {
    if (countAllocations) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }

}  // namespace
}  // namespace ovtest

using ovtest::countedAllocate;
using ovtest::release;

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace ovtest {

TEST(OnReset, PreparesAtTheHostRateAndStoresTheLatencyItNeeds) {
    struct Case {
        double rate;
        double step;
        int lookahead;
    };
    for (const Case c : {Case{48000, 1.0 / 960.0, 72}, Case{44100, 1.0 / 882.0, 66}, Case{96000, 1.0 / 1920.0, 144},
                         Case{192000, 1.0 / 3840.0, 288}}) {
        Instance instance;
        instance.setup(c.rate);
        EXPECT_EQ(instance->preparedRate, c.rate);
        EXPECT_DOUBLE_EQ(instance->smootherFade.step, c.step) << c.rate;
        EXPECT_DOUBLE_EQ(instance->limiterFade.step, c.step) << c.rate;
        EXPECT_EQ(instance->limiterLatency, c.lookahead) << c.rate;
        EXPECT_EQ(instance->GetLatency(), 0);  // Lookahead and True Peak are off
        EXPECT_FALSE(instance->latencyChanged.load());
        EXPECT_FALSE(instance->deltaFade.on);
        EXPECT_EQ(instance->deltaFade.gain, 0.0);
    }
    // A rate that is not positive builds the 48 kHz band map (and, like the prepared rate 0 of a
    // new instance, prepares nothing).
    Instance zero, normal;
    zero.setup(0);
    normal.setup(48000);
    EXPECT_EQ(zero->bandFirstBin, normal->bandFirstBin);
    EXPECT_EQ(zero->bandLastBin, normal->bandLastBin);
}

TEST(OnReset, AtAnUnchangedRateOnlyTheLatencyAndBandMapAreRefreshed) {
    Instance instance;
    instance.setup(48000);
    instance.setParam(kLimiterLookahead, 1);
    instance.processSilence(2, 2, 64);   // the block applies the limiter settings
    instance->smootherFade.gain = 0.25;  // must survive: no preparation at the same rate
    instance->setProcessing(false);
    EXPECT_EQ(instance->GetLatency(), 72);
    EXPECT_TRUE(instance->latencyChanged.load());
    EXPECT_EQ(instance->smootherFade.gain, 0.25);
}

TEST(OnReset, PreparationSnapsEveryFadeToItsTarget) {
    Instance instance;
    instance.setParam(kSmootherActive, 0);
    instance.setParam(kLimiterActive, 0);
    instance.setup(48000);
    EXPECT_EQ(instance->smootherFade.gain, 0.0);
    EXPECT_FALSE(instance->smootherFade.running);
    EXPECT_EQ(instance->widthFade.gain, 1.0);
    EXPECT_EQ(instance->limiterFade.gain, 0.0);
    instance.setParam(kBypass, 1);
    instance.setup(44100);
    EXPECT_EQ(instance->widthFade.gain, 0.0);
}

TEST(SettingsBuilders, ParametersBecomeEngineSettings) {
    Instance instance;
    instance.setParam(kWidthMode, 2.7);
    EXPECT_EQ(instance->widthSettings().mode, Width::Mode::kMono);
    instance.setParam(kWidthMode, -1);
    EXPECT_EQ(instance->widthSettings().mode, Width::Mode::kAuto);
    instance.setParam(kWidth, -50);
    EXPECT_EQ(instance->widthSettings().width, -0.5f);
    instance.setParam(nodeDepth(4), 25);
    instance.setParam(nodeOn(4), 0);
    instance.setParam(kSmootherDetail, 80);
    const auto s = instance->smootherSettings();
    EXPECT_EQ(s.nodes[4].depth, 0.25f);
    EXPECT_FALSE(s.nodes[4].on);
    EXPECT_EQ(s.detail, 0.8f);
    EXPECT_EQ(s.nodes[5].freq, 10000.0f);
    instance.setParam(kLimiterTruePeak, 1);
    EXPECT_TRUE(instance->limiterSettings().truePeak);
    EXPECT_EQ(instance->limiterSettings().mode, 2);
    EXPECT_EQ(instance->wantedLatency(), 72);

    // Values that are not finite reach the engines as harmless ones.
    instance.setup(48000);
    instance.setParam(kWidth, std::numeric_limits<double>::quiet_NaN());
    instance.setParam(kLimiterCeiling, std::numeric_limits<double>::quiet_NaN());
    instance.processSilence(2, 2, 32);
    EXPECT_EQ(instance->widthStage.settings.width, 0.0f);
    EXPECT_EQ(instance->limiter.settings.ceiling, -0.3f);
}

TEST(ProcessBlock, BypassFadesEveryStageOutAndThenPassesTheInputDelayedByTheLookahead) {
    for (const bool lookahead : {false, true})
        for (const int block : {1, 37, 256, 600, 4096}) {
            SCOPED_TRACE(testing::Message() << "lookahead " << lookahead << ", block " << block);
            Instance instance;
            instance.setParam(kLimiterLookahead, lookahead ? 1 : 0);
            instance.setup(48000);
            instance.setParam(kBypass, 1);
            const int frames = 4800;
            const Channels out = run(instance, 2, 2, frames, block);
            EXPECT_EQ(instance->smootherFade.gain, 0.0);
            EXPECT_EQ(instance->widthFade.gain, 0.0);
            EXPECT_EQ(instance->limiterFade.gain, 0.0);
            const int delay = lookahead ? 72 : 0;
            const Channels in = ramp(2, frames);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 2000; i < frames; ++i)
                    ASSERT_EQ(out[ch][i], in[ch][i - delay]) << "channel " << ch << " at " << i;
        }
}

TEST(ProcessBlock, TheFadeIsLinearOverTwentyMilliseconds) {
    Instance instance;
    instance.setup(48000);
    instance.setParam(kSmootherActive, 0);
    instance.processSilence(2, 2, 480);
    EXPECT_NEAR(instance->smootherFade.gain, 0.5, 1e-12);
    EXPECT_TRUE(instance->smootherFade.running);
    EXPECT_TRUE(instance->smootherRan.load());
    instance.processSilence(2, 2, 480);
    EXPECT_NEAR(instance->smootherFade.gain, 0.0, 1e-12);
    instance.processSilence(2, 2, 16);
    EXPECT_FALSE(instance->smootherFade.running);
    EXPECT_FALSE(instance->smootherRan.load());
    // Switched on again: faded in from silence.
    instance.setParam(kSmootherActive, 1);
    instance.processSilence(2, 2, 240);
    EXPECT_NEAR(instance->smootherFade.gain, 0.25, 1e-12);
}

// Switching the Limiter off crossfades, sample by sample, from its limited output to the input delayed by
// the lookahead; until then the output is the limited one alone.
TEST(ProcessBlock, TheLimiterFadesFromItsOutputToTheDelayedInput) {
    ovtest::Instance limited, switched, delayed;
    for (ovtest::Instance* instance : {&limited, &switched, &delayed}) {
        instance->setParam(kSmootherActive, 0);
        instance->setParam(kWidthActive, 0);
        instance->setParam(kLimiterLookahead, 1);
        instance->setParam(kLimiterThreshold, -12);
        instance->setParam(kLimiterActive, instance == &delayed ? 0 : 1);
        instance->setup(48000);
    }
    constexpr int kBlock = 512;
    double gain = 1.0;
    for (int b = 0; b < 8; ++b) {
        if (b == 4) switched.setParam(kLimiterActive, 0);
        const ovtest::Channels in = tone(2, kBlock, 0.9, kBlock * b);
        const ovtest::Channels wet = limited.processed(in), dry = delayed.processed(in);
        const ovtest::Channels out = switched.processed(in);
        if (b == 3) {
            ASSERT_NE(wet, dry) << "the Limiter must be limiting";
        }
        for (int i = 0; i < kBlock; ++i) {
            if (b >= 4) gain = gain - switched->limiterFade.step > 0.0 ? gain - switched->limiterFade.step : 0.0;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(out[c][i], crossfade(dry[c][i], wet[c][i], gain))
                    << "block " << b << ", sample " << i << ", channel " << c;
        }
    }
    EXPECT_EQ(gain, 0.0);
}

TEST(ProcessBlock, ChannelLayouts) {
    {  // Mono in, stereo out: both outputs carry the same signal, the Width stage sees mono.
        Instance instance;
        instance.setup(48000);
        const Channels out = run(instance, 1, 2, 2048, 512);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_GT(peak(out), 0.0);
        EXPECT_EQ(instance->decidedWidthMode.load(), 2);
        EXPECT_EQ(instance->outputChannels.load(), 2);
    }
    {  // Mono to mono.
        Instance instance;
        instance.setup(48000);
        run(instance, 1, 1, 1024, 333);
        EXPECT_EQ(instance->outputChannels.load(), 1);
    }
    {  // No input buffers: silence, and the Smoother stage has nothing to work on.
        Instance instance;
        instance.setup(48000);
        Channels out(2, std::vector<double>(512, 0.7));
        instance.process({}, out);
        EXPECT_EQ(peak(out), 0.0);
        EXPECT_FALSE(instance->smootherRan.load());
    }
}

// A host that turns a mono input into a stereo one between blocks: the output goes on as that of an instance
// that had the mono signal on both inputs before, on both channels, from the first stereo sample.
TEST(ProcessBlock, TheSmootherGoesOnCleanlyWhenTheInputTurnsFromMonoToStereo) {
    Instance switched, twin;
    for (Instance* instance : {&switched, &twin}) {
        instance->setup(48000);
        instance->setParam(kWidthActive, 0);
        instance->setParam(kLimiterActive, 0);
        instance->setParam(kSmootherDepth, 100);
        for (int k = 0; k < kNodeCount; ++k) instance->setParam(nodeThreshold(k), 0);
    }
    constexpr int kBlock = 512;
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const bool stereo = b >= 4;
        Channels in = tone(2, kBlock, 0.5, kBlock * b);
        if (stereo)
            for (double& v : in[1]) v *= -0.5;
        else
            in[1] = in[0];
        Channels out(2, std::vector<double>(kBlock)), expected = out;
        switched.process(stereo ? in : Channels{in[0]}, out);
        twin.process(in, expected);
        EXPECT_EQ(out, expected);
        if (b == 3) {
            ASSERT_FALSE(switched->smoother->kernelIsIdentity) << "the Smoother must be at work at the switch";
        }
    }
}

TEST(ProcessBlock, DeltaListeningPlaysWhatTheSmootherRemoves) {
    Instance instance;
    instance.setup(48000);
    // With depth 0 the Smoother removes nothing, so the delta signal is silence once the fade ends.
    instance.setParam(kWidthActive, 0);
    instance.setParam(kLimiterActive, 0);
    instance->deltaListen.store(true);
    instance.processSilence(2, 2, 480);
    EXPECT_NEAR(instance->deltaFade.gain, 0.5, 1e-12);
    Channels out;
    instance.process(tone(2, 4096, 0.5, 480), out);
    EXPECT_EQ(instance->deltaFade.gain, 1.0);
    EXPECT_LT(peak(out, 1024), 1e-6);
    // Unlatched, the tone comes back.
    instance->deltaListen.store(false);
    out.clear();
    instance.process(tone(2, 4096, 0.5), out);
    EXPECT_EQ(instance->deltaFade.gain, 0.0);
    EXPECT_GT(peak(out, 1024), 0.49);
    // Delta follows the latch only while the Smoother is on.
    instance->deltaListen.store(true);
    instance.setParam(kSmootherActive, 0);
    instance.processSilence(2, 2, 2048);
    EXPECT_FALSE(instance->deltaFade.on);
    EXPECT_EQ(instance->deltaFade.gain, 0.0);
}

TEST(ProcessBlock, EnginesResetAfterAGapInRealTimeButNotOffline) {
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "real time");
        Instance instance;
        instance.offline = offline;
        instance.setParam(kLimiterLookahead, 1);
        instance.setup(48000, offline);
        for (int i = 0; i < 8; ++i) instance.processed(tone(2, 512, 0.5, 512 * i));
        instance->lastBlockTime -= 250'000'000;  // the previous block was 250 ms ago
        Channels out;
        instance.process(tone(2, 512, 0.5, 4096), out);
        // A restarted Limiter with a lookahead is silent for the lookahead length.
        if (offline)
            EXPECT_GT(peak(out, 0, 72), 0.1);
        else
            EXPECT_EQ(peak(out, 0, 72), 0.0);
    }
}

TEST(ProcessBlock, TheFirstBlockAfterAHostBypassStartsFromClearedEngines) {
    Instance instance;
    instance.setParam(kLimiterLookahead, 1);
    instance.setup(48000);
    for (int i = 0; i < 4; ++i) instance.processed(tone(2, 512, 0.5, 512 * i));
    instance.setHostBypass(true);
    instance->OnIdle();
    EXPECT_TRUE(instance->resetRequested.load());
    instance.processed(tone(2, 512, 0.5));  // passed through by the host bypass
    EXPECT_TRUE(instance->resetRequested.load());
    instance.setHostBypass(false);
    Channels out;
    instance.process(tone(2, 512, 0.5), out);
    EXPECT_FALSE(instance->resetRequested.load());
    EXPECT_EQ(peak(out, 0, 72), 0.0);
}

TEST(ProcessBlock, MetersRaiseTheirPeaks) {
    {  // Editor closed: only the host's values move.
        Instance instance;
        instance.setup(48000);
        instance.setParam(kLimiterThreshold, -12);
        for (int i = 0; i < 8; ++i) instance.processed(tone(2, 512, 0.9, 512 * i));
        EXPECT_GT(instance->blockReduction.load(), 1.0f);
        EXPECT_GE(instance->hostReductionPeak.load(), instance->blockReduction.load());
        EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
        EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);
    }
    {  // Editor open, Limiter off: the output peak is measured here, ignoring samples that are not a number.
        Instance instance;
        instance.setup(48000);
        instance.setParam(kSmootherActive, 0);
        instance.setParam(kWidthActive, 0);
        instance.setParam(kLimiterActive, 0);
        instance.processSilence(2, 2, 2048);
        instance->uiOpen.store(true);
        Channels in = ramp(2, 256);
        in[0][10] = std::numeric_limits<double>::quiet_NaN();
        in[1][20] = 0.375;
        Channels out;
        instance.process(in, out);
        EXPECT_EQ(instance->uiOutputPeak.load(), 0.375f);
        EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
        EXPECT_EQ(instance->blockReduction.load(), 0.0f);
    }
}

TEST(ProcessBlock, AnEmptyBlockTouchesNoSampleAndGivesTheMetersZero) {
    Instance instance;
    instance.setup(48000);
    instance.setParam(kLimiterThreshold, -12);
    instance->uiOpen.store(true);
    Channels out;
    instance.process(tone(2, 512, 0.9), out);
    ASSERT_GT(instance->blockReduction.load(), 1.0f);
    // The readers take the peaks, as the idle tick and the host's query do.
    instance->hostReductionPeak.exchange(0.0f);
    instance->uiReductionPeak.exchange(0.0f);
    instance->uiOutputPeak.exchange(0.0f);

    std::vector<double> left(64, 0.25), right(64, -0.5);
    double* io[2] = {left.data(), right.data()};
    for (const int frames : {0, -1}) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        instance->ProcessBlock(io, io, frames);
        EXPECT_EQ(left, std::vector<double>(64, 0.25));
        EXPECT_EQ(right, std::vector<double>(64, -0.5));
        EXPECT_EQ(instance->blockReduction.load(), 0.0f);
        EXPECT_EQ(instance->hostReductionPeak.load(), 0.0f);
        EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
        EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);
    }
    // The same through the host's process call.
    instance.process(tone(2, 512, 0.9), out);
    ASSERT_GT(instance->blockReduction.load(), 1.0f);
    instance.processSilence(2, 2, 0);
    EXPECT_EQ(instance->blockReduction.load(), 0.0f);
}

TEST(ProcessBlock, AllocatesNothing) {
    Instance instance;
    instance.setParam(kLimiterTruePeak, 1);
    instance.setup(48000);
    instance->uiOpen.store(true);
    const Channels in = tone(2, 1024, 0.9);
    Channels out(2, std::vector<double>(1024));
    double* inPtrs[2] = {const_cast<double*>(in[0].data()), const_cast<double*>(in[1].data())};
    double* outPtrs[2] = {out[0].data(), out[1].data()};
    instance.process(in, out);  // the framework's per-block state is set up by a first call
    allocations.store(0);
    countAllocations = true;
    for (int i = 0; i < 20; ++i) instance->ProcessBlock(inPtrs, outPtrs, 1024);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace ovtest
