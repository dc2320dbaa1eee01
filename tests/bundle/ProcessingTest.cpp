// The built bundle processing audio in our host: layouts, rates, sample sizes, host bypass,
// latency reports from the idle tick and the gain-reduction query.
#include "tests/bundle/BundleHost.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace ovtest {
namespace {

using BundleProcessing = BundleTest;

// Id of the host's bypass parameter, distinct from the plug-in's own Bypass at id 0.
constexpr Steinberg::Vst::ParamID kHostBypass = 65536;
constexpr Steinberg::Vst::ParamID kBypass = 0;
constexpr Steinberg::Vst::ParamID kLookahead = 43;
// 10^(-0.3/20) is about 0.9661. The 1e-6 margin lets a sample that rounds just above it in single
// precision pass.
const double kDefaultCeiling = std::pow(10.0, -0.3 / 20.0) + 1e-6;  // -0.3 dB, with float rounding

// Gives false at the first NaN or infinity in any channel. Empty channels count as finite.
bool allFinite(const Channels& channels) {
    for (const auto& c : channels)
        for (double v : c)
            if (!std::isfinite(v)) return false;
    return true;
}

// The host rates the tests sweep, each with the lookahead of 1.5 ms in samples.
struct Rate {
    double rate;
    int lookahead;
};
// Each lookahead is the rate times 0.0015, truncated. 44100 gives 66.15, so 66, and 48000 gives
// 72.
constexpr Rate kRates[] = {{44100.0, 66}, {48000.0, 72}, {96000.0, 144}, {192000.0, 288}};

// For each rate, block size and layout, the same hot signal is rendered once in 32 and once in 64
// bits. Both renders are checked on their own, then compared with each other.
TEST(BundleRender, EveryLayoutAtEveryRateInBothSampleSizes) {
    for (const auto& [rate, lookahead] : kRates)
        for (int block : {1, 333, 4096})
            for (Layout layout : {Layout::MonoToMono, Layout::MonoToStereo, Layout::StereoToStereo}) {
                // A signal 6 dB over full scale: the limiter clamps its output to the ceiling.
                const Channels input = testSignal(rate, 0.25, inputChannels(layout), 6.0);
                // Index 0 holds the 32-bit render and index 1 the 64-bit one. Both are filled by
                // the inner loop and compared after it.
                Channels outputs[2];
                for (bool doublePrecision : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << rate << " Hz, block " << block << ", " << layoutName(layout)
                                                      << ", " << (doublePrecision ? 64 : 32) << "-bit");
                    // A fresh instance each time, so that both sample sizes start from prepared engines.
                    std::string error;
                    auto host = openPlugin(error);
                    ASSERT_TRUE(host) << error;
                    RenderOptions options;
                    options.config = {rate, block, doublePrecision, layout, false};
                    RenderReport report;
                    auto& output = outputs[doublePrecision ? 1 : 0];
                    ASSERT_TRUE(renderBuffers(*host->instance, host->runLoop, input, output, options, report, error))
                        << error;
                    ASSERT_EQ(static_cast<int>(output.size()), outputChannels(layout));
                    EXPECT_TRUE(allFinite(output));
                    // Peaks are measured from 50 ms in, for example from sample 2400 at 48 kHz.
                    // The first samples are not held to the ceiling.
                    const auto settled = static_cast<std::size_t>(0.05 * rate);
                    for (const auto& c : output) {
                        EXPECT_LE(peakOf(c, settled), kDefaultCeiling);
                        // A peak above 0.5 shows the limiter brought the signal down to the
                        // ceiling rather than muting it.
                        EXPECT_GT(peakOf(c, settled), 0.5);
                    }
                    if (layout == Layout::MonoToStereo) {
                        // Mono to stereo must give two identical output channels, sample for
                        // sample.
                        EXPECT_EQ(output[0], output[1]);
                    }
                    EXPECT_TRUE(report.gainReductionOffered);
                    // An input 6 dB over full scale needs more than 3 dB of reduction at some
                    // point in the render.
                    EXPECT_LT(report.peakGainReductionDb, -3.0);
                    EXPECT_EQ(report.latency, 0u);  // lookahead and true peak are off by default
                }
                // The two sample sizes differ only by the input's rounding to single precision.
                for (std::size_t c = 0; c < outputs[0].size(); ++c) {
                    double diff = 0.0;
                    for (std::size_t i = 0; i < outputs[0][c].size(); ++i)
                        diff = std::max(diff, std::abs(outputs[0][c][i] - outputs[1][c][i]));
                    // 1e-3 bounds how far single-precision input rounding may move any output
                    // sample.
                    EXPECT_LT(diff, 1e-3)
                        << rate << " Hz, block " << block << ", " << layoutName(layout) << " channel " << c;
                }
            }
}

// The output buffers are prefilled with 1.0, and eight blocks are run with no input buffers at
// all.
TEST_F(BundleProcessing, NoInputBuffersGiveSilence) {
    auto& instance = this->instance();
    setup({48000.0, 256, false, Layout::MonoToStereo, false});
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* outputs[] = {left.data(), right.data()};
    for (int block = 0; block < 8; ++block) ASSERT_EQ(instance.process(nullptr, outputs, 256), Steinberg::kResultOk);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
    EXPECT_EQ(*std::min_element(right.begin(), right.end()), 0.0f);
}

TEST_F(BundleProcessing, RefusesLayoutsOutsideItsChannelIo) {
    using namespace Steinberg::Vst::SpeakerArr;
    struct Case {
        Steinberg::Vst::SpeakerArrangement in, out;
        Steinberg::tresult result;
    };
    // The plug-in accepts mono to mono, mono to stereo and stereo to stereo. It refuses a downmix
    // to mono and any 3.0 arrangement.
    const Case cases[] = {{kMono, kMono, Steinberg::kResultTrue},
                          {kMono, kStereo, Steinberg::kResultTrue},
                          {kStereo, kStereo, Steinberg::kResultTrue},
                          {kStereo, kMono, Steinberg::kResultFalse},
                          {k30Cine, k30Cine, Steinberg::kResultFalse}};
    for (auto c : cases)
        EXPECT_EQ(host->instance->processor()->setBusArrangements(&c.in, 1, &c.out, 1), c.result)
            << c.in << " -> " << c.out;
}

// Host bypass is switched on 0.1 s in, with lookahead on. From then the output must equal the
// input shifted by exactly the reported latency.
TEST(BundleHostBypass, PassesTheInputDelayedByTheReportedLatency) {
    for (const auto& [rate, lookahead] : kRates)
        for (bool doublePrecision : {false, true})
            for (int block : {1, 256, 4096}) {
                SCOPED_TRACE(::testing::Message()
                             << rate << " Hz, " << (doublePrecision ? 64 : 32) << "-bit, block " << block);
                std::string error;
                auto host = openPlugin(error);
                ASSERT_TRUE(host) << error;
                // At 48 kHz this gives 14400 frames in all, with bypass starting at frame 4800.
                const auto total = static_cast<std::size_t>(0.3 * rate);
                const auto bypassFrom = static_cast<std::int64_t>(0.1 * rate);
                const Channels input = noise(2, total, 0.5, 7);
                RenderOptions options;
                options.config = {rate, block, doublePrecision, Layout::StereoToStereo, false};
                // Lookahead at 1.0 makes the latency nonzero, so the test covers a real delay. The
                // automation turns host bypass on at frame bypassFrom.
                options.settings = {{kLookahead, 1.0}};
                options.automation = {{kHostBypass, bypassFrom, 1.0}};
                Channels output;
                RenderReport report;
                ASSERT_TRUE(renderBuffers(*host->instance, host->runLoop, input, output, options, report, error))
                    << error;
                const int latency = lookahead;
                EXPECT_EQ(report.latency, static_cast<Steinberg::uint32>(latency));
                EXPECT_GE(report.latencyReports, 1);
                for (std::size_t c = 0; c < 2; ++c) {
                    std::size_t mismatches = 0;
                    for (auto i = static_cast<std::size_t>(bypassFrom); i < total; ++i) {
                        // i - latency stays in range because bypassFrom is always far above the
                        // latency: 4410 against 66 at 44.1 kHz.
                        const double in = input[c][i - static_cast<std::size_t>(latency)];
                        // In 32 bits the input reaches the plug-in as float, so the expected value
                        // is the input rounded to float. Equality is exact, not within a
                        // tolerance.
                        const double expected = doublePrecision ? in : static_cast<double>(static_cast<float>(in));
                        mismatches += output[c][i] != expected ? 1 : 0;
                    }
                    EXPECT_EQ(mismatches, 0u) << "channel " << c;
                }
            }
}

// Feeds the given number of blocks of 128 zero samples into separate output buffers.
void processSilence(Instance& instance, int blocks) {
    std::vector<float> l(128), r(128), outL(128), outR(128);
    const float* in[] = {l.data(), r.data()};
    float* out[] = {outL.data(), outR.data()};
    for (int b = 0; b < blocks; ++b) ASSERT_EQ(instance.process(in, out, 128), Steinberg::kResultOk);
}

// Latency changes must be reported through a restart only from the idle timer, never while a block
// is processed.
TEST_F(BundleProcessing, IdleTickReportsLatencyChangesThroughRestart) {
    auto& instance = this->instance();
    auto& restarts = instance.componentHandler().restarts;
    // The plug-in registers an idle timer with the host's run loop, and the first one fires every
    // 20 ms.
    EXPECT_GE(host->runLoop.timerCount(), 1u);
    EXPECT_EQ(host->runLoop.firstTimerInterval(), 20u);
    setup({48000.0, 128, false, Layout::StereoToStereo, false});
    // One tick after set-up shows a latency of 0. The restarts are then cleared, so each step
    // counts only its own.
    host->runLoop.fireTimers();
    EXPECT_EQ(instance.latency(), 0u);
    restarts.clear();

    struct Step {
        double lookahead;
        Steinberg::uint32 latency;
    };
    // Lookahead on, off and on again gives 72, 0 and 72 samples at 48 kHz. Each change needs
    // exactly one report.
    for (const auto step : {Step{1.0, 72}, Step{0.0, 0}, Step{1.0, 72}}) {
        const int reportsBefore = instance.latencyReports();
        instance.queueChange(kLookahead, step.lookahead);
        processSilence(instance, 2);
        EXPECT_TRUE(restarts.empty()) << "a restart from the audio thread";
        host->runLoop.fireTimers();
        ASSERT_EQ(restarts.size(), 1u);
        EXPECT_NE(restarts[0] & Steinberg::Vst::kLatencyChanged, 0);
        EXPECT_EQ(instance.latency(), step.latency);
        EXPECT_EQ(instance.latencyReports(), reportsBefore + 1);
        // The host restarts processing; the next ticks report nothing new.
        EXPECT_TRUE(instance.applyPendingRestart());
        // After the restart is applied, two more blocks and two ticks must add no report, so each
        // change is told once.
        processSilence(instance, 2);
        host->runLoop.fireTimers();
        host->runLoop.fireTimers();
        EXPECT_EQ(instance.latencyReports(), reportsBefore + 1);
        EXPECT_EQ(instance.latency(), step.latency);
        restarts.clear();
    }
}

/// A host that offers no run loop (some hosts give one only through an open editor's frame):
/// the latency the host reads at every report the plug-in makes.
class BundleProcessingWithoutRunLoop : public BundleTest {
protected:
    // offerRunLoop must be set before BundleTest::SetUp, because openPlugin reads it there.
    void SetUp() override {
        offerRunLoop = false;
        BundleTest::SetUp();
        recordReports(instance());
    }

    // The instance goes first: its tear-down may still report into `reports`.
    void TearDown() override { host.reset(); }

    // The wrapper records the processor's latency at the moment of each latency restart, as a host
    // would read it back. It then calls the previous handler, so the host's own handling still
    // runs.
    void recordReports(Instance& target) {
        auto forward = target.componentHandler().onRestart;
        target.componentHandler().onRestart = [this, &target, forward](Steinberg::int32 flags) {
            if ((flags & Steinberg::Vst::kLatencyChanged) != 0)
                reports.push_back(target.processor()->getLatencySamples());
            forward(flags);
        };
    }

    /// Runs `call` and gives the latencies the host was told during it.
    template <class Call>
    std::vector<Steinberg::uint32> reportedDuring(Call call) {
        // The vector is cleared first, so the result holds only what this call reported.
        reports.clear();
        call();
        return reports;
    }

    std::vector<Steinberg::uint32> reports;
};

using Reports = std::vector<Steinberg::uint32>;
constexpr Steinberg::Vst::ParamID kTruePeak = 42;

// Latency is 72 when either lookahead or true peak is on. A report must come only when that number
// changes. Turning true peak on while lookahead is off reports 72, but turning lookahead on while
// true peak is on reports nothing.
TEST_F(BundleProcessingWithoutRunLoop, EachHostEditIsReportedInTheCallThatMadeIt) {
    auto& instance = this->instance();
    EXPECT_EQ(host->runLoop.timerCount(), 0u);
    setup({48000.0, 128, false, Layout::StereoToStereo, false});
    struct Step {
        Steinberg::Vst::ParamID id;
        double value;
        Reports reported;
    };
    // One call after the other, far quicker than the idle interval.
    const Step steps[] = {
        {kLookahead, 1.0, {72}}, {kLookahead, 0.0, {0}}, {kTruePeak, 1.0, {72}}, {kLookahead, 1.0, {}},
        {kTruePeak, 0.0, {}},    {kLookahead, 0.0, {0}}, {2, 0.3, {}},           {kLookahead, 1.0, {72}},
    };
    for (const Step& step : steps) {
        Steinberg::tresult result = Steinberg::kResultFalse;
        const Reports reported = reportedDuring([&] { result = instance.setNormalized(step.id, step.value); });
        EXPECT_EQ(result, Steinberg::kResultOk);
        EXPECT_EQ(reported, step.reported) << "parameter " << step.id << " to " << step.value;
        // After each call the processor's latency equals the last report, or stays where it was
        // when nothing was reported.
        EXPECT_EQ(instance.processor()->getLatencySamples(),
                  step.reported.empty() ? instance.latency() : step.reported[0]);
    }
}

// A lookahead change that arrives through processing must be reported during whichever main-thread
// call comes next, each entry tried in turn.
TEST_F(BundleProcessingWithoutRunLoop, AutomatedChangesAreReportedByTheNextMainThreadCall) {
    auto& instance = this->instance();
    const ProcessConfig config{48000.0, 128, false, Layout::StereoToStereo, false};
    setup(config);
    Steinberg::Vst::SpeakerArrangement stereo = Steinberg::Vst::SpeakerArr::kStereo;
    Steinberg::Vst::ProcessSetup processSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 128, 48000.0};
    struct Entry {
        const char* name;
        std::function<void()> call;
    };
    const Entry entries[] = {
        {"setProcessing(false)", [&] { instance.processor()->setProcessing(false); }},
        {"setActive(false)", [&] { instance.component()->setActive(false); }},
        {"setBusArrangements", [&] { instance.processor()->setBusArrangements(&stereo, 1, &stereo, 1); }},
        {"setupProcessing", [&] { instance.processor()->setupProcessing(processSetup); }},
        {"setActive(true)", [&] { instance.component()->setActive(true); }},
        {"setProcessing(true)", [&] { instance.processor()->setProcessing(true); }},
    };
    double lookahead = 0.0;
    for (const Entry& entry : entries) {
        // Set-up runs again before each entry, because the previous entry may have left processing
        // or the component off.
        setup(config);
        // The lookahead alternates 1, 0, 1 and so on, so each entry meets a real change: 72 for
        // the first, 0 for the second.
        lookahead = 1.0 - lookahead;
        instance.queueChange(kLookahead, lookahead);
        processSilence(instance, 1);
        const Reports reported = reportedDuring(entry.call);
        ASSERT_FALSE(reported.empty()) << entry.name;
        // Only the last report is checked, since a call may report more than once.
        EXPECT_EQ(reported.back(), lookahead > 0.5 ? 72u : 0u) << entry.name;
    }
}

TEST_F(BundleProcessingWithoutRunLoop, NothingIsReportedFromTheAudioThread) {
    auto& instance = this->instance();
    setup({48000.0, 128, false, Layout::StereoToStereo, false});
    instance.queueChange(kLookahead, 1.0);
    processSilence(instance, 1);
    // Some hosts stop processing from their audio thread.
    const Reports fromAudio = reportedDuring([&] {
        // setProcessing(false) from another thread must report nothing. The next main-thread edit,
        // of an unrelated parameter, then reports the pending 72.
        std::thread audio([&] { instance.processor()->setProcessing(false); });
        audio.join();
    });
    EXPECT_TRUE(fromAudio.empty());
    EXPECT_EQ(reportedDuring([&] { instance.setNormalized(2, 0.3); }), Reports{72});
}

TEST_F(BundleProcessingWithoutRunLoop, RestoredSessionReportsItsLatencyBeforeProcessingStarts) {
    auto& source = this->instance();
    source.setNormalized(kLookahead, 1.0);
    const auto saved = source.saveState();
    ASSERT_TRUE(saved.has_value());

    auto restoredHost = openPlugin(error, false);
    ASSERT_TRUE(restoredHost) << error;
    Instance& restored = *restoredHost->instance;
    recordReports(restored);
    Steinberg::tresult loaded = Steinberg::kResultFalse;
    EXPECT_EQ(reportedDuring([&] { loaded = restored.loadState(*saved); }), Reports{72});
    EXPECT_EQ(loaded, Steinberg::kResultOk);
    // Set up at another rate: the new lookahead is told before the first block.
    bool setUp = false;
    const Reports atSetup = reportedDuring([&] {
        setUp = restored.setup({44100.0, 128, false, Layout::StereoToStereo, false}, error);
    });
    ASSERT_TRUE(setUp) << error;
    ASSERT_FALSE(atSetup.empty());
    // 44100 times 0.0015 is 66.15, which truncates to 66.
    EXPECT_EQ(atSetup.back(), 66u);
    EXPECT_EQ(restored.processor()->getLatencySamples(), 66u);
}

TEST_F(BundleProcessing, GainReductionQuery) {
    auto& instance = this->instance();
    setup({48000.0, 512, true, Layout::StereoToStereo, false});
    // Twenty blocks of 512 frames at 48 kHz, 10240 frames in all, of a signal 9 dB over full
    // scale.
    const Channels hot = testSignal(48000.0, 512.0 * 20 / 48000.0, 2, 9.0);
    std::vector<double> outL(512), outR(512);
    double* out[] = {outL.data(), outR.data()};
    const auto processHot = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            // Block b reads frames 512b to 512b + 511 of each channel.
            const double* in[] = {hot[0].data() + 512 * b, hot[1].data() + 512 * b};
            ASSERT_EQ(instance.process(in, out, 512), Steinberg::kResultOk);
        }
    };
    processHot(20);
    const auto peak = instance.gainReductionDb();
    ASSERT_TRUE(peak.has_value());
    EXPECT_LT(*peak, -3.0);
    // Without processing in between: the latest block's reduction, then the same again.
    const auto latest = instance.gainReductionDb();
    // The latest block's reduction is never deeper than the peak, which is the most negative value
    // seen.
    EXPECT_GE(*latest, *peak);
    EXPECT_LE(*latest, 0.0);
    EXPECT_EQ(instance.gainReductionDb(), latest);

    struct Case {
        Steinberg::Vst::ParamID id;
        const char* name;
    };
    // Host bypass and the plug-in's Bypass must each make the next query read 0 dB. Each is
    // switched off again and one more block is run, so the next case starts from active limiting.
    for (const auto c : {Case{kHostBypass, "host bypass"}, Case{kBypass, "Bypass"}}) {
        instance.queueChange(c.id, 1.0);
        processHot(1);
        EXPECT_EQ(instance.gainReductionDb(), 0.0) << c.name;
        instance.queueChange(c.id, 0.0);
        processHot(1);
    }
}

}  // namespace
}  // namespace ovtest
