/*
 * Tests the stereo Width stage through its prepare, process and auto-decision state. prepared
 * builds a stage with its settings in place before prepare. Noise makes mid/side noise and runs
 * the stage in place, either whole or over a frame range, so a test can stop one frame before a
 * decision. The cases cover how delays and windows depend on the rate, the three modes, gain
 * glides, non-finite input, and the listening and decision cycle of Auto mode.
 */
#include "dsp/Width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ovtest {

namespace {

using fernhollow::dsp::Width;

// Settings go in before prepare. The tests read sideGain and amount straight after it and find
// them already at their targets, so prepare applies them without a glide.
Width prepared(double rate, float width, Width::Mode mode, bool monoInput = false) {
    Width w;
    w.settings.width = width;
    w.settings.mode = mode;
    w.monoInput = monoInput;
    w.prepare(rate);
    return w;
}

/// Stereo noise: side = `sideDb` relative to the mid (mid and side uncorrelated); -inf dB gives L = R.
struct Noise {
    std::vector<double> left, right;

    // L = mid + side and R = mid − side, so (L + R) / 2 gives the mid back and (L − R) / 2 the
    // side. At sideDb −20, sideGain is 0.1, so the side sits at a tenth of the mid's amplitude;
    // both draws have a standard deviation of 0.2.
    Noise(std::size_t frames, double sideDb, std::uint32_t seed) : left(frames), right(frames) {
        std::mt19937 random(seed);
        std::normal_distribution<double> normal(0.0, 0.2);
        const double sideGain = std::pow(10.0, sideDb / 20.0);
        for (std::size_t i = 0; i < frames; ++i) {
            const double mid = normal(random);
            const double side = sideGain * normal(random);
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

    void process(Width& w, std::size_t begin, std::size_t end) {
        // The same pointers serve as input and output, so the stage runs in place. The begin
        // offset lets a test split one signal across several calls.
        double* io[2] = {left.data() + begin, right.data() + begin};
        w.process(io, io, static_cast<int>(end - begin));
    }
    void process(Width& w) { process(w, 0, left.size()); }
};

// With −inf dB, pow gives a side gain of 0, so left and right come out identical.
constexpr double kIdentical = -std::numeric_limits<double>::infinity();
constexpr double kUncorrelated = 0.0;

TEST(WidthPreparation, AllpassDelaysAndWindowsFollowTheRate) {
    struct Case {
        double rate;
        std::int64_t d0, d1, d2, d3, window;
    };
    // Delays follow the rate, rounded and at least one frame. At 8 kHz, 131 × 8000 / 48000 ≈ 21.8
    // gives 22; at 1 kHz the first delay rounds to 0 and gives 1. The window is half a second of
    // frames, and a rate of zero or NaN falls back to the 48 kHz values.
    for (const Case& c :
         {Case{48000.0, 23, 53, 89, 131, 24000}, Case{96000.0, 46, 106, 178, 262, 48000},
          Case{192000.0, 92, 212, 356, 524, 96000}, Case{8000.0, 4, 9, 15, 22, 4000}, Case{1000.0, 1, 1, 2, 3, 500},
          Case{0.0, 23, 53, 89, 131, 24000}, Case{std::nan(""), 23, 53, 89, 131, 24000}}) {
        const Width w = prepared(c.rate, 0.0f, Width::Mode::kAuto);
        EXPECT_EQ(w.allpassDelay(0), c.d0) << c.rate;
        EXPECT_EQ(w.allpassDelay(1), c.d1) << c.rate;
        EXPECT_EQ(w.allpassDelay(2), c.d2) << c.rate;
        EXPECT_EQ(w.allpassDelay(3), c.d3) << c.rate;
        EXPECT_EQ(w.window, c.window) << c.rate;
        // restartAfter is four windows, two seconds at every rate.
        EXPECT_EQ(w.restartAfter, 4 * c.window) << c.rate;
    }
}

TEST(WidthProcessing, ZeroWidthLeavesTheSignalUnchangedInEveryMode) {
    for (const Width::Mode mode : {Width::Mode::kAuto, Width::Mode::kStereo, Width::Mode::kMono}) {
        Width w = prepared(48000.0, 0.0f, mode);
        Noise noise(30000, kUncorrelated, 1u);
        const Noise original = noise;
        noise.process(w);
        // The comparison is exact, so width 0 must pass every sample through bit for bit.
        EXPECT_EQ(noise.left, original.left) << "mode " << static_cast<int>(mode);
        EXPECT_EQ(noise.right, original.right) << "mode " << static_cast<int>(mode);
    }
}

TEST(WidthProcessing, FullNarrowingGivesTheMidOnBothChannels) {
    Width w = prepared(48000.0, -1.0f, Width::Mode::kStereo);
    Noise noise(1000, kUncorrelated, 2u);
    const Noise original = noise;
    noise.process(w);
    for (std::size_t i = 0; i < noise.left.size(); ++i) {
        const double mid = (original.left[i] + original.right[i]) * 0.5;
        ASSERT_NEAR(noise.left[i], mid, 1e-12) << i;
        ASSERT_NEAR(noise.right[i], mid, 1e-12) << i;
    }
}

TEST(WidthProcessing, StereoWideningDoublesTheSide) {
    Width w = prepared(48000.0, 1.0f, Width::Mode::kStereo);
    // At width 1, Stereo mode gives a sideGain of 1 + width and a synthesis amount of 0.375, which
    // is half of Mono mode's 0.75.
    EXPECT_EQ(w.sideGain, 2.0f);
    EXPECT_EQ(w.amount, 0.375f);
    // A pure side signal has no mid, so nothing is synthesised: L' = 2 L.
    std::vector<double> left(500), right(500);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.3 * std::sin(0.01 * static_cast<double>(i));
        right[i] = -left[i];
    }
    const std::vector<double> original = left;
    double* io[2] = {left.data(), right.data()};
    w.process(io, io, 500);
    // Since right is exactly −left, the mid is exactly zero, and the doubled side can be checked
    // with exact equality.
    for (std::size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], 2.0 * original[i]) << i;
}

TEST(WidthProcessing, MonoWideningAddsOnlySynthesisedSide) {
    Width w = prepared(48000.0, 1.0f, Width::Mode::kMono);
    // The reference stage is prepared the same way and fed the same samples through built, so its
    // synthesis filters follow the processed stage's state sample by sample.
    Width reference = prepared(48000.0, 1.0f, Width::Mode::kMono);
    EXPECT_EQ(w.sideGain, 1.0f);
    EXPECT_EQ(w.amount, 0.75f);
    Noise noise(4000, kIdentical, 3u);
    const Noise original = noise;
    noise.process(w);
    double sideEnergy = 0.0;
    for (std::size_t i = 0; i < noise.left.size(); ++i) {
        const double built = reference.built(original.left[i]);
        // The side becomes amount × built, so L − R = 2 × 0.75 × built, while L + R stays twice
        // the untouched mid.
        ASSERT_NEAR(noise.left[i] - noise.right[i], 2.0 * 0.75 * built, 1e-12) << i;
        ASSERT_NEAR(noise.left[i] + noise.right[i], 2.0 * original.left[i], 1e-12) << i;
        sideEnergy += built * built;
    }
    EXPECT_GT(sideEnergy, 1.0) << "a mono source must gain width";
}

TEST(WidthProcessing, WidthChangesGlideWithFiftyMillisecondsAndLandExactly) {
    Width w = prepared(48000.0, 0.0f, Width::Mode::kStereo);
    w.settings.width = 0.5f;
    Noise noise(2400, kUncorrelated, 4u);
    noise.process(w);
    // 2400 frames at 48 kHz is 50 ms, one time constant, so the glide covers 1 − e⁻¹ ≈ 63 % of the
    // step: sideGain goes from 1 toward 1.5 and reaches about 1.316.
    EXPECT_NEAR(w.sideGain, 1.0 + 0.5 * (1.0 - std::exp(-1.0)), 1e-3);
    EXPECT_NEAR(w.amount, 0.1875 * (1.0 - std::exp(-1.0)), 1e-3);
    Noise more(48000, kUncorrelated, 5u);
    more.process(w);
    // A further second, twenty time constants, must land exactly on the targets rather than only
    // near them.
    EXPECT_EQ(w.sideGain, 1.5f);
    EXPECT_EQ(w.amount, 0.1875f);
}

// The bad samples sit on both channels in three neighbouring frames. The input is otherwise L = R,
// so a Mono decision and a still-widening output show that the filters and sums were not poisoned.
TEST(WidthProcessing, NonFiniteInputCountsAsSilence) {
    // A NaN must neither reach the output nor stay in the synthesis filters or the decision sums.
    Width w = prepared(48000.0, 1.0f, Width::Mode::kAuto);
    Noise noise(30000, kIdentical, 13u);
    noise.left[100] = std::numeric_limits<double>::quiet_NaN();
    noise.right[101] = std::numeric_limits<double>::infinity();
    noise.left[102] = -std::numeric_limits<double>::infinity();
    noise.process(w);
    for (std::size_t i = 0; i < noise.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(noise.left[i]) && std::isfinite(noise.right[i])) << i;
    EXPECT_NE(noise.left[20000], noise.right[20000]) << "still widening";
    EXPECT_EQ(w.decision, Width::Decision::kMono);
}

TEST(WidthAuto, DecidesAfterHalfASecondOfSignal) {
    struct Side {
        double db;
        Width::Decision decision;
    };
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const Side side : {Side{kIdentical, Width::Decision::kMono}, Side{-35.0, Width::Decision::kMono},
                                Side{-25.0, Width::Decision::kStereo}, Side{-10.0, Width::Decision::kStereo},
                                Side{kUncorrelated, Width::Decision::kStereo}}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, side " << side.db << " dB");
            Width w = prepared(rate, 0.5f, Width::Mode::kAuto);
            // The window is the rounded half second, 22050 frames at 44.1 kHz.
            const auto window = static_cast<std::size_t>(std::lround(0.5 * rate));
            Noise noise(window + 100, side.db, 6u);
            noise.process(w, 0, window - 1);
            // The stage stays undecided through window − 1 frames and decides on the window-th
            // frame.
            EXPECT_EQ(w.decision, Width::Decision::kUndecided);
            noise.process(w, window - 1, window);
            // From undecided, a side 35 dB down counts as mono and one 25 dB down as stereo.
            EXPECT_EQ(w.decision, side.decision);
            EXPECT_EQ(w.monoSource(), side.decision == Width::Decision::kMono);
        }
}

TEST(WidthAuto, LongSilenceReopensListeningAndAnUnclearRatioKeepsTheDecision) {
    Width w = prepared(48000.0, 0.5f, Width::Mode::kAuto);
    Noise mono(24000, kIdentical, 7u);
    mono.process(w);
    ASSERT_EQ(w.decision, Width::Decision::kMono);

    // Two seconds of digital silence: listening again, the MONO decision stays in force meanwhile.
    const auto silence = [] {
        Noise zeros(96000, kIdentical, 8u);
        zeros.left.assign(zeros.left.size(), 0.0);
        zeros.right.assign(zeros.right.size(), 0.0);
        return zeros;
    };
    Noise quiet = silence();
    // 96000 silent frames is restartAfter at 48 kHz, and listening resumes only on the last of
    // them.
    quiet.process(w, 0, 95999);
    EXPECT_FALSE(w.listening);
    quiet.process(w, 95999, 96000);
    EXPECT_TRUE(w.listening);
    EXPECT_EQ(w.decision, Width::Decision::kMono);

    // Side 25 dB under the mid is neither clearly mono nor stereo: the previous decision is kept.
    Noise unclear(24000, -25.0, 9u);
    unclear.process(w);
    // Listening ends after one window of signal (24000 frames), yet −25 dB does not overturn an
    // earlier Mono decision.
    EXPECT_FALSE(w.listening);
    EXPECT_EQ(w.decision, Width::Decision::kMono);

    // Clear stereo after the next long silence changes it.
    Noise quietAgain = silence();
    quietAgain.process(w);
    Noise stereo(24000, kUncorrelated, 10u);
    stereo.process(w);
    // After a fresh restart, clearly stereo material does replace the Mono decision.
    EXPECT_EQ(w.decision, Width::Decision::kStereo);
}

TEST(WidthAuto, ResetsAndMonoInputs) {
    Width w = prepared(48000.0, 0.5f, Width::Mode::kAuto);
    Noise stereo(24000, kUncorrelated, 11u);
    stereo.process(w);
    ASSERT_EQ(w.decision, Width::Decision::kStereo);
    w.clearFilters();
    EXPECT_EQ(w.decision, Width::Decision::kStereo) << "clearing the filters keeps the decision";
    w.clearDecision();
    EXPECT_EQ(w.decision, Width::Decision::kUndecided);

    // With a mono input the stage does not listen, and widens by synthesis only.
    Width mono = prepared(48000.0, 0.5f, Width::Mode::kAuto, true);
    EXPECT_EQ(mono.amount, 0.375f);
    EXPECT_EQ(mono.sideGain, 1.0f);
    Noise moreStereo(30000, kUncorrelated, 12u);
    moreStereo.process(mono);
    EXPECT_EQ(mono.decision, Width::Decision::kUndecided);
    EXPECT_TRUE(mono.monoSource());
}

}  // namespace

}  // namespace ovtest
