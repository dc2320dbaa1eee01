/*
 * Checks the Limiter through its settings, prepare and run calls: lengths derived from the rate
 * and mode, sanitised levels, the ceiling held on and between samples, reported latency against
 * measured delay, drive, non-finite and huge input, fades on reconfiguration and restart, the
 * ceiling glide, counter wrap-around, channel counts and chunk-size independence. Every limiter is
 * built as prepared() builds it, settings before prepare, and Stereo feeds it in place in chunks.
 * Test signals and reference measures come from LimiterSignals.h.
 */
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dsp/LimiterSignals.h"

namespace ovtest {

namespace {

using fernhollow::dsp::Limiter;

// Only these four fields are set; every other field keeps its Settings default.
Limiter::Settings makeSettings(float threshold, float ceiling, bool lookahead, bool truePeak) {
    Limiter::Settings s;
    s.threshold = threshold;
    s.ceiling = ceiling;
    s.lookahead = lookahead;
    s.truePeak = truePeak;
    return s;
}

/// A limiter prepared the way the plug-in does it: settings first, then prepare.
Limiter prepared(double rate, const Limiter::Settings& s) {
    Limiter limiter;
    // The tests below expect the lengths read after prepare to reflect these settings' modes, so
    // settings come first.
    limiter.setSettings(s);
    limiter.prepare(rate);
    return limiter;
}

/// Two channels processed through run() in chunks; channel 1 is channel 0 scaled by `rightScale`.
struct Stereo {
    std::vector<double> left, right, dryLeft, dryRight;

    // The dry buffers are zeroed and full length, so a run with withDry fills them chunk by chunk
    // in step with the wet output.
    explicit Stereo(const std::vector<double>& mono, double rightScale = 1.0)
        : left(mono), right(mono), dryLeft(mono.size()), dryRight(mono.size()) {
        for (double& v : right) v *= rightScale;
    }

    template <bool Engaged>
    void run(Limiter& limiter, int chunk, bool withDry = false) {
        // The final chunk is shorter when the length is not a multiple of chunk.
        for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(chunk)) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), left.size() - at));
            double* io[2] = {left.data() + at, right.data() + at};
            double* dry[2] = {dryLeft.data() + at, dryRight.data() + at};
            // Input and output pointers are the same arrays: processing is in place.
            limiter.run<Engaged>(io, io, 2, n, withDry ? dry : nullptr);
        }
    }
};

// Requires at < frames; every other sample is zero.
std::vector<double> impulseAt(std::size_t frames, std::size_t at, double height) {
    std::vector<double> x(frames, 0.0);
    x[at] = height;
    return x;
}

// Starting at begin lets callers skip the warm-up, whose output is the delay line's initial
// content.
double peakFrom(const std::vector<double>& x, std::size_t begin) {
    double peak = 0.0;
    for (std::size_t i = begin; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// At 44.1 to 192 kHz the lookahead is 1.5 ms rounded down: 44100 × 0.0015 = 66.15 gives 66, 48 kHz
// gives 72. The 768 kHz and 8 kHz rates leave that rule, at 960 and 40 samples. Zero, negative,
// NaN and infinite rates all give the 72 of 48 kHz and leave sampleRate finite and positive.
TEST(LimiterPreparation, LookaheadAndDetectorLengths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        int lookahead;
    };
    for (const Case& c :
         {Case{44100.0, 66}, Case{48000.0, 72}, Case{96000.0, 144}, Case{192000.0, 288}, Case{768000.0, 960},
          Case{8000.0, 40}, Case{0.0, 72}, Case{-44100.0, 72}, Case{nan, 72}, Case{inf, 72}}) {
        Limiter limiter;
        limiter.prepare(c.rate);
        EXPECT_EQ(limiter.lookaheadSamples, c.lookahead) << "rate " << c.rate;
        EXPECT_TRUE(std::isfinite(limiter.sampleRate) && limiter.sampleRate > 0.0) << "rate " << c.rate;
    }

    // At 48 kHz with true peak: hold 144 samples (3 ms), fast hold 96 (2 ms), delay 72, and an
    // average of 12 samples whose length reads one more, 13.
    Limiter truePeak = prepared(48000.0, makeSettings(0.0f, -0.3f, false, true));
    EXPECT_EQ(truePeak.averageSamples(), 12);
    EXPECT_EQ(truePeak.holdLength(), 144);
    EXPECT_EQ(truePeak.fastHoldLength(), 96);
    EXPECT_EQ(truePeak.activeLength(), 72);
    EXPECT_EQ(truePeak.truePeakDelay(), 28);
    EXPECT_EQ(truePeak.windowLength(), 45);
    EXPECT_EQ(truePeak.averageLength(), 13);

    Limiter lookahead = prepared(48000.0, makeSettings(0.0f, -0.3f, true, false));
    EXPECT_EQ(lookahead.windowLength(), 13);
    EXPECT_EQ(lookahead.averageLength(), 13);

    // With neither lookahead nor true peak there is no delay and the window and average shrink to
    // one sample.
    Limiter direct = prepared(48000.0, makeSettings(0.0f, -0.3f, false, false));
    EXPECT_EQ(direct.activeLength(), 0);
    EXPECT_EQ(direct.windowLength(), 1);
    EXPECT_EQ(direct.averageLength(), 1);
}

TEST(LimiterSettings, SanitisesThresholdAndCeiling) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float threshold, ceiling, wantThreshold, wantCeiling;
    };
    // Non-finite values fall back to threshold 0 and ceiling -0.3 dB; finite ones are clamped to
    // [-30, 0] dB, as -40 becomes -30, 5 becomes 0 and -31 becomes -30.
    for (const Case& c : {Case{nan, nan, 0.0f, -0.3f}, Case{inf, -inf, 0.0f, -0.3f}, Case{-40.0f, 5.0f, -30.0f, 0.0f},
                          Case{3.0f, -31.0f, 0.0f, -30.0f}, Case{-6.0f, -1.0f, -6.0f, -1.0f}}) {
        Limiter limiter;
        limiter.setSettings(makeSettings(c.threshold, c.ceiling, false, false));
        EXPECT_EQ(limiter.settings.threshold, c.wantThreshold) << c.threshold;
        EXPECT_EQ(limiter.settings.ceiling, c.wantCeiling) << c.ceiling;
    }
}

// A rate and a mode.
struct CeilingCase {
    double rate;
    bool lookahead;
    bool truePeak;
};

// gtest uses this overload to print a CeilingCase in failure messages and traces.
void PrintTo(const CeilingCase& c, std::ostream* os) {
    *os << c.rate << " Hz, lookahead " << c.lookahead << ", true peak " << c.truePeak;
}

// Every rate with each of the four modes.
std::vector<CeilingCase> ratesAndModes(std::initializer_list<double> rates) {
    std::vector<CeilingCase> cases;
    for (const double rate : rates)
        for (const bool lookahead : {false, true})
            for (const bool truePeak : {false, true}) cases.push_back({rate, lookahead, truePeak});
    return cases;
}

std::string caseName(const testing::TestParamInfo<CeilingCase>& param) {
    // Yields names such as "48000_Lookahead_TruePeak" or "44100_Direct", made only of characters
    // gtest accepts in test names.
    return std::to_string(static_cast<int>(param.param.rate)) + (param.param.lookahead ? "_Lookahead" : "") +
           (param.param.truePeak ? "_TruePeak" : "") +
           (!param.param.lookahead && !param.param.truePeak ? "_Direct" : "");
}

// The output never exceeds the ceiling once warm, neither in its samples nor, with true peak, between them.
class LimiterCeiling : public testing::TestWithParam<CeilingCase> {};

TEST_P(LimiterCeiling, NoPeakAboveTheCeilingAfterWarmUp) {
    const CeilingCase c = GetParam();
    constexpr float kCeilingDb = -1.0f;
    // A -12 dB threshold under a -1 dB ceiling drives the signal by 11 dB, so the program, scaled
    // to peak at 1.0, is pushed well over the ceiling.
    Limiter limiter = prepared(c.rate, makeSettings(-12.0f, kCeilingDb, c.lookahead, c.truePeak));
    const std::size_t frames = static_cast<std::size_t>(0.4 * c.rate);
    Stereo io(program(frames, c.rate, 7u, 1.0), -0.8);
    // Chunks of 37 samples put block boundaries at odd positions.
    io.run<true>(limiter, 37);

    const std::size_t warm = static_cast<std::size_t>(limiter.activeLength());
    // Computed in float, as the limiter does: -1 dB is about 0.891.
    const double ceiling = static_cast<double>(std::pow(10.0f, kCeilingDb * 0.05f));
    EXPECT_LE(peakFrom(io.left, warm), ceiling);
    EXPECT_LE(peakFrom(io.right, warm), ceiling);
    // Without this lower bound, a limiter that crushed everything would pass.
    EXPECT_GT(peakFrom(io.left, warm), dbToGain(-1.5)) << "the limiter should work near the ceiling";
    if (c.truePeak) {
        // Inter-sample peaks stay under the ceiling up to the estimator's accuracy.
        const double tolerance = dbToGain(0.05);
        // dbToGain(0.05) is about 1.0058, the allowance for the estimator's error against the
        // 96-tap reference.
        EXPECT_LE(oversampledPeak(io.left, warm, frames), ceiling * tolerance);
        EXPECT_LE(oversampledPeak(io.right, warm, frames), ceiling * tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndModes, LimiterCeiling,
                         testing::ValuesIn(ratesAndModes({44100.0, 48000.0, 96000.0, 192000.0})), caseName);

// The reported lookahead is the delay the signal really takes, engaged or not, with a quiet signal exact.
TEST(LimiterLatency, ReportedLookaheadEqualsMeasuredDelay) {
    // Every rate and mode, once engaged and once bypassed; the delay must be the same both ways.
    for (const CeilingCase& c : ratesAndModes({44100.0, 48000.0, 96000.0, 192000.0}))
        for (const bool engaged : {false, true}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(c) << ", engaged " << engaged);
            Limiter limiter = prepared(c.rate, makeSettings(0.0f, 0.0f, c.lookahead, c.truePeak));
            // With 0 dB threshold and ceiling there is no drive, and the 0.5 impulse is under the
            // ceiling, so the output must be the impulse moved exactly by the delay: at 48 kHz
            // with lookahead it appears at 2072.
            const int expected = (c.lookahead || c.truePeak) ? limiter.lookaheadSamples : 0;
            EXPECT_EQ(limiter.activeLength(), expected);

            constexpr std::size_t kAt = 2000;
            const std::vector<double> input = impulseAt(4000, kAt, 0.5);
            Stereo io(input, 0.5);
            if (engaged)
                io.run<true>(limiter, 64, true);
            else
                io.run<false>(limiter, 64, true);
            const std::size_t out = kAt + static_cast<std::size_t>(expected);
            for (std::size_t i = 0; i < input.size(); ++i) {
                ASSERT_EQ(io.left[i], i == out ? 0.5 : 0.0) << "sample " << i;
                ASSERT_EQ(io.right[i], i == out ? 0.25 : 0.0) << "sample " << i;
                // The dry output carries the same delay, so it lines up with the wet signal.
                ASSERT_EQ(io.dryLeft[i], i == out ? 0.5 : 0.0) << "dry sample " << i;
            }
            // The block peak is the larger channel, 0.5 on the left against 0.25 on the right,
            // with no reduction.
            EXPECT_EQ(limiter.meterReduction, 0.0f);
            EXPECT_EQ(limiter.meterPeak, 0.5f);
        }
}

TEST(LimiterDrive, QuietSignalIsRaisedByTheDriveWithoutReduction) {
    // Threshold -6 dB under a 0 dB ceiling gives 6 dB of drive, about 1.995; the 0.1 sine rises to
    // about 0.2, far below the ceiling.
    Limiter limiter = prepared(48000.0, makeSettings(-6.0f, 0.0f, true, false));
    std::vector<double> input(2000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.1 * std::sin(0.05 * static_cast<double>(i));
    Stereo io(input);
    io.run<true>(limiter, 256);
    const float drive = std::pow(10.0f, 6.0f * 0.05f);
    // From sample 72, the delay at 48 kHz, each output must equal the delayed input rounded to
    // float and multiplied by the drive in float, bit for bit.
    for (std::size_t i = 72; i < input.size(); ++i)
        ASSERT_EQ(io.left[i], static_cast<double>(static_cast<float>(input[i - 72]) * drive * 1.0f)) << i;
    EXPECT_NEAR(drive, 1.995, 1e-3);
    EXPECT_EQ(limiter.meterReduction, 0.0f);
}

TEST(LimiterDirect, WithoutLookaheadPeaksAreCaughtAtOnceAndMetered) {
    // No delay: a spike in a quiet signal is reduced on the very sample it arrives.
    Limiter limiter = prepared(48000.0, makeSettings(-6.0f, -6.0f, false, false));
    std::vector<double> input(1000, 0.01);
    input[500] = 1.0;
    Stereo io(input);
    io.run<true>(limiter, 100);
    const double ceiling = static_cast<double>(std::pow(10.0f, -6.0f * 0.05f));
    EXPECT_LE(peakFrom(io.left, 0), ceiling);
    EXPECT_NEAR(io.left[500], ceiling, 1e-3);
    // The sample before the spike passes untouched (rounded to float), showing the reduction
    // starts no earlier than the spike.
    EXPECT_EQ(io.left[499], static_cast<double>(0.01f));
    // A 1.0 spike held to a -6 dB ceiling needs 6 dB of reduction.
    EXPECT_NEAR(limiter.meterReduction, 6.0, 0.01);
}

TEST(LimiterNaN, NonFiniteInputNeverReachesTheOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (bool engaged : {true, false}) {
        SCOPED_TRACE(engaged ? "engaged" : "not engaged");
        Limiter limiter = prepared(48000.0, makeSettings(-6.0f, -0.3f, true, true));
        std::vector<double> input = program(6000, 48000.0, 3u, 0.8);
        input[1000] = nan;
        input[1001] = inf;
        input[3000] = -inf;
        // 1e300 overflows a float, so it stresses the same path as the infinities.
        input[4000] = 1e300;  // finite, but not as a float
        Stereo io(input);
        io.right[2000] = nan;
        if (engaged)
            io.run<true>(limiter, 37);
        else
            io.run<false>(limiter, 37);
        for (std::size_t i = 0; i < input.size(); ++i) {
            ASSERT_TRUE(std::isfinite(io.left[i]) && std::isfinite(io.right[i])) << "sample " << i;
            // The output stays finite in both forms, and the left channel stays within 1.0.
            ASSERT_LE(std::fabs(io.left[i]), 1.0) << "sample " << i;
        }
        // Bypassed, each bad sample comes out as 0 after the 72-sample delay: 1000 and 1001 at
        // 1072 and 1073, the right channel's 2000 at 2072, and 4000 at 4072.
        if (!engaged) {
            EXPECT_EQ(io.left[1072], 0.0);
            EXPECT_EQ(io.left[1073], 0.0);
            EXPECT_EQ(io.right[2072], 0.0);
            EXPECT_EQ(io.left[4072], 0.0);
        }
        EXPECT_TRUE(std::isfinite(limiter.meterReduction));
        EXPECT_TRUE(std::isfinite(limiter.meterPeak));
    }
}

// Switching true peak on while engaged: fade out within 2.5 ms, silence for the lookahead, fade in over 2.5 ms.
TEST(LimiterReconfiguration, SwitchingTruePeakFadesOutWaitsAndFadesIn) {
    // Starts in direct mode; the constant 0.25 is under the 0 dB ceiling and passes unchanged.
    Limiter limiter = prepared(48000.0, makeSettings(0.0f, 0.0f, false, false));
    const std::vector<double> input(2000, 0.25);
    Stereo io(input);
    const auto runFrom = [&](std::size_t begin, std::size_t end) {
        double* ch[2] = {io.left.data() + begin, io.right.data() + begin};
        limiter.run<true>(ch, ch, 2, static_cast<int>(end - begin), nullptr);
    };
    runFrom(0, 100);
    EXPECT_EQ(io.left[99], 0.25);

    // The switch is only pending here; it completes during the following run, after which the new
    // 72-sample delay and true-peak mode are active.
    limiter.setSettings(makeSettings(0.0f, 0.0f, false, true));
    EXPECT_TRUE(limiter.reconfigurePending());
    runFrom(100, 2000);
    EXPECT_FALSE(limiter.reconfigurePending());
    EXPECT_EQ(limiter.activeLength(), 72);
    EXPECT_TRUE(limiter.activeTruePeak());

    // 120 fade steps of 1/120 (one more when the float steps leave a remainder), then 72 silent samples.
    std::size_t firstSilent = 100;
    while (io.left[firstSilent] != 0.0) ++firstSilent;
    // 120 steps is 2.5 ms at 48 kHz; float rounding of the 1/120 steps may leave one step more or
    // fewer before silence.
    EXPECT_GE(firstSilent, 100u + 119u);
    EXPECT_LE(firstSilent, 100u + 121u);
    for (std::size_t i = 100; i + 1 < firstSilent; ++i) ASSERT_LT(io.left[i + 1], io.left[i]) << "fading out at " << i;
    // The silence lasts exactly the new 72-sample lookahead.
    for (std::size_t i = firstSilent; i < firstSilent + 72; ++i) ASSERT_EQ(io.left[i], 0.0) << "silent at " << i;
    const std::size_t fadeIn = firstSilent + 72;
    for (std::size_t i = fadeIn; i < fadeIn + 119; ++i) ASSERT_GT(io.left[i + 1], io.left[i]) << "fading in at " << i;
    // By fadeIn + 125 the 120-step fade-in is over and the full 0.25 is back.
    EXPECT_EQ(io.left[fadeIn + 125], 0.25);
    EXPECT_EQ(limiter.fade(), 1.0f);
}

TEST(LimiterRestart, SilentForTheLookaheadThenFadesIn) {
    for (bool lookahead : {true, false}) {
        SCOPED_TRACE(lookahead ? "lookahead" : "direct");
        Limiter limiter = prepared(48000.0, makeSettings(0.0f, 0.0f, lookahead, false));
        Stereo io(std::vector<double>(1000, 0.5));
        double* ch[2] = {io.left.data(), io.right.data()};
        // Half the block runs normally before restart() is called mid-signal.
        limiter.run<true>(ch, ch, 2, 500, nullptr);
        limiter.restart();
        double* rest[2] = {io.left.data() + 500, io.right.data() + 500};
        limiter.run<true>(rest, rest, 2, 500, nullptr);
        if (lookahead) {
            // With lookahead, restart gives 72 silent samples, then a fade-in that is partial at
            // 572 and complete by 800.
            for (std::size_t i = 500; i < 572; ++i) ASSERT_EQ(io.left[i], 0.0) << i;
            EXPECT_GT(io.left[572], 0.0);
            EXPECT_LT(io.left[572], 0.5);
            EXPECT_EQ(io.left[800], 0.5);
        } else {
            // In direct mode the signal continues at full level straight after restart.
            EXPECT_EQ(io.left[500], 0.5);
        }
    }
}

TEST(LimiterGlide, CeilingMovesWithTwentyMillisecondsAndLandsExactly) {
    Limiter limiter = prepared(48000.0, makeSettings(0.0f, -0.3f, true, false));
    // The ceiling changes by -6 dB after prepare, so the change glides instead of jumping.
    limiter.setSettings(makeSettings(0.0f, -6.3f, true, false));
    Stereo io(std::vector<double>(960, 0.0));
    // 960 samples at 48 kHz are 20 ms, one time constant: 1 - 1/e ≈ 0.632 of the 6 dB, putting the
    // ceiling near -4.09 dB.
    io.run<true>(limiter, 64);
    // One time constant: 1 - 1/e of the way.
    EXPECT_NEAR(limiter.smoothedCeiling(), -0.3 - 6.0 * (1.0 - std::exp(-1.0)), 0.01);
    Stereo more(std::vector<double>(48000, 0.0));
    more.run<true>(limiter, 256);
    // After another second the glide must land exactly on the float target, not merely approach
    // it.
    EXPECT_EQ(limiter.smoothedCeiling(), static_cast<double>(-6.3f));
}

// The detector's counters grow without end; across their wrap-around the output is bit-identical.
TEST(LimiterCounters, WrapAroundChangesNothing) {
    for (bool truePeak : {false, true}) {
        SCOPED_TRACE(truePeak ? "true peak" : "lookahead");
        const auto settings = makeSettings(-12.0f, -1.0f, true, truePeak);
        Limiter fresh = prepared(48000.0, settings);
        Limiter wrapping = prepared(48000.0, settings);
        // Starting 2500 below the uint32 maximum makes the counters wrap inside the 8000-sample
        // run; the fresh limiter gives the reference output.
        wrapping.startCountersAt(std::numeric_limits<std::uint32_t>::max() - 2500u);
        const std::vector<double> input = program(8000, 48000.0, 11u, 1.0);
        Stereo a(input, 0.7);
        Stereo b(input, 0.7);
        a.run<true>(fresh, 256);
        b.run<true>(wrapping, 256);
        ASSERT_EQ(a.left, b.left);
        ASSERT_EQ(a.right, b.right);
        // Confirms the detector did real work, so the bit-identical comparison covers it.
        EXPECT_GT(fresh.meterReduction, 3.0f) << "the limiter should be working hard";
    }
}

TEST(LimiterChannels, MonoUsesChannelZeroOnly) {
    Limiter limiter = prepared(48000.0, makeSettings(0.0f, 0.0f, true, true));
    std::vector<double> left = impulseAt(400, 100, 0.5);
    std::vector<double> untouched(400, 0.125);
    double* ch[2] = {left.data(), untouched.data()};
    // With one channel, only ch[0] is read and written.
    limiter.run<true>(ch, ch, 1, 400, nullptr);
    // The impulse at 100 comes out at 172 after the 72-sample delay, unchanged since 0.5 is under
    // 0 dB with no drive.
    EXPECT_EQ(left[172], 0.5);
    EXPECT_EQ(untouched, std::vector<double>(400, 0.125));
    // Nothing happens for an empty block: no sample is written and the block meters stay.
    const float reduction = limiter.meterReduction, peak = limiter.meterPeak;
    left.assign(400, -0.75);
    double* dry[2] = {untouched.data(), untouched.data()};
    // Frame counts of 0 and -1 are no-ops for both forms, even with dry outputs given.
    limiter.run<true>(ch, ch, 2, 0, dry);
    limiter.run<false>(ch, ch, 2, -1, dry);
    EXPECT_EQ(left, std::vector<double>(400, -0.75));
    EXPECT_EQ(untouched, std::vector<double>(400, 0.125));
    EXPECT_EQ(limiter.meterReduction, reduction);
    EXPECT_EQ(limiter.meterPeak, peak);
}

}  // namespace

namespace {

// Output and meters do not depend on how the host cuts the signal into blocks (1, odd, segment-sized, longer
// than the delay ring).
TEST(LimiterChunks, SameOutputWhateverTheChunkSize) {
    for (bool lookahead : {false, true})
        for (bool truePeak : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lookahead " << lookahead << ", true peak " << truePeak);
            const std::vector<double> input = program(9000, 48000.0, 5u, 1.5);
            std::vector<Stereo> runs;
            std::vector<float> reductions, peaks;
            // Each chunk size gets a fresh limiter, and every run must match the one-sample run
            // bit for bit, wet, dry and meters.
            for (int chunk : {1, 37, 64, 256, 4096}) {
                Limiter limiter = prepared(48000.0, makeSettings(-12.0f, -1.0f, lookahead, truePeak));
                limiter.interSampleMetering = true;
                runs.emplace_back(input, 0.6);
                runs.back().run<true>(limiter, chunk, true);
                reductions.push_back(limiter.meterReduction);
                peaks.push_back(limiter.meterPeak);
            }
            for (std::size_t k = 1; k < runs.size(); ++k) {
                ASSERT_EQ(runs[k].left, runs[0].left) << "run " << k;
                ASSERT_EQ(runs[k].right, runs[0].right) << "run " << k;
                ASSERT_EQ(runs[k].dryLeft, runs[0].dryLeft) << "run " << k;
                EXPECT_EQ(reductions[k], reductions[0]) << "run " << k;
                EXPECT_EQ(peaks[k], peaks[0]) << "run " << k;
            }
        }
}

// With no drive and a quiet signal the output is the delayed input, so the inter-sample meter must equal the
// estimate of the output samples one by one.
TEST(LimiterMeter, InterSamplePeakIsTheEstimateOfTheOutput) {
    // A quarter-rate sine with a π/4 phase puts every sample at ±0.4·sin(π/4) ≈ 0.283 while the
    // waveform peaks at 0.4 between them.
    Limiter limiter = prepared(48000.0, makeSettings(0.0f, 0.0f, true, true));
    limiter.interSampleMetering = true;
    std::vector<double> input(2000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.4 * std::sin(0.5 * std::numbers::pi * static_cast<double>(i) + 0.25 * std::numbers::pi);
    Stereo io(input, 0.5);
    // The expected meter rebuilds the estimate from the output samples with a separate,
    // default-constructed Limiter's waveformPeak and its own history and carried state.
    std::array<Limiter::Recent, 2> recent{};
    std::array<float, 2> carried{};
    const Limiter reference;
    for (std::size_t at = 0; at < input.size(); at += 37) {
        const std::size_t n = std::min<std::size_t>(37, input.size() - at);
        double* channels[2] = {io.left.data() + at, io.right.data() + at};
        // The peak is reset before each block so each block's meter is compared alone, and the
        // comparison is exact equality.
        limiter.meterPeak = 0.0f;
        limiter.run<true>(channels, channels, 2, static_cast<int>(n), nullptr);
        float expected = 0.0f;
        for (std::size_t i = at; i < at + n; ++i) {
            recent[0].push(static_cast<float>(io.left[i]));
            recent[1].push(static_cast<float>(io.right[i]));
            expected =
                std::max({expected, std::fabs(static_cast<float>(io.left[i])),
                          std::fabs(static_cast<float>(io.right[i])), reference.waveformPeak(recent, 2, carried)});
        }
        ASSERT_EQ(limiter.meterPeak, expected) << "block at " << at;
    }
    EXPECT_GT(limiter.meterPeak, 0.39f) << "the samples reach only 0.28; the waveform between them reaches 0.4";
}

}  // namespace

namespace {

// A single huge finite sample, or a block of them, in every mode at two rates: the output stays finite, under
// the ceiling and of the delayed input's sign, the meters stay finite, and the probe tone under it comes back
// untouched within the slow stage's release from the reduction the spike asks for. A spike that leaves the
// delay line during a warm-up (the detector cleared just after it went in) comes out unclamped, as
// everything in a warm-up does, and must not poison the output meter either.
class LimiterHugeInput : public testing::TestWithParam<CeilingCase> {};

TEST_P(LimiterHugeInput, OutputStaysFiniteUnderTheCeilingAndTheSoundComesBack) {
    const CeilingCase c = GetParam();
    constexpr float kThresholdDb = -6.0f;
    constexpr float kCeilingDb = -1.0f;
    // With 5 dB of drive (about 1.778) the probe becomes about 0.178, far under the ceiling of
    // about 0.891.
    constexpr double kProbe = 0.1;  // 5 dB of drive leave it well under the ceiling
    const float drive = std::pow(10.0f, (kCeilingDb - kThresholdDb) * 0.05f);
    const float ceiling = std::pow(10.0f, kCeilingDb * 0.05f);
    enum Kind { single, sustained, inWarmUp };
    constexpr std::size_t kBlock = 256;
    // About 0.2 s rounded down to a whole block: 8820 becomes 8704 at 44.1 kHz, while 19200 stays
    // at 96 kHz.
    const std::size_t clearAt = static_cast<std::size_t>(0.2 * c.rate) / kBlock * kBlock;
    // One period is rate / 200 truncated: 220 samples at 44.1 kHz, 480 at 96 kHz.
    std::vector<double> period(static_cast<std::size_t>(c.rate / 200.0));  // one period of a 200 Hz tone
    for (std::size_t i = 0; i < period.size(); ++i)
        period[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(period.size()));

    for (const double level : {1e6, 1e19, 1e21, 1e30, static_cast<double>(std::numeric_limits<float>::max())})
        for (const Kind kind : {single, sustained, inWarmUp}) {
            SCOPED_TRACE(testing::Message() << "level " << level
                                            << (kind == single      ? ", single"
                                                : kind == sustained ? ", sustained"
                                                                    : ", in a warm-up"));
            // In the warm-up case the spike enters 5 samples before the detector is cleared.
            const std::size_t spikeAt = kind == inWarmUp ? clearAt - 5 : clearAt;
            // The sustained spike lasts 50 ms; the others last one sample.
            const std::size_t spikeEnd = spikeAt + (kind == sustained ? static_cast<std::size_t>(0.05 * c.rate) : 1);
            // The slowest stage is the slow one: it holds for 3 ms, then releases from K = need - 2 dB at about
            // 16 dB/s, exponentially (125 ms) under its knee of 2 dB, down to its floor of 1e-5 dB, with the
            // rounding of its single-precision steps.
            const double need = 20.0 * std::log10(level * static_cast<double>(drive / (ceiling * 0.99994242f)));
            const auto releaseStep = static_cast<float>(16.0 / c.rate);
            std::size_t releaseSamples = 0;
            // Simulates the release in float: each step of 16 dB/s is scaled by slow/(2 + slow),
            // nearly linear well above 2 dB and exponential below, until under 1e-5 dB.
            for (auto slow = static_cast<float>(need - 2.0); slow >= 1e-5f; ++releaseSamples)
                slow -= releaseStep * slow / (2.0f + slow);
            // Adds the 3 ms hold and further allowances of 1.5 ms and 10 ms to the simulated
            // release time.
            const double release = static_cast<double>(releaseSamples) / c.rate + 0.003 + 0.0015 + 0.01;
            const auto latest = spikeEnd + static_cast<std::size_t>(release * c.rate);
            const auto input = [&](std::size_t i, std::size_t channel) {
                const double tone = period[i % period.size()];
                if (i < spikeAt || i >= spikeEnd) return channel == 0 ? kProbe * tone : -kProbe * tone;
                // Single and warm-up spikes are -level on the left and +level on the right; a
                // sustained spike keeps the left negative and the right following the tone.
                if (kind != sustained) return channel == 0 ? -level : level;
                return channel == 0 ? -level * (std::fabs(tone) + 0.1) : level * tone;
            };

            Limiter limiter = prepared(c.rate, makeSettings(kThresholdDb, kCeilingDb, c.lookahead, c.truePeak));
            limiter.interSampleMetering = true;
            const auto length = static_cast<std::size_t>(limiter.activeLength());
            // Runs until the probe has come through untouched for half a second after the spike (the detector
            // is then at rest), or until that is overdue.
            const auto settled = static_cast<std::size_t>(0.5 * c.rate);
            std::array<std::array<double, kBlock>, 2> block{};
            std::size_t lastChanged = 0;
            // Stops at the hard limit, or once past the spike plus the delay with the probe
            // untouched for half a second.
            for (std::size_t at = 0;
                 at < latest + length + settled && (at < spikeEnd + length || at - lastChanged < settled);
                 at += block[0].size()) {
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t k = 0; k < block[ch].size(); ++k) block[ch][k] = input(at + k, ch);
                double* io[2] = {block[0].data(), block[1].data()};
                if (kind == inWarmUp && at == clearAt) limiter.clearDetector();
                limiter.run<true>(io, io, 2, static_cast<int>(block[0].size()), nullptr);
                ASSERT_TRUE(std::isfinite(limiter.meterReduction) && std::isfinite(limiter.meterPeak))
                    << "block at " << at;
                // The meters are zeroed after each block, so each block's finiteness is checked
                // afresh.
                limiter.meterReduction = limiter.meterPeak = 0.0f;
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t k = 0; k < block[ch].size(); ++k) {
                        const std::size_t i = at + k;
                        // The first length outputs come from the delay line's initial content and
                        // have no input to compare against.
                        if (i < length) continue;
                        const double y = block[ch][k];
                        // The untouched output is the input from length samples earlier, rounded
                        // to float and multiplied by the drive.
                        const auto delayed = static_cast<float>(input(i - length, ch));
                        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
                        // In the warm-up case, outputs within length of the clear are exempt from
                        // the ceiling: the spike leaves unclamped there.
                        if (kind != inWarmUp || i < clearAt || i >= clearAt + length) {
                            ASSERT_LE(std::fabs(y), static_cast<double>(ceiling)) << "sample " << i;
                        }
                        // Whatever the gain, the output keeps the delayed input's sign.
                        ASSERT_TRUE(y == 0.0 || std::signbit(y) == std::signbit(delayed)) << "sample " << i;
                        // lastChanged tracks the latest sample that differs from the untouched
                        // probe.
                        if (y != static_cast<double>(delayed * drive)) lastChanged = std::max(lastChanged, i);
                    }
            }
            EXPECT_GE(lastChanged, spikeAt) << "the spike must be limited";
            // The sound must be untouched again no later than the estimated release after the
            // spike plus the delay.
            EXPECT_LE(lastChanged, latest + length)
                << "the sound must come back within the release of " << release << " s";
        }
}

// Two rates, 44.1 and 96 kHz, each in all four modes.
INSTANTIATE_TEST_SUITE_P(RatesAndModes, LimiterHugeInput, testing::ValuesIn(ratesAndModes({44100.0, 96000.0})),
                         caseName);

}  // namespace

}  // namespace ovtest
