#include "dsp/Smoother.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// Products and sums stay separately rounded, whatever the processor: the build turns contraction off for
// this file, and clang is told so here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace ombrevallis::dsp {

namespace {

// FIR over a run of outputs of one or two channels: y[o] = sum_m taps[m] * samples[o + m], m ascending from
// 0, each output accumulated on its own in single precision (product rounded, then added), so that every
// vector path gives the bits of a plain loop. Vectorised across outputs: kVectors vectors of V hold
// consecutive outputs of each of kGroup channels; with second taps both kernels share each load. Outputs
// are written in whole passes, so each out must have room for count rounded up to a pass and the samples
// must be readable that far (the values there are unused).
template <typename V, std::size_t kVectors, std::size_t kGroup, bool kSecond>
[[gnu::always_inline]] inline void convolvePasses(const float* const* samples, std::size_t begin, std::size_t count,
                                                  std::size_t taps, const float* firstTaps, const float* secondTaps,
                                                  float* const* firstOut, float* const* secondOut)
{
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kPass = kLanes * kVectors;
    for (std::size_t o = begin; o < count; o += kPass)
    {
        V a[kGroup][kVectors] = {};
        V b[kGroup][kVectors] = {};
        // The accumulators must stay in registers: the loops over channels and vectors are unrolled.
        for (std::size_t m = 0; m < taps; ++m)
        {
            const float k = firstTaps[m];
            const float j = kSecond ? secondTaps[m] : 0.0f;
#pragma GCC unroll 4
            for (std::size_t c = 0; c < kGroup; ++c)
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kVectors; ++v)
                {
                    V x;
                    std::memcpy(&x, samples[c] + o + m + v * kLanes, sizeof x);
                    const V p = x * k;
                    a[c][v] += p;
                    if constexpr (kSecond)
                    {
                        const V q = x * j;
                        b[c][v] += q;
                    }
                }
        }
#pragma GCC unroll 4
        for (std::size_t c = 0; c < kGroup; ++c)
        {
            std::memcpy(firstOut[c] + o, a[c], sizeof a[c]);
            if constexpr (kSecond)
                std::memcpy(secondOut[c] + o, b[c], sizeof b[c]);
        }
    }
}

// A group of channels: whole passes of kVectors vectors first, then single vectors for the rest, so that
// short runs cost little.
template <typename V, std::size_t kVectors, std::size_t kGroup>
[[gnu::always_inline]] inline void convolveGroup(const float* const* samples, std::size_t count, std::size_t taps,
                                                 const float* firstTaps, const float* secondTaps,
                                                 float* const* firstOut, float* const* secondOut)
{
    constexpr std::size_t kPass = sizeof(V) / sizeof(float) * kVectors;
    const std::size_t whole = count / kPass * kPass;
    if (secondTaps != nullptr)
    {
        convolvePasses<V, kVectors, kGroup, true>(samples, 0, whole, taps, firstTaps, secondTaps, firstOut, secondOut);
        convolvePasses<V, 1, kGroup, true>(samples, whole, count, taps, firstTaps, secondTaps, firstOut, secondOut);
    }
    else
    {
        convolvePasses<V, kVectors, kGroup, false>(samples, 0, whole, taps, firstTaps, nullptr, firstOut, nullptr);
        convolvePasses<V, 1, kGroup, false>(samples, whole, count, taps, firstTaps, nullptr, firstOut, nullptr);
    }
}

// Channels in groups of kGroup, then one by one for the rest, each with one or two kernels.
template <typename V, std::size_t kVectors, std::size_t kGroup>
[[gnu::always_inline]] inline void convolveChannels(const float* const* samples, std::size_t channels,
                                                    std::size_t count, std::size_t taps, const float* firstTaps,
                                                    const float* secondTaps, float* const* firstOut,
                                                    float* const* secondOut)
{
    std::size_t c = 0;
    for (; c + kGroup <= channels; c += kGroup)
        convolveGroup<V, kVectors, kGroup>(samples + c, count, taps, firstTaps, secondTaps, firstOut + c,
                                           secondTaps != nullptr ? secondOut + c : nullptr);
    for (; c < channels; ++c)
        convolveGroup<V, kVectors, 1>(samples + c, count, taps, firstTaps, secondTaps, firstOut + c,
                                      secondTaps != nullptr ? secondOut + c : nullptr);
}

using Vec4 = float __attribute__((vector_size(16)));
using Vec8 = float __attribute__((vector_size(32)));
using Vec16 = float __attribute__((vector_size(64)));
constexpr std::size_t kPassOutputs = 32; // the widest pass of the paths below

using ConvolveFunction = void (*)(const float* const*, std::size_t, std::size_t, std::size_t, const float*,
                                  const float*, float* const*, float* const*);

void convolvePlain(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                   const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut)
{
    convolveChannels<Vec4, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

__attribute__((target("avx"))) void convolveAvx(const float* const* samples, std::size_t channels, std::size_t count,
                                                 std::size_t taps, const float* firstTaps, const float* secondTaps,
                                                 float* const* firstOut, float* const* secondOut)
{
    convolveChannels<Vec8, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

// AVX-512 brings fused multiply-add, which gcc would otherwise contract the products and sums into.
#if defined(__clang__)
#define OMBREVALLIS_SEPARATE_ROUNDING // clang fuses only within one expression; the body splits them
#else
#define OMBREVALLIS_SEPARATE_ROUNDING __attribute__((optimize("fp-contract=off")))
#endif

OMBREVALLIS_SEPARATE_ROUNDING __attribute__((target("avx512f"))) void
convolveAvx512(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
               const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut)
{
    convolveChannels<Vec16, 2, 2>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

// The widest path the processor has, up to `lanes`; every path gives identical results (no fused multiply-add).
ConvolveFunction widestConvolve(std::size_t lanes)
{
    __builtin_cpu_init();
    if (lanes >= 16 && __builtin_cpu_supports("avx512f"))
        return &convolveAvx512;
    if (lanes >= 8 && __builtin_cpu_supports("avx"))
        return &convolveAvx;
    return &convolvePlain;
}

// Per-bin passes run V-wide (4, 8 or 16 bins at a time) through the same operations as one bin, so every
// width gives the bits of the scalar form; pick(m, a, b) is m ? a : b.
using vectormath::Float4;
using vectormath::MaskOf;
using vectormath::kLanesOf;
using vectormath::load;
using vectormath::store;

float pick(bool m, float a, float b)
{
    return m ? a : b;
}

template <typename V>
V pick(const MaskOf<V>& m, const V& a, const V& b)
{
    return vectormath::select<V>(m, a, b);
}

float magnitude(float v)
{
    return std::abs(v);
}

template <typename V>
V magnitude(const V& v)
{
    return vectormath::absolute(v);
}

// The instruction sets that passes of the given width use.
detail::Processor processorFor(std::size_t lanes)
{
    return detail::available({lanes >= 8, lanes >= 8, lanes >= 16});
}

// Level in dB of W bins of a spectrum: 10 log10(scale |X|^2 + 1e-20); the floor keeps silence finite.
template <typename W>
[[gnu::always_inline]] inline void levelsAt(const float* re, const float* im, float scale, float* out)
{
    const W r = load<W>(re);
    const W i = load<W>(im);
    store(out, 10.0f * vectormath::log10<W>(scale * (r * r + i * i) + 1e-20f));
}

template <typename V>
[[gnu::always_inline]] inline void powerLevels(const float* re, const float* im, float scale, std::size_t bins,
                                               float* out)
{
    std::size_t k = 0;
    for (; k + kLanesOf<V> <= bins; k += kLanesOf<V>)
        levelsAt<V>(re + k, im + k, scale, out + k);
    for (; k + 4 <= bins; k += 4)
        levelsAt<Float4>(re + k, im + k, scale, out + k);
    for (; k < bins; ++k)
        out[k] = 10.0f * std::log10(scale * (re[k] * re[k] + im[k] * im[k]) + 1e-20f);
}

// Largest level over each bin and its radius neighbours on each side (fewer at the edges).
template <typename V>
[[gnu::always_inline]] inline void localMaxima(const float* levels, std::size_t bins, std::size_t radius, float* out)
{
    const auto scalar = [&](std::size_t i) {
        const std::size_t first = i >= radius ? i - radius : 0;
        const std::size_t last = std::min(bins - 1, i + radius);
        float m = levels[first];
        for (std::size_t b = first + 1; b <= last; ++b)
            m = pick(m < levels[b], levels[b], m);
        out[i] = m;
    };
    std::size_t i = 0;
    for (; i < radius; ++i)
        scalar(i);
    for (; i + kLanesOf<V> + radius <= bins; i += kLanesOf<V>)
    {
        const float* first = levels + i - radius;
        V m = load<V>(first);
        for (std::size_t b = 1; b <= 2 * radius; ++b)
        {
            const V x = load<V>(first + b);
            m = pick<V>(m < x, x, m);
        }
        store(out + i, m);
    }
    for (; i < bins; ++i)
        scalar(i);
}

// Excess of each bin over its neighbourhood: its level minus the louder of the means of the local maxima
// over its two rings (the lower on a tie; an empty ring counts as -1e9), 0 when both rings are empty.
// sums: prefix sums of the local maxima; rings: the bins' lower start, lower end, upper start and upper
// end (each ring is [start, end)) and the two rings' sizes; bounds: scratch for the gathered sums.
template <typename V, std::size_t kBinCount, std::size_t kScratch>
[[gnu::always_inline]] inline void ringExcess(const float* levels, const float* sums,
                                              const std::array<std::array<std::uint32_t, kBinCount>, 4>& rings,
                                              const std::array<std::array<float, kBinCount>, 2>& sizes,
                                              std::array<std::array<float, kScratch>, 4>& bounds,
                                              std::size_t bins, float* out)
{
    for (std::size_t q = 0; q < 4; ++q)
        detail::gather<1>(processorFor(kLanesOf<V>), sums, rings[q].data(), bins, bounds[q].data());
    const auto excessOf = [&]<typename W>(std::size_t k) {
        const W lowerSize = load<W>(&sizes[0][k]);
        const W upperSize = load<W>(&sizes[1][k]);
        const W none = W{} - 1e9f;
        const W one = W{} + 1.0f;
        const W lowerMean = (load<W>(&bounds[1][k]) - load<W>(&bounds[0][k])) / pick<W>(lowerSize > W{}, lowerSize, one);
        const W upperMean = (load<W>(&bounds[3][k]) - load<W>(&bounds[2][k])) / pick<W>(upperSize > W{}, upperSize, one);
        const W lower = pick<W>(lowerSize > W{}, lowerMean, none);
        const W upper = pick<W>(upperSize > W{}, upperMean, none);
        const W ref = pick<W>(upper > lower, upper, lower);
        const MaskOf<W> empty = (lowerSize <= W{}) & (upperSize <= W{});
        store(out + k, pick<W>(empty, W{}, load<W>(levels + k) - ref));
    };
    std::size_t k = 0;
    for (; k + kLanesOf<V> <= bins; k += kLanesOf<V>)
        excessOf.template operator()<V>(k);
    for (; k + 4 <= bins; k += 4)
        excessOf.template operator()<Float4>(k);
    for (; k < bins; ++k)
    {
        const auto mean = [&](std::size_t q) {
            const float size = sizes[q][k];
            return size > 0.0f ? (bounds[2 * q + 1][k] - bounds[2 * q][k]) / size : -1e9f;
        };
        const float lower = mean(0);
        const float upper = mean(1);
        const float ref = upper > lower ? upper : lower;
        const bool empty = sizes[0][k] <= 0.0f && sizes[1][k] <= 0.0f;
        out[k] = empty ? 0.0f : levels[k] - ref;
    }
}

// One hop of the cut of a bin (or V of them): soft knee of 6 dB over the threshold, scaled by depth,
// weighting and node factor, limited to 20 dB, then one pole towards it (attack when rising, release when
// falling). e: excess over the neighbourhood, t: threshold, c: running cut, all dB. A result below 1e-6 dB
// snaps to 0; a non-finite one (from an overflowing spectrum, which would otherwise stay until a reset)
// becomes 0.
template <typename T>
[[gnu::always_inline]] inline T cutStep(const T& e, const T& t, const T& weight, const T& nodeFactor, const T& c,
                                        const T& attack, const T& release, float depth)
{
    const T zero{};
    const T x = e - t;
    const T soft = (x + 3.0f) * (x + 3.0f) / 12.0f;
    const T knee = pick(x >= zero + 3.0f, x, pick(x > zero - 3.0f, soft, zero));
    const T wanted = knee * depth * 6.0f * weight * nodeFactor;
    const T target = pick(zero + 20.0f < wanted, zero + 20.0f, wanted);
    const T coefficient = pick(target > c, attack, release);
    const T next = c + (target - c) * coefficient;
    const T finite = pick(magnitude(next) <= zero + std::numeric_limits<float>::max(), next, zero);
    return pick(next < zero + 1e-6f, zero, finite);
}

// out[n] = ring[(oldest + n) mod size] * window[n] for n < count: the oldest samples of a ring, windowed.
template <typename V>
[[gnu::always_inline]] inline void windowedFrame(const float* ring, std::size_t size, std::size_t oldest,
                                                 const float* windowGains, std::size_t count, float* out)
{
    const auto run = [&](const float* from, const float* gains, std::size_t length, float* to) {
        std::size_t n = 0;
        for (; n + kLanesOf<V> <= length; n += kLanesOf<V>)
            store(to + n, load<V>(from + n) * load<V>(gains + n));
        for (; n < length; ++n)
            to[n] = from[n] * gains[n];
    };
    const std::size_t start = oldest & (size - 1);
    const std::size_t first = std::min(count, size - start);
    run(ring + start, windowGains, first, out);
    run(ring, windowGains + first, count - first, out + first);
}

// Triangular smoothing over a bins each side of bins k..k+lanes-1 (none of them near an edge):
// sum over m = -a..a of (a + 1 - |m|) cut[k + m], ascending m, divided by (a + 1)^2.
template <typename V, int kA>
[[gnu::always_inline]] inline V triangle(const float* cut, std::size_t k)
{
    V sum{};
#pragma GCC unroll 9
    for (int m = -kA; m <= kA; ++m)
        sum += static_cast<float>(kA + 1 - (m < 0 ? -m : m)) * load<V>(cut + static_cast<std::ptrdiff_t>(k) + m);
    return sum / static_cast<float>((kA + 1) * (kA + 1));
}

template <typename T>
T clampValue(T v, T lo, T hi)
{
    return std::min(std::max(v, lo), hi);
}

float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// Gaussian weight of a node (frequency in Hz, q) at x = log2 of a frequency; larger q is narrower.
float influence(float freq, float q, float x)
{
    const float c = std::log2(std::max(freq, 1.0f));
    const float d = (x - c) * std::max(q, 0.05f) * 1.6f;
    return std::exp(-0.5f * (d * d));
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kNeperPerDecibel = -0.11512925f; // -ln(10) / 20


// Smoothed cut (triangle of half-width a = 2..4) and its log magnitude for W bins from k.
template <typename W>
[[gnu::always_inline]] inline void smoothRun(const float* cut, std::size_t k, std::int32_t a, float* smoothed,
                                             float* logMagnitude)
{
    W value;
    if (a == 2)
        value = triangle<W, 2>(cut, k);
    else if (a == 3)
        value = triangle<W, 3>(cut, k);
    else
        value = triangle<W, 4>(cut, k);
    store(smoothed + k, value);
    store(logMagnitude + k, pick<W>(value < W{}, W{}, value) * kNeperPerDecibel);
}

// Spectrum of W bins from its natural-log magnitude and phase: g cos, g sin with g = exp(magnitude).
template <typename W>
[[gnu::always_inline]] inline void polarAt(const float* logMagnitude, const float* phase, float* re, float* im)
{
    const W g = vectormath::exp<W>(load<W>(logMagnitude));
    W sine, cosine;
    vectormath::sinCos<W>(load<W>(phase), sine, cosine);
    store(re, g * cosine);
    store(im, g * sine);
}
} // namespace

#define OMBREVALLIS_SMOOTHER_TEMPLATE                                                                              \
    template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop,                  \
              std::size_t kChannels, std::size_t kTaps>
#define OMBREVALLIS_SMOOTHER Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>

OMBREVALLIS_SMOOTHER_TEMPLATE
OMBREVALLIS_SMOOTHER::Smoother()
{
    static_assert(kSegment + 64 >= kSegment + kPassOutputs, "the output scratch must hold a whole pass");
    // Half cosine from 1 at the first tapered tap to nearly 0 at the last.
    constexpr float kTaperStep = 1.0f / static_cast<float>(kTaps - kTaperStart);
    for (std::size_t t = 0; t < taper.size(); ++t)
        taper[t] = 0.5f + 0.5f * std::cos(static_cast<float>(t) * kTaperStep * kPi);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
float OMBREVALLIS_SMOOTHER::thresholdAt(const std::array<Node, kNodes>& nodes, float x)
{
    float t = 12.0f;
    for (const Node& node : nodes)
    {
        if (!node.on)
            continue;
        const float g = influence(node.freq, node.q, x);
        t += g * (clampValue(node.threshold, 0.0f, 12.0f) - 12.0f);
    }
    return std::max(t, -6.0f);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
typename OMBREVALLIS_SMOOTHER::NodeDepth OMBREVALLIS_SMOOTHER::nodeDepthAt(const std::array<Node, kNodes>& nodes,
                                                                           float x)
{
    float weightSum = 0.0f;
    float depthSum = 0.0f;
    for (const Node& node : nodes)
    {
        if (!node.on)
            continue;
        const float g = influence(node.freq, node.q, x);
        const float w = (12.0f - clampValue(node.threshold, 0.0f, 12.0f)) * g;
        weightSum += w;
        depthSum += clampValue(node.depth, 0.0f, 1.0f) * w;
    }
    NodeDepth result;
    result.depth = weightSum > 1e-6f ? depthSum / weightSum : 1.0f;
    result.weight = weightSum;
    return result;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::prepare(double rate)
{
    // A rate that is not positive and finite (also after rounding to float) counts as 48000.
    const auto asFloat = static_cast<float>(rate);
    sampleRate = rate > 0.0 && std::isfinite(asFloat) ? asFloat : 48000.0f;

    float power = 0.0f;
    for (std::size_t n = 0; n < kFrame; ++n)
    {
        window[n] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(n) / static_cast<float>(kFrame));
        power += window[n] * window[n];
    }
    analysisPowerScale = 1.0f / power;

    power = 0.0f;
    for (std::size_t n = 0; n < kShortFrame; ++n)
    {
        shortWindow[n] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(n) / static_cast<float>(kShortFrame));
        power += shortWindow[n] * shortWindow[n];
    }
    shortPowerScale = 1.0f / power;

    std::array<float, 8> breakLog2{};
    for (std::size_t r = 0; r < breakLog2.size(); ++r)
        breakLog2[r] = std::log2(weightFrequencies[r]);

    for (std::size_t k = 0; k < kBins; ++k)
    {
        const float f = std::max(1.0f, static_cast<float>(k) * sampleRate / static_cast<float>(kFrame));
        const float lf = std::log2(f);
        binLog2[k] = lf;

        // Weighting: 0 up to 100 Hz rising to the first breakpoint at 200 Hz, then linear in log2(f)
        // between breakpoints, flat above the last.
        float w = weightValues.back();
        if (breakLog2[0] >= lf)
        {
            w = clampValue(lf - (breakLog2[0] - 1.0f), 0.0f, 1.0f) * weightValues[0];
        }
        else
        {
            for (std::size_t r = 1; r < breakLog2.size(); ++r)
            {
                if (breakLog2[r] >= lf)
                {
                    const float t = (lf - breakLog2[r - 1]) / (breakLog2[r] - breakLog2[r - 1]);
                    w = weightValues[r - 1] + (weightValues[r] - weightValues[r - 1]) * t;
                    break;
                }
            }
        }
        weight[k] = w;

        attackFactor[k] = clampValue(std::pow(2000.0f / f, attackExponent), 0.5f, 3.0f);
        releaseFactor[k] = clampValue(std::pow(2000.0f / f, releaseExponent), 0.5f, 3.0f);

        const float e = clampValue(std::log2(f / 1500.0f), 0.0f, 1.0f);
        blend[k] = e * e * (3.0f - 2.0f * e);
        smoothHalfWidth[k] = static_cast<std::int32_t>(std::lround(2.0f * blend[k])) + 2;
    }

    settingsApplied = false;
    reset();
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::reset()
{
    monoRing.fill(0.0f);
    shortExcess.fill(0.0f);
    cut.fill(0.0f);
    excess.fill(0.0f);
    historyL.fill(0.0f);
    historyR.fill(0.0f);
    kernel.fill(0.0f);
    kernel[kTaps - 1] = 1.0f;
    previousKernel = kernel;
    kernelIsIdentity = true;
    previousIsIdentity = true;
    stage = 0;
    ringPos = 0;
    historyPos = 0;
    hopCounter = 0;
    crossfadeCounter = static_cast<std::int64_t>(kHop);
    largestCut = 0.0f;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::setSettings(const Settings& incoming)
{
    const Settings defaults{};
    Settings next = incoming;
    next.depth = finiteOr(next.depth, defaults.depth);
    next.detail = finiteOr(next.detail, defaults.detail);
    next.attackMs = finiteOr(next.attackMs, defaults.attackMs);
    next.releaseMs = finiteOr(next.releaseMs, defaults.releaseMs);
    for (std::size_t i = 0; i < kNodes; ++i)
    {
        Node& node = next.nodes[i];
        const Node& fallback = defaults.nodes[i];
        node.freq = finiteOr(node.freq, fallback.freq);
        node.threshold = finiteOr(node.threshold, fallback.threshold);
        node.q = finiteOr(node.q, fallback.q);
        node.depth = finiteOr(node.depth, fallback.depth);
    }
    // Clamped before the comparison, so that out-of-range values do not recompute the curves every block.
    next.depth = clampValue(next.depth, 0.0f, 1.0f);
    next.detail = clampValue(next.detail, 0.0f, 1.0f);

    if (settingsApplied && next == settings)
        return;
    settings = next;

    for (std::size_t k = 0; k < kBins; ++k)
    {
        threshold[k] = thresholdAt(settings.nodes, binLog2[k]);
        nodeFactor[k] = nodeDepthAt(settings.nodes, binLog2[k]).depth
                        * clampValue((12.0f - threshold[k]) / 6.0f, 0.0f, 1.0f);
    }

    const float attackSeconds = std::max(settings.attackMs, 0.1f) * 0.001f;
    const float releaseSeconds = std::max(settings.releaseMs, 1.0f) * 0.001f;
    const float hopSeconds = -static_cast<float>(kHop) / sampleRate;
    for (std::size_t k = 0; k < kBins; ++k)
    {
        attackCoef[k] = 1.0f - std::exp(hopSeconds / (attackFactor[k] * attackSeconds));
        releaseCoef[k] = 1.0f - std::exp(hopSeconds / (releaseFactor[k] * releaseSeconds));
    }

    buildNeighbourhood();
    settingsApplied = true;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::buildNeighbourhood()
{
    // Two rings of bins below and above each judged bin, with a gap around it; widths in octaves.
    const float span = 2.0f * std::exp2(-3.0f * settings.detail);
    const float outerLow = std::exp2(-0.5f * span);
    const float outerHigh = std::exp2(0.5f * span);
    const float innerLow = std::exp2(-0.12f * span);
    const float innerHigh = std::exp2(0.12f * span);

    // bins: spectrum size; gap: least distance of the inner bounds from the judged bin.
    const auto build = [](auto& lowerStartOf, auto& lowerEndOf, auto& upperStartOf, auto& upperEndOf, float f,
                          float delta, std::int64_t k, std::int64_t gap, std::int64_t bins, float ratios[4]) {
        const auto nearest = [&](float ratio) { return static_cast<std::int64_t>(std::lround(ratio * f / delta)); };
        const std::int64_t iLow = std::min(nearest(ratios[0]), k - gap);
        const std::int64_t iHigh = std::max(nearest(ratios[1]), k + gap);
        const std::int64_t oLow = std::min(nearest(ratios[2]), iLow - 2);
        const std::int64_t oHigh = std::max(nearest(ratios[3]), iHigh + 2);
        const auto at = static_cast<std::size_t>(k);
        lowerStartOf[at] = std::max<std::int64_t>(oLow, 1);
        lowerEndOf[at] = std::max<std::int64_t>(iLow, 1);
        upperStartOf[at] = std::min(iHigh + 1, bins);
        upperEndOf[at] = std::min(oHigh + 1, bins);
    };
    float ratios[4] = {innerLow, innerHigh, outerLow, outerHigh};

    lowerStart[0] = lowerEnd[0] = upperStart[0] = upperEnd[0] = 1;
    const float delta = sampleRate / static_cast<float>(kFrame);
    for (std::size_t k = 1; k < kBins; ++k)
    {
        const float f = static_cast<float>(k) * sampleRate / static_cast<float>(kFrame);
        build(lowerStart, lowerEnd, upperStart, upperEnd, f, delta, static_cast<std::int64_t>(k), 6,
              static_cast<std::int64_t>(kBins), ratios);
    }

    shortLowerStart[0] = shortLowerEnd[0] = shortUpperStart[0] = shortUpperEnd[0] = 1;
    const float shortDelta = sampleRate / static_cast<float>(kShortFrame);
    for (std::size_t j = 1; j < kShortBins; ++j)
    {
        const float f = static_cast<float>(j) * shortDelta;
        build(shortLowerStart, shortLowerEnd, shortUpperStart, shortUpperEnd, f, shortDelta,
              static_cast<std::int64_t>(j), 2, static_cast<std::int64_t>(kShortBins), ratios);
    }

    // The bounds again as gather indices, with the rings' sizes (0 when empty).
    const auto gatherForm = [](const auto& lowerStartOf, const auto& lowerEndOf, const auto& upperStartOf,
                               const auto& upperEndOf, auto& ringsOf, auto& sizesOf) {
        for (std::size_t k = 0; k < lowerStartOf.size(); ++k)
        {
            const std::int64_t bounds[4] = {lowerStartOf[k], lowerEndOf[k], upperStartOf[k], upperEndOf[k]};
            for (std::size_t q = 0; q < 4; ++q)
                ringsOf[q][k] = static_cast<std::uint32_t>(bounds[q]);
            sizesOf[0][k] = static_cast<float>(std::max<std::int64_t>(bounds[1] - bounds[0], 0));
            sizesOf[1][k] = static_cast<float>(std::max<std::int64_t>(bounds[3] - bounds[2], 0));
        }
    };
    gatherForm(lowerStart, lowerEnd, upperStart, upperEnd, rings, ringSizes);
    gatherForm(shortLowerStart, shortLowerEnd, shortUpperStart, shortUpperEnd, shortRings, shortRingSizes);
}

// The heavy steps of the hop are built three times, for 4, 8 (AVX2, which has the lane masks) and 16 lanes; the widest the processor has is
// chosen at construction. Products and sums stay separately rounded on every path.

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::runStepPlain(Smoother& s, Step step)
{
    s.template runStep<Float4>(step);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::runStepAvx2(Smoother& s, Step step)
{
    s.template runStep<vectormath::Float8>(step);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::runStepAvx512(Smoother& s, Step step)
{
    s.template runStep<vectormath::Float16>(step);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
typename OMBREVALLIS_SMOOTHER::StepRunner OMBREVALLIS_SMOOTHER::stepRunnerFor(std::size_t lanes)
{
    __builtin_cpu_init();
    if (lanes >= 16 && __builtin_cpu_supports("avx512f"))
        return &runStepAvx512;
    if (lanes >= 8 && __builtin_cpu_supports("avx2"))
        return &runStepAvx2;
    return &runStepPlain;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
typename OMBREVALLIS_SMOOTHER::ConvolveRunner OMBREVALLIS_SMOOTHER::convolveRunnerFor(std::size_t lanes)
{
    return widestConvolve(lanes);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::useLanes(std::size_t lanes)
{
    stepRunner = stepRunnerFor(lanes);
    convolveRunner = convolveRunnerFor(lanes);
    analysisTransform.useOnly(processorFor(lanes));
    designTransform.useOnly(processorFor(lanes));
    shortTransform.useOnly(processorFor(lanes));
}

OMBREVALLIS_SMOOTHER_TEMPLATE
template <typename V>
[[gnu::always_inline]] inline void OMBREVALLIS_SMOOTHER::runStep(Step step)
{
    switch (step)
    {
    case Step::spectrum:
        takeSpectrumWith<V>();
        break;
    case Step::cut:
        updateCutWith<V>();
        break;
    case Step::phase:
        designPhaseWith<V>();
        break;
    case Step::kernel:
        newKernelWith<V>();
        break;
    }
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::takeSpectrum()
{
    stepRunner(*this, Step::spectrum);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::updateCut()
{
    stepRunner(*this, Step::cut);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::designPhase()
{
    stepRunner(*this, Step::phase);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::newKernel()
{
    stepRunner(*this, Step::kernel);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
template <typename V>
[[gnu::always_inline]] inline void OMBREVALLIS_SMOOTHER::takeSpectrumWith()
{
    const auto oldest = static_cast<std::size_t>(ringPos);
    windowedFrame<V>(monoRing.data(), kFrame, oldest, window.data(), kFrame, frame.data());
    analysisTransform.forward(frame.data(), spectrumRe.data(), spectrumIm.data());
    powerLevels<V>(spectrumRe.data(), spectrumIm.data(), analysisPowerScale, kBins, level.data());

    windowedFrame<V>(monoRing.data(), kFrame, oldest + kFrame - kShortFrame, shortWindow.data(), kShortFrame,
                     shortFrame.data());
    shortTransform.forward(shortFrame.data(), shortRe.data(), shortIm.data());
    powerLevels<V>(shortRe.data(), shortIm.data(), shortPowerScale, kShortBins, shortLevel.data());
}

OMBREVALLIS_SMOOTHER_TEMPLATE
template <typename V>
[[gnu::always_inline]] inline void OMBREVALLIS_SMOOTHER::updateCutWith()
{
    // Prefix sums of the local maxima, so that each ring mean costs two reads. Each sum is a chain of
    // dependent additions; the short and the long chain run side by side to overlap their latencies.
    localMaxima<V>(level.data(), kBins, 5, localMax.data());
    localMaxima<V>(shortLevel.data(), kShortBins, 1, shortLocalMax.data());
    static_assert(kShortBins <= kBins, "the short chain is the shorter one");
    prefix[0] = 0.0f;
    shortPrefix[0] = 0.0f;
    std::size_t at = 0;
    for (; at < kShortBins; ++at)
    {
        prefix[at + 1] = prefix[at] + localMax[at];
        shortPrefix[at + 1] = shortPrefix[at] + shortLocalMax[at];
    }
    for (; at < kBins; ++at)
        prefix[at + 1] = prefix[at] + localMax[at];

    ringExcess<V>(shortLevel.data(), shortPrefix.data(), shortRings, shortRingSizes, ringSums, kShortBins,
                  shortExcess.data());
    ringExcess<V>(level.data(), prefix.data(), rings, ringSizes, ringSums, kBins, excess.data());

    // Blend towards the short analysis from 1500 Hz up, by linear interpolation between short bins: long bins
    // 4i .. 4i+3 lie at 0, 1/4, 1/2 and 3/4 of the way from short bin i to i + 1.
    static_assert(kShortStride == 4 && kBins == 4 * (kShortBins - 1) + 1, "four long bins per short bin");
    const Float4 along{0.0f, 0.25f, 0.5f, 0.75f};
    for (std::size_t i = 0; i + 1 < kShortBins; ++i)
    {
        const std::size_t k = 4 * i;
        const Float4 b = load(&blend[k]);
        const Float4 e = load(&excess[k]);
        const Float4 s = shortExcess[i] + (shortExcess[i + 1] - shortExcess[i]) * along;
        store(&excess[k], pick<Float4>(b > Float4{}, e + b * (s - e), e));
    }
    {
        // The last long bin: p = 256 is clamped to short bin 255 at a fraction of 1.
        constexpr std::size_t k = kBins - 1;
        constexpr std::size_t i = kShortBins - 2;
        if (blend[k] > 0.0f)
        {
            const float s = shortExcess[i] + (shortExcess[i + 1] - shortExcess[i]) * 1.0f;
            excess[k] = excess[k] + blend[k] * (s - excess[k]);
        }
    }

    const float depth = settings.depth;
    float largest = 0.0f;
    std::size_t k = 0;
    V largestV{};
    for (; k + kLanesOf<V> <= kBins; k += kLanesOf<V>)
    {
        const V next = cutStep<V>(load<V>(&excess[k]), load<V>(&threshold[k]), load<V>(&weight[k]),
                                  load<V>(&nodeFactor[k]), load<V>(&cut[k]), load<V>(&attackCoef[k]),
                                  load<V>(&releaseCoef[k]), depth);
        store(&cut[k], next);
        largestV = pick<V>(largestV < next, next, largestV);
    }
    for (std::size_t lane = 0; lane < kLanesOf<V>; ++lane)
        largest = std::max(largest, largestV[lane]);
    for (; k < kBins; ++k)
    {
        cut[k] = cutStep<float>(excess[k], threshold[k], weight[k], nodeFactor[k], cut[k], attackCoef[k],
                                releaseCoef[k], depth);
        largest = std::max(largest, cut[k]);
    }
    largestCut = largest;
    ++frameCounter;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
template <typename V>
[[gnu::always_inline]] inline void OMBREVALLIS_SMOOTHER::designPhaseWith()
{
    // Triangular smoothing of the cut over a = 2..4 bins each side (edge bins repeat), then the log
    // magnitude. The half-width never falls with frequency, so a run of bins whose first and last share it
    // shares it throughout.
    constexpr auto kLast = static_cast<std::int64_t>(kBins) - 1;
    const auto scalar = [this](std::size_t k) {
        const std::int64_t a = smoothHalfWidth[k];
        float sum = 0.0f;
        for (std::int64_t m = -a; m <= a; ++m)
        {
            const std::int64_t at = clampValue(static_cast<std::int64_t>(k) + m, std::int64_t{0}, kLast);
            sum += static_cast<float>(a + 1 - (m < 0 ? -m : m)) * cut[static_cast<std::size_t>(at)];
        }
        smoothedCut[k] = sum / static_cast<float>((a + 1) * (a + 1));
    };
    const auto fits = [this](std::size_t k, std::size_t lanes) {
        const std::int64_t a = smoothHalfWidth[k];
        const auto first = static_cast<std::int64_t>(k);
        const auto last = first + static_cast<std::int64_t>(lanes) - 1;
        return a >= 2 && a <= 4 && first >= a && last + a <= kLast
               && smoothHalfWidth[static_cast<std::size_t>(last)] == a;
    };
    std::size_t k = 0;
    while (k < kBins)
    {
        if (k + kLanesOf<V> <= kBins && fits(k, kLanesOf<V>))
        {
            smoothRun<V>(cut.data(), k, smoothHalfWidth[k], smoothedCut.data(), logMagnitude.data());
            k += kLanesOf<V>;
        }
        else if (k + 4 <= kBins && fits(k, 4))
        {
            smoothRun<Float4>(cut.data(), k, smoothHalfWidth[k], smoothedCut.data(), logMagnitude.data());
            k += 4;
        }
        else
        {
            scalar(k);
            logMagnitude[k] = pick(smoothedCut[k] < 0.0f, 0.0f, smoothedCut[k]) * kNeperPerDecibel;
            ++k;
        }
    }
    zeroImag.fill(0.0f);

    // Real cepstrum, folded to a causal one; its spectrum holds the log magnitude and the minimum phase.
    designTransform.inverse(logMagnitude.data(), zeroImag.data(), cepstrum.data());
    constexpr std::size_t kHalf = kDesign / 2;
    foldedCepstrum[0] = cepstrum[0];
    std::size_t n = 1;
    for (; n + kLanesOf<V> <= kHalf; n += kLanesOf<V>)
        store(&foldedCepstrum[n], 2.0f * load<V>(&cepstrum[n]));
    for (; n < kHalf; ++n)
        foldedCepstrum[n] = 2.0f * cepstrum[n];
    foldedCepstrum[kHalf] = cepstrum[kHalf];
    std::fill(foldedCepstrum.begin() + kHalf + 1, foldedCepstrum.end(), 0.0f);
    designTransform.forward(foldedCepstrum.data(), minPhaseRe.data(), minPhaseIm.data());
}

OMBREVALLIS_SMOOTHER_TEMPLATE
template <typename V>
[[gnu::always_inline]] inline void OMBREVALLIS_SMOOTHER::newKernelWith()
{
    previousKernel = kernel;
    previousIsIdentity = kernelIsIdentity;
    if (nextIsIdentity)
    {
        if (!kernelIsIdentity)
        {
            kernel.fill(0.0f);
            kernel[kTaps - 1] = 1.0f;
        }
        kernelIsIdentity = true;
    }
    else
    {
        // The design's input arrays are free until the next design: they take the kernel's spectrum.
        std::size_t k = 0;
        for (; k + kLanesOf<V> <= kBins; k += kLanesOf<V>)
            polarAt<V>(&minPhaseRe[k], &minPhaseIm[k], &logMagnitude[k], &zeroImag[k]);
        for (; k + 4 <= kBins; k += 4)
            polarAt<Float4>(&minPhaseRe[k], &minPhaseIm[k], &logMagnitude[k], &zeroImag[k]);
        for (; k < kBins; ++k)
        {
            const float g = std::exp(minPhaseRe[k]);
            logMagnitude[k] = g * std::cos(minPhaseIm[k]);
            zeroImag[k] = g * std::sin(minPhaseIm[k]);
        }
        designTransform.inverse(logMagnitude.data(), zeroImag.data(), impulse.data());

        // The last quarter of the taps fades out under a half cosine; taps are stored time-reversed.
        static_assert(kTaps % 4 == 0 && kTaperStart % 4 == 0, "taps in fours");
        MaskOf<Float4> nonFinite{};
        for (std::size_t t = 0; t < kTaps; t += 4)
        {
            Float4 taps = load(&impulse[t]);
            if (t >= kTaperStart)
                taps *= load(&taper[t - kTaperStart]);
            nonFinite |= ~(magnitude(taps) <= std::numeric_limits<float>::max());
            store(&kernel[kTaps - 4 - t], Float4{taps[3], taps[2], taps[1], taps[0]});
        }
        const bool finite = !vectormath::any(nonFinite);
        if (!finite)
        {
            kernel.fill(0.0f);
            kernel[kTaps - 1] = 1.0f;
        }
        kernelIsIdentity = false;
    }
    // The crossfade starts on this sample at position 0, so this sample still plays the previous kernel.
    crossfadeCounter = 0;
}

OMBREVALLIS_SMOOTHER_TEMPLATE
bool OMBREVALLIS_SMOOTHER::nextSampleReplacesKernel() const
{
    return stage == 3 && hopCounter + 1 == static_cast<std::int64_t>(3 * kHop / 4);
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::schedule()
{
    // One heavy step per sample at most, at offsets 0, 1/4, 1/2 and 3/4 of the hop.
    hopCounter += 1;
    if (hopCounter == static_cast<std::int64_t>(kHop))
    {
        hopCounter = 0;
        takeSpectrum();
        stage = 1;
    }
    else if (stage == 1 && hopCounter == static_cast<std::int64_t>(kHop / 4))
    {
        updateCut();
        stage = 2;
    }
    else if (stage == 2 && hopCounter == static_cast<std::int64_t>(kHop / 2))
    {
        nextIsIdentity = largestCut < 0.01f;
        if (!nextIsIdentity)
            designPhase();
        stage = 3;
    }
    else if (stage == 3 && hopCounter == static_cast<std::int64_t>(3 * kHop / 4))
    {
        newKernel();
        stage = 0;
    }
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::filterSegment(std::size_t channels, std::size_t count, std::size_t fading,
                                         double* const* out)
{
    // fading: the leading samples of the segment that crossfade from the previous kernel.
    const float* samples[] = {windowL.data(), windowR.data()};
    float* newOut[] = {wetNew[0].data(), wetNew[1].data()};
    float* oldOut[] = {wetOld[0].data(), wetOld[1].data()};
    const bool fadeFromKernel = fading > 0 && !previousIsIdentity;
    if (!kernelIsIdentity)
        convolveRunner(samples, channels, count, kTaps, kernel.data(), fadeFromKernel ? previousKernel.data() : nullptr,
                 newOut, oldOut);
    else if (fadeFromKernel)
        convolveRunner(samples, channels, fading, kTaps, previousKernel.data(), nullptr, oldOut, nullptr);

    const float* dry[] = {dryL.data(), dryR.data()};
    for (std::size_t c = 0; c < channels; ++c)
    {
        for (std::size_t o = 0; o < count; ++o)
        {
            const float x = dry[c][o];
            float y = kernelIsIdentity ? x : wetNew[c][o];
            if (o < fading)
            {
                const float old = previousIsIdentity ? x : wetOld[c][o];
                y = old + (y - old) * fadePosition[o];
            }
            out[c][o] = static_cast<double>(std::isfinite(y) ? y : x);
        }
    }
}

OMBREVALLIS_SMOOTHER_TEMPLATE
void OMBREVALLIS_SMOOTHER::process(double** in, double** out, int channels, int frames)
{
    if (channels < 1 || frames < 1)
        return;
    const bool stereo = channels != 1;
    const float monoScale = 1.0f / static_cast<float>(std::min(channels, 2));
    // A non-finite input sample enters the histories, the analysis and the dry path as 0, so that it can
    // neither poison the analysis state nor reach the output.
    const auto sample = [](double v) {
        const auto f = static_cast<float>(v);
        return std::isfinite(f) ? f : 0.0f;
    };

    const auto total = static_cast<std::size_t>(frames);
    std::size_t start = 0;
    while (start < total)
    {
        // A segment begins with the only sample of it that may replace the kernel, so the kernels and the
        // crossfade's start stay fixed over the segment and its outputs can be filtered in one pass. The
        // other steps only read the analysis ring, which is filled sample by sample before them.
        const auto oldest = static_cast<std::size_t>(historyPos) + 1;
        std::memcpy(windowL.data(), historyL.data() + oldest, (kTaps - 1) * sizeof(float));
        if (stereo)
            std::memcpy(windowR.data(), historyR.data() + oldest, (kTaps - 1) * sizeof(float));

        std::size_t count = 0;
        std::size_t fading = 0;
        while (start + count < total && count < kSegment && (count == 0 || !nextSampleReplacesKernel()))
        {
            const std::size_t i = start + count;
            const auto at = static_cast<std::size_t>(historyPos);
            const float xL = sample(in[0][i]);
            historyL[at] = historyL[at + kTaps] = xL;
            windowL[kTaps - 1 + count] = dryL[count] = xL;
            float mono = xL;
            if (stereo)
            {
                const float xR = sample(in[1][i]);
                historyR[at] = historyR[at + kTaps] = xR;
                windowR[kTaps - 1 + count] = dryR[count] = xR;
                mono = (xL + xR) * monoScale;
            }
            monoRing[static_cast<std::size_t>(ringPos)] = mono;
            ringPos = (ringPos + 1) & static_cast<std::int64_t>(kFrame - 1);
            historyPos = (historyPos + 1) & static_cast<std::int64_t>(kTaps - 1);

            schedule();

            fadePosition[count] = static_cast<float>(crossfadeCounter) * (1.0f / static_cast<float>(kHop));
            if (crossfadeCounter < static_cast<std::int64_t>(kHop))
            {
                ++crossfadeCounter;
                fading = count + 1;
            }
            ++count;
        }

        double* segmentOut[] = {out[0] + start, stereo ? out[1] + start : nullptr};
        filterSegment(stereo ? 2 : 1, count, fading, segmentOut);
        start += count;
    }

    for (int c = 2; c < channels; ++c)
        if (out[c] != in[c])
            std::memcpy(out[c], in[c], total * sizeof(double));
}

template class Smoother<2048, 2048, 512, 128, 2, 512>;

#undef OMBREVALLIS_SMOOTHER
#undef OMBREVALLIS_SMOOTHER_TEMPLATE

} // namespace ombrevallis::dsp
