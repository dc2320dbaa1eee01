// The vectorised Limiter against the same steps in plain scalar code, on material where every branch
// works: the final clamp engaged (the threshold dropping or ramping under a loud signal, threshold and
// ceiling moving together), the true-peak estimate and the output meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/Limiter.h"
#include "tests/dsp/LimiterSignals.h"
#include "tests/dsp/PlainLimiter.h"

namespace ovtest {

namespace {

using fernhollow::dsp::Limiter;

// Settings move only at multiples of this many samples, so that every chunk size below sees them on the
// same sample as the plain model does.
constexpr std::size_t kMoveGrid = 768;

struct Levels {
    float threshold, ceiling;
};

struct Fixture {
    std::string name;
    double rate;
    std::vector<double> left, right;
    std::function<Levels(std::size_t)> levels;  ///< settings in force from a sample on
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> list;
    // A constant -0.9 with threshold and ceiling at 0 dB, then the threshold moved to -12 dB.
    {
        const std::size_t n = 48000;
        list.push_back(
            {"constant", 48000.0, std::vector<double>(n, -0.9), std::vector<double>(n, 0.45), [](std::size_t i) {
                 return i < 12288 ? Levels{0.0f, 0.0f} : Levels{-12.0f, 0.0f};
             }});
    }
    // Pink noise at -8 dBFS with the threshold moved from -3 to -9 dB.
    {
        const std::vector<double> pink = pinkNoise(48000, 17u, -8.0);
        std::vector<double> right = pink;
        for (double& v : right) v *= -0.8;
        list.push_back({"pink step", 48000.0, pink, right, [](std::size_t i) {
                            return i < 12288 ? Levels{-3.0f, -0.3f} : Levels{-9.0f, -0.3f};
                        }});
    }
    // The same noise under a one-second ramp of the threshold from -3 to -9 dB, at 44.1 kHz.
    {
        const std::vector<double> pink = pinkNoise(66150, 29u, -8.0);
        list.push_back({"pink ramp", 44100.0, pink, pinkNoise(66150, 31u, -9.0), [](std::size_t i) {
                            const double t = std::clamp(
                                (static_cast<double>(i / kMoveGrid * kMoveGrid) - 11025.0) / 44100.0, 0.0, 1.0);
                            return Levels{static_cast<float>(-3.0 - 6.0 * t), -0.3f};
                        }});
    }
    // Program material while threshold and ceiling move together (linked), down and up again, at 96 kHz.
    {
        const std::vector<double> left = program(96000, 96000.0, 5u, 1.2);
        std::vector<double> right = left;
        for (double& v : right) v *= -0.6;
        list.push_back({"linked", 96000.0, left, right, [](std::size_t i) {
                            const std::size_t step = i / (8 * kMoveGrid);
                            const float down = static_cast<float>(step % 4) * -3.0f;
                            return Levels{-2.0f + down, -0.5f + down};
                        }});
    }
    // Program material with non-finite samples, values past the float range and subnormal ones on both
    // channels, while the threshold steps down and up.
    {
        std::vector<double> left = program(48000, 48000.0, 9u, 1.5);
        std::vector<double> right = left;
        for (double& v : right) v *= -0.9;
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e300,
                                   -1e300,
                                   1e-310,
                                   -1e-40,
                                   -0.0};
        for (std::size_t k = 0; k < 64; ++k) {
            left[401 + 613 * k] = specials[k % 8];
            right[402 + 701 * k] = specials[(k + 3) % 8];
        }
        list.push_back({"hostile", 48000.0, left, right, [](std::size_t i) {
                            return (i / (10 * kMoveGrid)) % 2 == 0 ? Levels{-4.0f, -0.5f} : Levels{-10.0f, -0.5f};
                        }});
    }
    return list;
}

TEST(LimiterPlain, VectorPathMatchesThePlainStepsAndKeepsEverySign) {
    for (const Fixture& f : fixtures())
        for (int mode = 0; mode < 4; ++mode) {
            const bool lookahead = (mode & 1) != 0;
            const bool truePeak = (mode & 2) != 0;
            Limiter::Settings s;
            s.lookahead = lookahead;
            s.truePeak = truePeak;
            s.threshold = f.levels(0).threshold;
            s.ceiling = f.levels(0).ceiling;

            // The plain model, sample by sample, with its delayed inputs and block meters every kMoveGrid samples.
            PlainLimiter plain(f.rate, s);
            plain.interSampleMetering = true;
            const std::size_t n = f.left.size();
            std::vector<double> wantLeft(n), wantRight(n), delayedLeft(n), delayedRight(n);
            std::vector<float> wantReduction, wantPeak;
            for (std::size_t i = 0; i < n; ++i) {
                if (i % kMoveGrid == 0) {
                    plain.setLevels(f.levels(i).threshold, f.levels(i).ceiling);
                    plain.meterReduction = plain.meterPeak = 0.0f;
                }
                const auto y = plain.step(f.left[i], f.right[i], 2);
                wantLeft[i] = static_cast<double>(y[0]);
                wantRight[i] = static_cast<double>(y[1]);
                delayedLeft[i] = static_cast<double>(plain.delayed(0));
                delayedRight[i] = static_cast<double>(plain.delayed(1));
                if ((i + 1) % kMoveGrid == 0 || i + 1 == n) {
                    wantReduction.push_back(plain.meterReduction);
                    wantPeak.push_back(plain.meterPeak);
                }
            }
            if (lookahead || truePeak) {
                ASSERT_GE(plain.clampedNegative, 5) << f.name << ": the final clamp must catch negative samples";
            }

            // Every width must give the same bits as the widest: its outputs and meters per chunk size.
            std::map<int, std::vector<double>> widestOutput;
            std::map<int, std::vector<float>> widestMeters;
            for (const int lanes : {16, 8, 4})
                for (int chunk : {1, 3, 64, 256}) {
                    SCOPED_TRACE(testing::Message() << f.name << ", lookahead " << lookahead << ", true peak "
                                                    << truePeak << ", chunk " << chunk << ", lanes " << lanes);
                    Limiter::Settings moving = s;
                    Limiter limiter;
                    limiter.setWidth(static_cast<fernhollow::dsp::vectormath::Width>(lanes));
                    limiter.setSettings(moving);
                    limiter.prepare(f.rate);
                    limiter.interSampleMetering = true;
                    std::vector<double> left = f.left, right = f.right;
                    std::vector<float> reduction, peak;
                    for (std::size_t at = 0; at < n; at += static_cast<std::size_t>(chunk)) {
                        if (at % kMoveGrid == 0) {
                            moving.threshold = f.levels(at).threshold;
                            moving.ceiling = f.levels(at).ceiling;
                            limiter.setSettings(moving);
                            limiter.meterReduction = limiter.meterPeak = 0.0f;
                        }
                        const int frames =
                            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), n - at));
                        double* io[2] = {left.data() + at, right.data() + at};
                        limiter.run<true>(io, io, 2, frames, nullptr);
                        if ((at + static_cast<std::size_t>(frames)) % kMoveGrid == 0 ||
                            at + static_cast<std::size_t>(frames) == n) {
                            reduction.push_back(limiter.meterReduction);
                            peak.push_back(limiter.meterPeak);
                        }
                    }
                    // The log and exponential of the vector path are a few units in the last place off the library's,
                    // and the estimate adds its taps in another order; nothing else may differ.
                    constexpr double kRounding = 2e-6;
                    for (std::size_t i = 0; i < n; ++i) {
                        ASSERT_NEAR(left[i], wantLeft[i], kRounding) << "left sample " << i;
                        ASSERT_NEAR(right[i], wantRight[i], kRounding) << "right sample " << i;
                        ASSERT_TRUE(left[i] == 0.0 || std::signbit(left[i]) == std::signbit(delayedLeft[i]))
                            << "left sample " << i;
                        ASSERT_TRUE(right[i] == 0.0 || std::signbit(right[i]) == std::signbit(delayedRight[i]))
                            << "right sample " << i;
                    }
                    std::vector<double> output = left;
                    output.insert(output.end(), right.begin(), right.end());
                    std::vector<float> meters = reduction;
                    meters.insert(meters.end(), peak.begin(), peak.end());
                    if (!widestOutput.contains(chunk)) {
                        widestOutput[chunk] = output;
                        widestMeters[chunk] = meters;
                    }
                    ASSERT_TRUE(output == widestOutput[chunk]) << "outputs differ from the widest lanes'";
                    ASSERT_TRUE(meters == widestMeters[chunk]) << "meters differ from the widest lanes'";
                    ASSERT_EQ(reduction.size(), wantReduction.size());
                    for (std::size_t b = 0; b < reduction.size(); ++b) {
                        EXPECT_NEAR(reduction[b], wantReduction[b], 1e-3f * std::max(1.0f, wantReduction[b]))
                            << "block " << b;
                        EXPECT_NEAR(peak[b], wantPeak[b], kRounding) << "block " << b;
                    }
                }
        }
}

}  // namespace

namespace {

// The per-sample estimate, in four and (where the processor has them) eight lanes, against the plain one on
// windows with every kind of candidate: local maxima and minima with curved and flat neighbourhoods, and
// neighbours that are not extrema.
TEST(LimiterPlain, WaveformPeakMatchesThePlainEstimate) {
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> shape(0, 3);
    for (const int lanes : {8, 4}) {
        Limiter limiter;
        limiter.setWidth(static_cast<fernhollow::dsp::vectormath::Width>(lanes));
        SCOPED_TRACE(testing::Message() << static_cast<int>(limiter.width()) << " lanes");
        for (const int channels : {1, 2}) {
            std::array<Limiter::Recent, 2> recent{};
            std::array<float, 2> carried{}, plainCarried{};
            std::array<std::array<float, Limiter::kTaps>, 2> windows{};
            for (int n = 0; n < 20000; ++n) {
                for (std::size_t c = 0; c < 2; ++c) {
                    // Noise, a sine near a quarter of the rate, a held value or an impulse, each at its own scale.
                    const int kind = shape(random);
                    const float x = kind == 0   ? unit(random)
                                    : kind == 1 ? std::sin(1.55f * static_cast<float>(n) + static_cast<float>(c))
                                    : kind == 2 ? windows[c].back()
                                                : (n % 7 == 0 ? 1.0f : 0.0f);
                    recent[c].push(x * (c == 0 ? 1.0f : -0.5f));
                    std::copy(windows[c].begin() + 1, windows[c].end(), windows[c].begin());
                    windows[c].back() = x * (c == 0 ? 1.0f : -0.5f);
                }
                // The taps are added in another order: a few units in the last place.
                const float got = limiter.waveformPeak(recent, channels, carried);
                float want = 0.0f;
                for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
                    want = std::max(want, plainEstimate(limiter.interpolator(), windows[c].data(), plainCarried[c]));
                ASSERT_NEAR(got, want, 2e-6f * std::max(1.0f, want)) << channels << " channels, window " << n;
                for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
                    ASSERT_NEAR(carried[c], plainCarried[c], 2e-6f) << "channel " << c << ", window " << n;
            }
        }
    }
}

}  // namespace

}  // namespace ovtest
