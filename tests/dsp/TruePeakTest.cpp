/*
 * Checks the limiter's true-peak estimation in two layers. The first is the fixed interpolator
 * table, read through interpolate as a dot product of one row with a window of kTaps samples. The
 * second is waveformPeak, which reads per-channel Recent histories built by filled, plus one
 * carried point per channel that each call reads and rewrites. The estimate tests cover the
 * carried point right after a reset, peaks that fall between samples, and the channel count
 * limiting which channels are touched.
 */
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ovtest {

namespace {

using fernhollow::dsp::Limiter;
using Pair = std::array<Limiter::Recent, 2>;

// Pushes signal(n) for n = 0 to kTaps - 1, in that order, into channel 0; without a second signal,
// channel 1 gets the same number of zeros.
Pair filled(double (*signal)(int), double (*second)(int) = nullptr) {
    Pair recent{};
    for (int n = 0; n < Limiter::kTaps; ++n) {
        recent[0].push(static_cast<float>(signal(n)));
        recent[1].push(static_cast<float>(second != nullptr ? second(n) : 0.0));
    }
    return recent;
}

// Applies one interpolator row as a plain dot product with the window, accumulated in float.
float interpolate(const Limiter& limiter, int row, const float* window) {
    float sum = 0.0f;
    for (int n = 0; n < Limiter::kTaps; ++n)
        sum += limiter.interpolator()[static_cast<std::size_t>(row)][static_cast<std::size_t>(n)] * window[n];
    return sum;
}

TEST(TruePeakInterpolator, UnitDcGainAndMirrorSymmetry) {
    const Limiter limiter;
    const auto& rows = limiter.interpolator();
    for (const auto& row : rows) {
        double sum = 0.0;
        for (float v : row) sum += static_cast<double>(v);
        // Coefficients summing to 1 make a constant input come out unchanged at every phase.
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    for (std::size_t n = 0; n < Limiter::kTaps; ++n) {
        // Row 1 is the half-sample point and must be symmetric, while rows 0 and 2 sit a quarter
        // either side of it and must be each other's reverse.
        EXPECT_NEAR(rows[1][n], rows[1][Limiter::kTaps - 1 - n], 1e-7) << n;
        EXPECT_NEAR(rows[0][n], rows[2][Limiter::kTaps - 1 - n], 1e-7) << n;
    }
}

TEST(TruePeakInterpolator, EstimatesASineBetweenItsSamples) {
    // 0.2 cycles per sample: each interpolated point within about 2e-4 of the true waveform.
    const Limiter limiter;
    for (double phase : {0.0, 0.7, 2.1, 4.0}) {
        float window[Limiter::kTaps];
        for (int n = 0; n < Limiter::kTaps; ++n)
            window[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 0.2 * n + phase));
        for (int row = 0; row < Limiter::kPhases; ++row) {
            // Row r estimates the point (r + 1) / 4 past sample 15: 15.25, 15.5 and 15.75 for rows
            // 0, 1 and 2.
            const double at = 15.0 + (row + 1) / 4.0;
            EXPECT_NEAR(interpolate(limiter, row, window), std::sin(2.0 * std::numbers::pi * 0.2 * at + phase), 3e-4)
                << "phase " << phase << " row " << row;
        }
    }
}

TEST(TruePeakInterpolator, MirrorRowsMatchOnATimeReversedWindow) {
    const Limiter limiter;
    float window[Limiter::kTaps];
    float reversed[Limiter::kTaps];
    for (int n = 0; n < Limiter::kTaps; ++n)
        window[n] = static_cast<float>(std::sin(0.9 * n) + 0.3 * std::cos(2.3 * n));
    for (int n = 0; n < Limiter::kTaps; ++n) reversed[n] = window[Limiter::kTaps - 1 - n];
    // Follows from the reversed coefficients: row 0 on the reversed window sums the same products
    // as row 2 on the original.
    EXPECT_NEAR(interpolate(limiter, 0, reversed), interpolate(limiter, 2, window), 1e-6);
}

TEST(TruePeakEstimate, ConstantSignalAfterReset) {
    // First call: the carried point is still 0, so the parabola through 0, 1, 1 gives 1.125; then exactly 1.
    const Limiter limiter;
    const Pair ones = filled([](int) { return 1.0; });
    // A zeroed carried point stands for the state after a reset; waveformPeak rewrites it through
    // the reference.
    std::array<float, 2> carried{};
    EXPECT_NEAR(limiter.waveformPeak(ones, 1, carried), 1.125f, 1e-6f);
    EXPECT_NEAR(limiter.waveformPeak(ones, 1, carried), 1.0f, 1e-6f);
}

TEST(TruePeakEstimate, FindsThePeakBetweenSamples) {
    // A sine at a quarter of the rate with phase pi/4: every sample is +-0.7071, the waveform reaches 1.
    const Limiter limiter;
    Pair recent = filled([](int n) { return std::sin(std::numbers::pi / 2.0 * n + std::numbers::pi / 4.0); });
    std::array<float, 2> carried{};
    // This first result is discarded because it was computed against a zero carried point.
    limiter.waveformPeak(recent, 1, carried);  // settle the carried point
    recent[0].push(static_cast<float>(std::sin(std::numbers::pi / 2.0 * 32 + std::numbers::pi / 4.0)));
    const float estimate = limiter.waveformPeak(recent, 1, carried);
    // Every sample has magnitude 0.7071, so an estimate near 1 must be reconstructed between
    // samples rather than read from one.
    EXPECT_NEAR(estimate, 1.0f, 0.01f);

    // An impulse at sample 15, beside the interpolated points, must be reported at least at its
    // own height of 1.
    const Pair impulse = filled([](int n) { return n == 15 ? 1.0 : 0.0; });
    std::array<float, 2> none{};
    EXPECT_GE(limiter.waveformPeak(impulse, 1, none), 1.0f);
}

TEST(TruePeakEstimate, OneChannelIgnoresTheSecondEntirely) {
    const Limiter limiter;
    const Pair recent = filled([](int) { return 0.25; }, [](int) { return 0.9; });
    // Channel 0's carried point already equals its signal, so it gives no overshoot like 1.125;
    // channel 1's 7.0 shows whether a call touches that channel.
    std::array<float, 2> carried{0.25f, 7.0f};
    EXPECT_NEAR(limiter.waveformPeak(recent, 1, carried), 0.25f, 1e-6f);
    EXPECT_EQ(carried[1], 7.0f);
    EXPECT_NEAR(limiter.waveformPeak(recent, 2, carried), 0.9f,
                1e-6f);  // the carried point is a neighbour, not a candidate
    // The two-channel call has overwritten channel 1's carried point with 0.9 from its history.
    EXPECT_NEAR(carried[1], 0.9f, 1e-6f);
}

}  // namespace

}  // namespace ovtest
