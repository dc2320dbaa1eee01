#include "dsp/RealFourierTransform.h"
#include "dsp/Smoother.h"

#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace ovtest {

namespace {

using SmootherType = ombrevallis::dsp::ProductSmoother;
using Settings = SmootherType::Settings;
using Nodes = std::array<SmootherType::Node, 6>;

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;
// After a reset the first kernel arrives on sample 223: analysis at 127, cut at 159, design at 191.
constexpr std::size_t kFirstKernelSample = 223;

std::unique_ptr<SmootherType> makeSmoother(const Settings& settings, double rate = kRate) {
    auto smoother = std::make_unique<SmootherType>();
    smoother->prepare(rate);
    smoother->setSettings(settings);
    return smoother;
}

// Every node at 0 dB threshold: the threshold curve sits at its floor and each node's depth applies fully.
Settings cutting(float depth = 1.0f) {
    Settings s;
    s.depth = depth;
    for (auto& node : s.nodes) node.threshold = 0.0f;
    return s;
}

// One node at hz with a 6 dB threshold: the neighbourhood of hz is judged, the rest of the spectrum is not.
Settings nodeAt(float hz) {
    Settings s;
    s.depth = 1.0f;
    s.nodes[2].freq = hz;
    s.nodes[2].threshold = 6.0f;
    return s;
}

struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
};

// White noise at -20 dBFS; with resonanceHz > 0 a sine 14 dB louder stands above it.
Stereo signal(std::size_t frames, double resonanceHz, std::uint32_t seed = 11) {
    SCOPED_TRACE("noise seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, 0.1);
    Stereo s{std::vector<double>(frames), std::vector<double>(frames)};
    for (std::size_t n = 0; n < frames; ++n) {
        const double tone =
            resonanceHz > 0.0 ? 0.5 * std::sin(kTwoPi * resonanceHz * static_cast<double>(n) / kRate) : 0.0;
        s.left[n] = dist(rng) + tone;
        s.right[n] = dist(rng) + tone;
    }
    return s;
}

// Runs the whole signal through in calls of `chunk` frames; separate input and output buffers.
Stereo run(SmootherType& smoother, const Stereo& in, std::size_t chunk) {
    Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.left.size())};
    for (std::size_t start = 0; start < in.left.size(); start += chunk) {
        const auto n = static_cast<int>(std::min(chunk, in.left.size() - start));
        double* inputs[] = {const_cast<double*>(in.left.data() + start), const_cast<double*>(in.right.data() + start)};
        double* outputs[] = {out.left.data() + start, out.right.data() + start};
        smoother.process(inputs, outputs, 2, n);
    }
    return out;
}

// Attenuation of the current kernel in dB at every bin of a 2048-point transform.
std::vector<float> reductionDb(const SmootherType& smoother) {
    ombrevallis::dsp::RealFourierTransform<2048> fft;
    std::vector<float> x(2048, 0.0f), re(1025), im(1025), r(1025);
    for (std::size_t t = 0; t < 512; ++t) x[t] = smoother.kernel[511 - t];
    fft.forward(x.data(), re.data(), im.data());
    for (std::size_t k = 0; k < 1025; ++k) r[k] = -10.0f * std::log10(re[k] * re[k] + im[k] * im[k] + 1e-20f);
    return r;
}

std::size_t binOf(double hz) { return static_cast<std::size_t>(std::lround(hz * 2048.0 / kRate)); }

TEST(Smoother, DefaultNodesNeverCutAndOutputTheInputRoundedToFloat) {
    auto smoother = makeSmoother([] {
        Settings s;
        s.depth = 1.0f;
        return s;
    }());
    const Stereo in = signal(24000, 1000.0);
    const Stereo out = run(*smoother, in, 256);
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        ASSERT_EQ(out.left[n], static_cast<double>(static_cast<float>(in.left[n]))) << "sample " << n;
        ASSERT_EQ(out.right[n], static_cast<double>(static_cast<float>(in.right[n]))) << "sample " << n;
    }
    EXPECT_TRUE(smoother->kernelIsIdentity);
    EXPECT_EQ(smoother->largestCut, 0.0f);
    EXPECT_GT(smoother->frameCounter, 0u);
    for (std::size_t k = 0; k < 1025; ++k) ASSERT_EQ(smoother->threshold[k], 12.0f) << "bin " << k;
}

TEST(Smoother, CutsAResonanceAboveItsNeighbourhoodButNotAFlatSpectrum) {
    struct Case {
        const char* name;
        double resonanceHz;
    };
    for (const Case c : {Case{"1 kHz resonance", 1000.0}, Case{"white noise", 0.0}}) {
        SCOPED_TRACE(c.name);
        auto smoother = makeSmoother(nodeAt(1000.0f));
        run(*smoother, signal(48000, c.resonanceHz), 512);
        const auto r = reductionDb(*smoother);
        if (c.resonanceHz > 0.0) {
            ASSERT_FALSE(smoother->kernelIsIdentity);
            EXPECT_GT(r[binOf(1000.0)], 6.0f);
            EXPECT_GT(smoother->excess[binOf(1000.0)], 20.0f);
            for (double hz : {300.0, 4000.0, 10000.0}) EXPECT_LT(std::abs(r[binOf(hz)]), 0.5f) << hz << " Hz";
        } else {
            EXPECT_LT(smoother->largestCut, 0.1f);
            for (std::size_t k = 1; k < 1025; ++k) ASSERT_LT(std::abs(r[k]), 0.5f) << "bin " << k;
        }
        EXPECT_EQ(smoother->excess[0], 0.0f);
    }
}

TEST(Smoother, NoCutAtOrBelow100HzAt48kHz) {
    auto smoother = makeSmoother(cutting());
    run(*smoother, signal(24000, 80.0), 256);
    for (std::size_t k = 0; k <= binOf(100.0); ++k) {
        EXPECT_EQ(smoother->weight[k], 0.0f) << "bin " << k;
        EXPECT_EQ(smoother->cut[k], 0.0f) << "bin " << k;
    }
    EXPECT_GT(smoother->excess[binOf(80.0)], 10.0f);
}

TEST(Smoother, OutputDoesNotDependOnChunkSizeOrInPlaceProcessing) {
    const Stereo in = signal(6000, 1500.0);
    auto reference = makeSmoother(cutting());
    const Stereo expected = run(*reference, in, in.left.size());
    ASSERT_FALSE(reference->kernelIsIdentity);

    for (std::size_t chunk : {1u, 37u, 256u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        auto smoother = makeSmoother(cutting());
        const Stereo out = run(*smoother, in, chunk);
        ASSERT_EQ(out.left, expected.left);
        ASSERT_EQ(out.right, expected.right);
    }

    auto inPlace = makeSmoother(cutting());
    Stereo buffer = in;
    for (std::size_t start = 0; start < buffer.left.size(); start += 100) {
        double* io[] = {buffer.left.data() + start, buffer.right.data() + start};
        inPlace->process(io, io, 2, static_cast<int>(std::min<std::size_t>(100, buffer.left.size() - start)));
    }
    EXPECT_EQ(buffer.left, expected.left);
    EXPECT_EQ(buffer.right, expected.right);
}

TEST(Smoother, EveryVectorWidthGivesTheBitsOfFourLanes) {
    using ombrevallis::dsp::vectormath::Width;
    // A resonance and loud noise with a NaN, through cutting, releasing to the identity and cutting again,
    // in odd chunks, stereo and mono, at two rates and with narrow and wide neighbourhoods: outputs and every
    // published array must match.
    Stereo in = signal(30000, 2500.0, 5);
    for (std::size_t n = 0; n < in.left.size(); ++n) in.right[n] *= n > 20000 ? 300.0 : 1.0;
    in.left[9000] = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int channels;
        double rate;
        float detail;
    };
    for (const Width width : {Width::eight, Width::sixteen})
        for (const Case c : {Case{2, kRate, 0.6f}, Case{1, kRate, 0.0f}, Case{2, 44100.0, 1.0f}}) {
            SCOPED_TRACE("lanes " + std::to_string(static_cast<int>(width)) + ", channels " +
                         std::to_string(c.channels) + ", rate " + std::to_string(c.rate) + ", detail " +
                         std::to_string(c.detail));
            const auto cuttingAt = [&](float depth) {
                Settings s = cutting(depth);
                s.detail = c.detail;
                return s;
            };
            const int channels = c.channels;
            auto four = makeSmoother(cuttingAt(1.0f), c.rate);
            four->setWidth(Width::four);
            auto wide = makeSmoother(cuttingAt(1.0f), c.rate);
            wide->setWidth(width);
            if (wide->width() != width) continue;  // the processor lacks it
            ASSERT_EQ(four->width(), Width::four);
            Stereo a = in;
            Stereo b = in;
            bool cutSeen = false;
            for (std::size_t start = 0, chunk = 1; start < in.left.size(); start += chunk, chunk = chunk * 7 % 601) {
                if (start > 12000 && start < 14000) {
                    four->setSettings(cuttingAt(0.0f));
                    wide->setSettings(cuttingAt(0.0f));
                } else if (start >= 14000) {
                    four->setSettings(cuttingAt(1.0f));
                    wide->setSettings(cuttingAt(1.0f));
                }
                const auto n = static_cast<int>(std::min(chunk, in.left.size() - start));
                double* ioA[] = {a.left.data() + start, a.right.data() + start};
                double* ioB[] = {b.left.data() + start, b.right.data() + start};
                four->process(ioA, ioA, channels, n);
                wide->process(ioB, ioB, channels, n);
                ASSERT_EQ(std::memcmp(four->kernel.data(), wide->kernel.data(), sizeof four->kernel), 0)
                    << "at " << start;
                ASSERT_EQ(std::memcmp(four->excess.data(), wide->excess.data(), sizeof four->excess), 0);
                ASSERT_EQ(std::memcmp(four->cut.data(), wide->cut.data(), sizeof four->cut), 0);
                ASSERT_EQ(four->kernelIsIdentity, wide->kernelIsIdentity);
                cutSeen = cutSeen || !four->kernelIsIdentity;
            }
            EXPECT_TRUE(cutSeen);
            ASSERT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(double)), 0);
        }
}

// Direct form of the filter on the float input: taps in stored order, oldest sample first.
float convolve(const std::array<float, 512>& stored, const std::vector<double>& x, std::size_t n) {
    float y = 0.0f;
    for (std::size_t m = 0; m < 512; ++m) {
        const std::size_t age = 511 - m;
        const float sample = n >= age ? static_cast<float>(x[n - age]) : 0.0f;
        y += stored[m] * sample;
    }
    return y;
}

TEST(Smoother, NewKernelArrivesAtThreeQuartersOfTheHopAndCrossfadesOver128Samples) {
    auto smoother = makeSmoother(cutting());
    const Stereo in = signal(2048, 1000.0);
    Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.left.size())};
    std::vector<std::size_t> changes;
    std::array<float, 512> first{};
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        const auto before = smoother->kernel;
        double* inputs[] = {const_cast<double*>(&in.left[n]), const_cast<double*>(&in.right[n])};
        double* outputs[] = {&out.left[n], &out.right[n]};
        smoother->process(inputs, outputs, 2, 1);
        if (smoother->kernel != before) {
            if (changes.empty()) first = smoother->kernel;
            changes.push_back(n);
        }
    }
    ASSERT_GE(changes.size(), 2u);
    ASSERT_EQ(changes[0], kFirstKernelSample);
    for (std::size_t n : changes) EXPECT_EQ(n % 128, kFirstKernelSample % 128) << "kernel replaced at sample " << n;

    // From the identity to the first kernel: f = 0 on the replacing sample, then 1/128 .. 127/128.
    for (std::size_t n = kFirstKernelSample; n < kFirstKernelSample + 128; ++n) {
        const auto x = static_cast<float>(in.left[n]);
        const float f = static_cast<float>(n - kFirstKernelSample) * (1.0f / 128.0f);
        const float expected = x + (convolve(first, in.left, n) - x) * f;
        ASSERT_EQ(out.left[n], static_cast<double>(expected)) << "sample " << n;
    }
    // The next replacing sample plays the first kernel alone.
    const std::size_t next = kFirstKernelSample + 128;
    EXPECT_EQ(out.left[next], static_cast<double>(convolve(first, in.left, next)));
}

// Material that moves every branch of the analysis and the filter: a resonance that jumps to a new frequency
// and then gives way to quiet noise while the depth goes to 0 (playMoving), so that cuts attack and
// release, kernels follow kernels and the last ones return to the identity.
constexpr std::size_t kDepthOffAt = 10240;

Stereo moving() {
    Stereo in = signal(5000, 1500.0, 11);
    const Stereo second = signal(5000, 6000.0, 12);
    const Stereo quiet = signal(4000, 0.0, 13);
    in.left.insert(in.left.end(), second.left.begin(), second.left.end());
    in.right.insert(in.right.end(), second.right.begin(), second.right.end());
    for (std::size_t n = 0; n < quiet.left.size(); ++n) {
        in.left.push_back(0.01 * quiet.left[n]);
        in.right.push_back(0.01 * quiet.right[n]);
    }
    return in;
}

Settings movingSettings(float depth = 1.0f) {
    Settings s = cutting(depth);
    s.nodes[3].q = 4.0f;
    s.nodes[3].depth = 0.4f;
    s.nodes[5].on = false;
    s.attackMs = 5.0f;
    s.releaseMs = 5.0f;
    return s;
}

// Plays the moving material through a new smoother in calls of `chunk` frames (a divisor of kDepthOffAt),
// with `lanes` at most, calling after(start, frames, smoother, out) after each call.
template <typename After>
Stereo playMoving(const Stereo& in, std::size_t chunk, std::size_t lanes, After after) {
    auto smoother = makeSmoother(movingSettings());
    smoother->setWidth(static_cast<ombrevallis::dsp::vectormath::Width>(lanes));
    Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.left.size())};
    for (std::size_t start = 0; start < in.left.size(); start += chunk) {
        if (start == kDepthOffAt) smoother->setSettings(movingSettings(0.0f));
        const auto n = static_cast<int>(std::min(chunk, in.left.size() - start));
        double* inputs[] = {const_cast<double*>(in.left.data() + start), const_cast<double*>(in.right.data() + start)};
        double* outputs[] = {out.left.data() + start, out.right.data() + start};
        smoother->process(inputs, outputs, 2, n);
        after(start, n, *smoother);
    }
    return out;
}

// The filter, run in segments of many lengths (whole vector passes, one and two kernels), against the direct
// form of the kernels it holds and of their crossfade, at every vector width the processor has.
TEST(Smoother, FilterGivesTheBitsOfTheDirectFormAtEveryWidth) {
    const Stereo in = moving();
    // The kernels as they change, one sample at a time: the sample that replaces one, and the old and new one.
    struct Change {
        std::size_t at;
        std::array<float, 512> before, after;
        bool beforeIdentity, afterIdentity;
    };
    std::vector<Change> changes;
    std::array<float, 512> before = makeSmoother(movingSettings())->kernel;
    bool beforeIdentity = true;
    playMoving(in, 1, 16, [&](std::size_t n, int, const SmootherType& smoother) {
        if (smoother.kernel != before || smoother.kernelIsIdentity != beforeIdentity)
            changes.push_back({n, before, smoother.kernel, beforeIdentity, smoother.kernelIsIdentity});
        before = smoother.kernel;
        beforeIdentity = smoother.kernelIsIdentity;
    });
    ASSERT_GE(changes.size(), 20u);
    ASSERT_TRUE(changes.back().afterIdentity) << "the quiet end must bring the identity back";

    // Direct form: the new kernel's output faded in over 128 samples from the old one's.
    Stereo want{std::vector<double>(in.left.size()), std::vector<double>(in.left.size())};
    std::size_t next = 0;
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        while (next < changes.size() && changes[next].at <= n) ++next;
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<double>& x = channel == 0 ? in.left : in.right;
            const auto dry = static_cast<float>(x[n]);
            float y = dry;
            if (next > 0) {
                const Change& c = changes[next - 1];
                const float now = c.afterIdentity ? dry : convolve(c.after, x, n);
                y = now;
                if (n - c.at < 128) {
                    const float old = c.beforeIdentity ? dry : convolve(c.before, x, n);
                    y = old + (now - old) * (static_cast<float>(n - c.at) * (1.0f / 128.0f));
                }
            }
            (channel == 0 ? want.left : want.right)[n] = static_cast<double>(y);
        }
    }

    // Calls of these sizes cut the segments into runs of every length the filter treats apart: up to 32
    // outputs, and 3 to 8 outputs to each of sixteen lanes.
    for (std::size_t chunk : {256u, 160u, 80u, 40u})
        for (std::size_t lanes : {16u, 8u, 4u}) {
            SCOPED_TRACE("calls of " + std::to_string(chunk) + ", at most " + std::to_string(lanes) + " lanes");
            const Stereo out = playMoving(in, chunk, lanes, [](std::size_t, int, const SmootherType&) {});
            for (std::size_t n = 0; n < in.left.size(); ++n) {
                ASSERT_EQ(out.left[n], want.left[n]) << "sample " << n;
                ASSERT_EQ(out.right[n], want.right[n]) << "sample " << n;
            }
        }
}

// The analysis and the design give the same bits at every vector width: the levels, excesses, cuts and
// kernels after every chunk.
TEST(Smoother, AnalysisGivesTheSameBitsAtEveryWidth) {
    const Stereo in = moving();
    const auto trace = [&](std::size_t lanes) {
        std::vector<float> values;
        playMoving(in, 64, lanes, [&](std::size_t, int, const SmootherType& smoother) {
            values.insert(values.end(), smoother.excess.begin(), smoother.excess.end());
            values.insert(values.end(), smoother.cut.begin(), smoother.cut.end());
            values.insert(values.end(), smoother.kernel.begin(), smoother.kernel.end());
            values.push_back(smoother.largestCut);
        });
        return values;
    };
    const std::vector<float> four = trace(4);
    for (std::size_t lanes : {8u, 16u}) {
        SCOPED_TRACE("at most " + std::to_string(lanes) + " lanes");
        const std::vector<float> wide = trace(lanes);
        ASSERT_EQ(wide.size(), four.size());
        ASSERT_EQ(std::memcmp(wide.data(), four.data(), four.size() * sizeof(float)), 0);
    }
}

// Weight of the short analysis in the excess of long bin k: 0 up to 1500 Hz, 1 from 3000 Hz.
float blendAt(std::size_t k, float rate) {
    const float f = std::max(1.0f, static_cast<float>(k) * rate / 2048.0f);
    const float e = std::clamp(std::log2(f / 1500.0f), 0.0f, 1.0f);
    return e * e * (3.0f - 2.0f * e);
}

// The analysis of one hop written out plainly, bin by bin with the library's logarithm: levels of the
// Hann-windowed long and short frames, local maxima, the means over the two rings of each bin, and the blend
// toward the short analysis. mono holds every mono sample so far; the frame ends at sample `last`.
std::vector<float> plainExcess(const std::vector<float>& mono, std::size_t last, float detail, float rate) {
    const auto levels = [&](std::size_t size) {
        std::vector<float> frame(size), re(size / 2 + 1), im(size / 2 + 1), level(size / 2 + 1);
        float power = 0.0f;
        for (std::size_t n = 0; n < size; ++n) {
            const float w = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(n) / static_cast<float>(size));
            power += w * w;
            const std::size_t at = last + 1 + n;  // sample last + 1 - size + n, silence before the start
            frame[n] = at >= size ? mono[at - size] * w : 0.0f;
        }
        if (size == 2048)
            ombrevallis::dsp::RealFourierTransform<2048>().forward(frame.data(), re.data(), im.data());
        else
            ombrevallis::dsp::RealFourierTransform<512>().forward(frame.data(), re.data(), im.data());
        for (std::size_t k = 0; k < level.size(); ++k)
            level[k] = 10.0f * std::log10((1.0f / power) * (re[k] * re[k] + im[k] * im[k]) + 1e-20f);
        return level;
    };
    const float span = 2.0f * std::exp2(-3.0f * detail);
    const float ratios[4] = {std::exp2(-0.12f * span), std::exp2(0.12f * span), std::exp2(-0.5f * span),
                             std::exp2(0.5f * span)};
    // Each bin's level less the larger mean of the local maxima over its two rings.
    const auto excessOf = [&](const std::vector<float>& level, std::size_t radius, std::int64_t gap) {
        const auto bins = static_cast<std::int64_t>(level.size());
        std::vector<float> localMax(level.size()), prefix(level.size() + 1, 0.0f), excess(level.size(), 0.0f);
        for (std::int64_t i = 0; i < bins; ++i) {
            float m = level[static_cast<std::size_t>(std::max<std::int64_t>(i - static_cast<std::int64_t>(radius), 0))];
            for (std::int64_t b = i - static_cast<std::int64_t>(radius); b <= i + static_cast<std::int64_t>(radius);
                 ++b)
                if (b >= 0 && b < bins) m = std::max(m, level[static_cast<std::size_t>(b)]);
            localMax[static_cast<std::size_t>(i)] = m;
            prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + m;
        }
        const float delta = rate / static_cast<float>(2 * (bins - 1));
        for (std::int64_t k = 1; k < bins; ++k) {
            const float f = static_cast<float>(k) * delta;
            const auto nearest = [&](float ratio) { return static_cast<std::int64_t>(std::lround(ratio * f / delta)); };
            const std::int64_t innerLow = std::min(nearest(ratios[0]), k - gap);
            const std::int64_t innerHigh = std::max(nearest(ratios[1]), k + gap);
            const std::int64_t outerLow = std::min(nearest(ratios[2]), innerLow - 2);
            const std::int64_t outerHigh = std::max(nearest(ratios[3]), innerHigh + 2);
            const std::int64_t ring[2][2] = {{std::max<std::int64_t>(outerLow, 1), std::max<std::int64_t>(innerLow, 1)},
                                             {std::min(innerHigh + 1, bins), std::min(outerHigh + 1, bins)}};
            float mean[2];
            for (int q = 0; q < 2; ++q) {
                const std::int64_t size = ring[q][1] - ring[q][0];
                mean[q] = size > 0 ? (prefix[static_cast<std::size_t>(ring[q][1])] -
                                      prefix[static_cast<std::size_t>(ring[q][0])]) /
                                         static_cast<float>(size)
                                   : -1e9f;
            }
            const bool empty = ring[0][1] <= ring[0][0] && ring[1][1] <= ring[1][0];
            excess[static_cast<std::size_t>(k)] =
                empty ? 0.0f : level[static_cast<std::size_t>(k)] - std::max(mean[0], mean[1]);
        }
        return excess;
    };
    std::vector<float> excess = excessOf(levels(2048), 5, 6);
    const std::vector<float> shortExcess = excessOf(levels(512), 1, 2);
    for (std::size_t k = 0; k < excess.size(); ++k) {
        const float blend = blendAt(k, rate);
        if (blend > 0.0f) {
            const float p = static_cast<float>(k) * 0.25f;
            const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(p), 255);
            const float sh = shortExcess[i] + (shortExcess[i + 1] - shortExcess[i]) * (p - static_cast<float>(i));
            excess[k] += blend * (sh - excess[k]);
        }
    }
    return excess;
}

// The minimum-phase kernel of a cut written out plainly: triangular smoothing (edge bins repeat), the log
// magnitude, the real cepstrum folded to a causal one, its spectrum back to linear form with the library's
// exponential, cosine and sine, the impulse response with its last quarter tapered, stored time-reversed.
std::array<float, 512> plainKernel(const std::array<float, 1025>& cut, float rate) {
    ombrevallis::dsp::RealFourierTransform<2048> fft;
    std::vector<float> logMagnitude(1025), zero(1025, 0.0f), cepstrum(2048), re(1025), im(1025), impulse(2048);
    for (std::size_t k = 0; k < 1025; ++k) {
        const auto a = static_cast<std::int64_t>(std::lround(2.0f * blendAt(k, rate))) + 2;
        float sum = 0.0f;
        for (std::int64_t m = -a; m <= a; ++m)
            sum += static_cast<float>(a + 1 - std::abs(m)) *
                   cut[static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(k) + m, 0, 1024))];
        logMagnitude[k] = std::max(sum / static_cast<float>((a + 1) * (a + 1)), 0.0f) * -0.11512925f;
    }
    fft.inverse(logMagnitude.data(), zero.data(), cepstrum.data());
    for (std::size_t n = 1; n < 2048; ++n) cepstrum[n] = n < 1024 ? 2.0f * cepstrum[n] : n == 1024 ? cepstrum[n] : 0.0f;
    fft.forward(cepstrum.data(), re.data(), im.data());
    for (std::size_t k = 0; k < 1025; ++k) {
        const float g = std::exp(re[k]);
        const float phase = im[k];
        re[k] = g * std::cos(phase);
        im[k] = g * std::sin(phase);
    }
    fft.inverse(re.data(), im.data(), impulse.data());
    std::array<float, 512> kernel{};
    for (std::size_t t = 0; t < 512; ++t) {
        const float taper =
            t < 384 ? 1.0f : 0.5f + 0.5f * std::cos(static_cast<float>(t - 384) * 0.0078125f * 3.1415927f);
        kernel[511 - t] = impulse[t] * taper;
    }
    return kernel;
}

// Every hop, computed in vectors, against the plain steps: the excess against the plain analysis of the same
// frames (within the rounding of the logarithm); the cut against the plain per-bin step from that excess, the
// tables and the previous cut (soft knee of 6 dB over the threshold, scaled and limited to 20 dB, one pole
// toward it, below 1e-6 dB exactly 0); and every designed kernel against the plain design from its cut.
TEST(Smoother, AnalysisAndDesignFollowThePlainStepsEveryHop) {
    const Stereo in = moving();
    std::vector<float> mono(in.left.size());
    for (std::size_t n = 0; n < mono.size(); ++n)
        mono[n] = (static_cast<float>(in.left[n]) + static_cast<float>(in.right[n])) * 0.5f;
    for (std::size_t lanes : {16u, 4u}) {
        SCOPED_TRACE("at most " + std::to_string(lanes) + " lanes");
        std::array<float, 1025> previousCut{};
        std::array<float, 512> previousKernel = makeSmoother(movingSettings())->kernel;
        std::uint64_t frames = 0;
        std::size_t hops = 0, rising = 0, released = 0, designs = 0;
        playMoving(in, 1, lanes, [&](std::size_t n, int, const SmootherType& s) {
            if (s.kernel != previousKernel && !s.kernelIsIdentity) {
                ++designs;
                const std::array<float, 512> want = plainKernel(s.cut, s.sampleRate);
                for (std::size_t t = 0; t < 512; ++t)
                    ASSERT_NEAR(s.kernel[t], want[t], 1e-6f) << "kernel element " << t << " at sample " << n;
            }
            previousKernel = s.kernel;
            if (s.frameCounter == frames) return;
            frames = s.frameCounter;
            ++hops;
            // The spectra were taken a quarter of a hop before the cut.
            const std::vector<float> excess = plainExcess(mono, n - 32, s.settings.detail, s.sampleRate);
            float largest = 0.0f;
            for (std::size_t k = 0; k < excess.size(); ++k) {
                ASSERT_NEAR(s.excess[k], excess[k], 1e-3f) << "excess of bin " << k << " at sample " << n;
                const float x = s.excess[k] - s.threshold[k];
                const float knee = x <= -3.0f ? 0.0f : x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f;
                const float target = std::min(knee * s.settings.depth * 6.0f * s.weight[k] * s.nodeFactor[k], 20.0f);
                const float c = previousCut[k];
                float next = c + (target - c) * (target > c ? s.attackCoef[k] : s.releaseCoef[k]);
                if (next < 1e-6f) next = 0.0f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(s.cut[k]), std::bit_cast<std::uint32_t>(next))
                    << "cut of bin " << k << " at sample " << n << ": " << s.cut[k] << " vs " << next;
                rising += target > c ? 1 : 0;
                released += c > 0.0f && next == 0.0f ? 1 : 0;
                largest = std::max(largest, next);
            }
            ASSERT_EQ(s.largestCut, largest) << "at sample " << n;
            previousCut = s.cut;
        });
        EXPECT_GT(hops, 100u);
        EXPECT_GT(designs, 50u);
        EXPECT_GT(rising, 1000u);
        EXPECT_GT(released, 100u) << "cuts must also release to exactly 0";
    }
}

TEST(Smoother, ChannelHandling) {
    const Stereo in = signal(4096, 1200.0);

    // One channel: the analysis takes it unscaled, exactly as two identical channels averaged.
    auto twin = makeSmoother(cutting());
    const Stereo twinOut = run(*twin, Stereo{in.left, in.left}, 4096);
    auto mono = makeSmoother(cutting());
    std::vector<double> monoOut(in.left.size());
    double* monoIn[] = {const_cast<double*>(in.left.data())};
    double* monoOutPtr[] = {monoOut.data()};
    mono->process(monoIn, monoOutPtr, 1, 4096);
    EXPECT_EQ(monoOut, twinOut.left);
    EXPECT_FALSE(mono->kernelIsIdentity);

    // Three channels: the third passes exactly, and in place it is left alone.
    auto three = makeSmoother(cutting());
    std::vector<double> third = in.right;
    third[17] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> l(4096), r(4096), t(4096);
    double* ins[] = {const_cast<double*>(in.left.data()), const_cast<double*>(in.right.data()), third.data()};
    double* outs[] = {l.data(), r.data(), t.data()};
    three->process(ins, outs, 3, 4096);
    EXPECT_EQ(std::memcmp(t.data(), third.data(), t.size() * sizeof(double)), 0);
    const Stereo twoOut = run(*makeSmoother(cutting()), in, 4096);
    EXPECT_EQ(l, twoOut.left);
    EXPECT_EQ(r, twoOut.right);

    std::vector<double> untouched = third;
    double* io[] = {l.data(), r.data(), untouched.data()};
    three->process(io, io, 3, 4096);
    EXPECT_EQ(std::memcmp(untouched.data(), third.data(), third.size() * sizeof(double)), 0);

    // Nothing happens without channels or frames.
    std::vector<double> sentinel(8, 5.0);
    double* sIn[] = {sentinel.data(), sentinel.data()};
    double* sOut[] = {l.data(), r.data()};
    l.assign(8, -1.0);
    const auto frames = three->frameCounter;
    three->process(sIn, sOut, 0, 8);
    three->process(sIn, sOut, 2, 0);
    EXPECT_EQ(l, std::vector<double>(8, -1.0));
    EXPECT_EQ(three->frameCounter, frames);
}

// A change of channel count between calls: a run on one channel is a run on two identical channels, so that
// when the right channel comes back its filter holds the samples it would hold in a smoother that had two
// channels throughout (the left one's while mono), not what it held before the mono run.
TEST(Smoother, ChannelCountChangesPlayAsTwoIdenticalChannelsWould) {
    const Stereo in = moving();
    struct Run {
        int channels;
        std::size_t frames;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        std::size_t chunk;
    };
    const Case cases[] = {
        {"mono first, then stereo", {{1, 3000}, {2, 11000}}, 256},
        {"a mono run shorter than the kernel", {{2, 3000}, {1, 300}, {2, 10700}}, 37},
        {"a long mono run between stereo runs", {{2, 2000}, {1, 5000}, {2, 7000}}, 128},
        {"mono blocks among stereo ones", {{2, 1000}, {1, 64}, {2, 200}, {1, 700}, {2, 12036}}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto switched = makeSmoother(movingSettings());
        auto twin = makeSmoother(movingSettings());
        Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.left.size())};
        Stereo expected = out;
        std::size_t start = 0;
        for (const Run& r : c.runs) {
            for (std::size_t done = 0; done < r.frames; done += c.chunk) {
                const std::size_t at = start + done;
                const auto n = static_cast<int>(std::min(c.chunk, r.frames - done));
                double* left = const_cast<double*>(in.left.data() + at);
                double* right = r.channels == 2 ? const_cast<double*>(in.right.data() + at) : left;
                double* inputs[] = {left, right};
                double* outputs[] = {out.left.data() + at, out.right.data() + at};
                switched->process(inputs, outputs, r.channels, n);
                double* twinOutputs[] = {expected.left.data() + at, expected.right.data() + at};
                twin->process(inputs, twinOutputs, 2, n);
            }
            // Mono writes no right channel: those samples are not compared.
            if (r.channels == 1) std::copy_n(expected.right.begin() + start, r.frames, out.right.begin() + start);
            start += r.frames;
            if (&r != &c.runs.back()) {
                EXPECT_FALSE(switched->kernelIsIdentity) << "the filter must be at work when the channels change";
            }
        }
        ASSERT_EQ(start, in.left.size());
        // The first sample that differs, or the length when none does.
        const auto firstDifference = [](const std::vector<double>& a, const std::vector<double>& b) {
            return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
        };
        EXPECT_EQ(firstDifference(out.left, expected.left), start);
        EXPECT_EQ(firstDifference(out.right, expected.right), start);
    }
}

TEST(Smoother, NonFiniteInputActsAsSilenceAndNeverReachesTheOutput) {
    const Stereo clean = signal(12000, 1000.0);
    Stereo dirty = clean;
    Stereo zeroed = clean;
    for (std::size_t n : {100u, 3000u, 3001u, 7000u}) {
        dirty.left[n] = std::numeric_limits<double>::quiet_NaN();
        dirty.right[n] = n == 3001 ? -std::numeric_limits<double>::infinity() : 1e300;
        zeroed.left[n] = 0.0;
        zeroed.right[n] = 0.0;
    }
    auto a = makeSmoother(cutting());
    auto b = makeSmoother(cutting());
    const Stereo outDirty = run(*a, dirty, 256);
    const Stereo outZeroed = run(*b, zeroed, 256);
    EXPECT_EQ(outDirty.left, outZeroed.left);
    EXPECT_EQ(outDirty.right, outZeroed.right);
    for (double v : outDirty.left) ASSERT_TRUE(std::isfinite(v));
    EXPECT_FALSE(a->kernelIsIdentity);
    EXPECT_GT(a->largestCut, 1.0f);
}

TEST(Smoother, DepthZeroReleasesEveryCutToExactlyZero) {
    auto smoother = makeSmoother(cutting());
    const Stereo in = signal(96000, 1000.0);
    Stereo first{std::vector<double>(in.left.begin(), in.left.begin() + 24000),
                 std::vector<double>(in.right.begin(), in.right.begin() + 24000)};
    run(*smoother, first, 512);
    ASSERT_GT(smoother->largestCut, 1.0f);

    Settings off = cutting(0.0f);
    off.releaseMs = 5.0f;
    smoother->setSettings(off);
    float previous = smoother->cut[binOf(1000.0)];
    Stereo hop{std::vector<double>(128), std::vector<double>(128)};
    for (std::size_t start = 24000; start + 128 <= in.left.size(); start += 128) {
        std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(start), 128, hop.left.begin());
        std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(start), 128, hop.right.begin());
        run(*smoother, hop, 128);
        ASSERT_LE(smoother->cut[binOf(1000.0)], previous);
        previous = smoother->cut[binOf(1000.0)];
    }
    for (std::size_t k = 0; k < 1025; ++k) ASSERT_EQ(smoother->cut[k], 0.0f) << "bin " << k;
    EXPECT_TRUE(smoother->kernelIsIdentity);
}

// A smoother whose first kernel was designed from a cut of cutDb in every bin: the cut is replaced after
// the cut update on sample 159 and before the design on 191. Returns the input and output too.
struct Designed {
    std::unique_ptr<SmootherType> smoother;
    Stereo in;
    Stereo out;
};

Designed designedFrom(float cutDb) {
    Designed d{makeSmoother(cutting()), signal(kFirstKernelSample + 64, 0.0), {}};
    const auto split = [&](std::size_t from, std::size_t to) {
        return Stereo{std::vector<double>(d.in.left.begin() + static_cast<std::ptrdiff_t>(from),
                                          d.in.left.begin() + static_cast<std::ptrdiff_t>(to)),
                      std::vector<double>(d.in.right.begin() + static_cast<std::ptrdiff_t>(from),
                                          d.in.right.begin() + static_cast<std::ptrdiff_t>(to))};
    };
    d.out = run(*d.smoother, split(0, 160), 160);
    d.smoother->cut.fill(cutDb);
    d.smoother->largestCut = 1.0f;
    const Stereo tail = run(*d.smoother, split(160, d.in.left.size()), d.in.left.size() - 160);
    d.out.left.insert(d.out.left.end(), tail.left.begin(), tail.left.end());
    d.out.right.insert(d.out.right.end(), tail.right.begin(), tail.right.end());
    return d;
}

TEST(Smoother, KernelFromAFlatCutHasTheMatchingDcGain) {
    for (float cutDb : {1.0f, 6.0f, 20.0f}) {
        SCOPED_TRACE(testing::Message() << "flat cut " << cutDb << " dB");
        const auto d = designedFrom(cutDb);
        ASSERT_FALSE(d.smoother->kernelIsIdentity);
        float sum = 0.0f;
        for (float tap : d.smoother->kernel) sum += tap;
        const float gain = std::pow(10.0f, -cutDb / 20.0f);
        EXPECT_NEAR(sum, gain, 0.01f);
        // Minimum phase: the energy sits at the start of the response (the end of the stored kernel).
        EXPECT_GT(std::abs(d.smoother->kernel[511]), 0.5f * gain);
    }
}

TEST(Smoother, NonFiniteKernelFallsBackToTheUnitImpulse) {
    const auto d = designedFrom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(d.smoother->kernelIsIdentity);
    for (std::size_t m = 0; m < 512; ++m) ASSERT_EQ(d.smoother->kernel[m], m == 511 ? 1.0f : 0.0f) << "element " << m;
    for (std::size_t n = 0; n < d.in.left.size(); ++n)
        ASSERT_EQ(d.out.left[n], static_cast<double>(static_cast<float>(d.in.left[n]))) << "sample " << n;
}

TEST(Smoother, ThresholdAndNodeDepthCurves) {
    const Nodes defaults = Settings{}.nodes;
    for (float x = 4.0f; x < 15.0f; x += 0.37f) {
        EXPECT_EQ(SmootherType::thresholdAt(defaults, x), 12.0f);
        EXPECT_EQ(SmootherType::nodeDepthAt(defaults, x).depth, 1.0f);
        EXPECT_EQ(SmootherType::nodeDepthAt(defaults, x).weight, 0.0f);
    }

    Nodes one = defaults;
    one[2].threshold = 0.0f;
    one[2].depth = 0.25f;
    const float at = std::log2(one[2].freq);
    EXPECT_FLOAT_EQ(SmootherType::thresholdAt(one, at), 0.0f);
    EXPECT_FLOAT_EQ(SmootherType::nodeDepthAt(one, at).depth, 0.25f);
    EXPECT_FLOAT_EQ(SmootherType::nodeDepthAt(one, at).weight, 12.0f);

    Nodes below = one;
    below[2].threshold = -5.0f;  // counts as 0
    EXPECT_EQ(SmootherType::thresholdAt(below, at), SmootherType::thresholdAt(one, at));
    Nodes off = one;
    off[2].on = false;
    EXPECT_EQ(SmootherType::thresholdAt(off, at), 12.0f);
    EXPECT_EQ(SmootherType::nodeDepthAt(off, at).depth, 1.0f);

    Nodes stacked = defaults;
    for (auto& node : stacked) {
        node.freq = 1000.0f;
        node.threshold = 0.0f;
    }
    EXPECT_EQ(SmootherType::thresholdAt(stacked, std::log2(1000.0f)), -6.0f);
}

TEST(Smoother, SanitisesRatesAndSettings) {
    const Settings base = cutting();
    auto reference = makeSmoother(base);
    for (double rate :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << " Hz");
        auto smoother = makeSmoother(base, rate);
        EXPECT_EQ(smoother->sampleRate, 48000.0f);
        EXPECT_EQ(smoother->attackCoef, reference->attackCoef);
        EXPECT_EQ(smoother->weight, reference->weight);
    }

    Settings nanAttack = base;
    nanAttack.attackMs = std::numeric_limits<float>::quiet_NaN();
    nanAttack.nodes[3].q = std::numeric_limits<float>::infinity();
    auto sanitised = makeSmoother(nanAttack);
    EXPECT_EQ(sanitised->attackCoef, reference->attackCoef);
    EXPECT_EQ(sanitised->threshold, reference->threshold);
    EXPECT_EQ(sanitised->settings.attackMs, 44.8f);

    Settings wild = base;
    wild.depth = 3.0f;
    wild.detail = -1.0f;
    sanitised->setSettings(wild);
    EXPECT_EQ(sanitised->settings.depth, 1.0f);
    EXPECT_EQ(sanitised->settings.detail, 0.0f);
}

TEST(Smoother, PrepareMakesTheNextSettingsApplyAgain) {
    const Settings s = cutting();
    auto smoother = makeSmoother(s, 48000.0);
    ASSERT_TRUE(smoother->settingsApplied);
    const auto at48 = smoother->releaseCoef;
    smoother->setSettings(s);
    EXPECT_EQ(smoother->releaseCoef, at48);

    smoother->prepare(96000.0);
    EXPECT_FALSE(smoother->settingsApplied);
    smoother->setSettings(s);
    EXPECT_TRUE(smoother->settingsApplied);
    EXPECT_NE(smoother->releaseCoef, at48);
    EXPECT_EQ(smoother->releaseCoef, makeSmoother(s, 96000.0)->releaseCoef);
}

TEST(Smoother, ResetClearsTheFilterButKeepsTheFrameCounter) {
    auto smoother = makeSmoother(cutting());
    const Stereo in = signal(8192, 1000.0);
    run(*smoother, in, 512);
    ASSERT_FALSE(smoother->kernelIsIdentity);
    const auto frames = smoother->frameCounter;
    smoother->reset();
    EXPECT_TRUE(smoother->kernelIsIdentity);
    EXPECT_EQ(smoother->frameCounter, frames);
    EXPECT_EQ(smoother->largestCut, 0.0f);

    // After the reset the filter starts afresh: same output as a new instance.
    const Stereo afterReset = run(*smoother, in, 512);
    const Stereo fresh = run(*makeSmoother(cutting()), in, 512);
    EXPECT_EQ(afterReset.left, fresh.left);
}

}  // namespace

}  // namespace ovtest
