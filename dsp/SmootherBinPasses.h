#pragma once
// The per-bin passes of the Smoother's hop, written once over a vector type V of 4, 8 or 16 lanes, and
// compiled once per width: Smoother.cpp holds the 4-lane build, SmootherAvx2.cpp and SmootherAvx512.cpp
// are built for their processors, so that every lane mask and select is compiled for the width it runs
// at. The helpers have internal linkage and each width's members are built in its own unit only (the
// declarations at the end), so that no copy built for a wider processor can stand in for another unit's;
// the transforms are called from Smoother.cpp only, between the passes.

#include "dsp/Smoother.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

// Products and sums stay separately rounded, whatever the processor: the build turns contraction off for
// the units that include this, and clang is told so here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace ombrevallis::dsp {

namespace {

// Per-bin passes run V-wide (4, 8 or 16 bins at a time) through the same operations as one bin, so every
// width gives the bits of the scalar form; pick(m, a, b) is m ? a : b.
using vectormath::Float4;
using vectormath::kLanesOf;
using vectormath::load;
using vectormath::MaskOf;
using vectormath::store;

float pick(bool m, float a, float b) { return m ? a : b; }

template <typename V>
V pick(const MaskOf<V>& m, const V& a, const V& b) {
    return vectormath::select<V>(m, a, b);
}

float magnitude(float v) { return std::abs(v); }

template <typename V>
V magnitude(const V& v) {
    return vectormath::absolute(v);
}

// Level in dB of W bins of a spectrum: 10 log10(scale |X|^2 + 1e-20); the floor keeps silence finite.
template <typename W>
[[gnu::always_inline]] inline void levelsAt(const float* re, const float* im, float scale, float* out) {
    const W r = load<W>(re);
    const W i = load<W>(im);
    store(out, 10.0f * vectormath::log10<W>(scale * (r * r + i * i) + 1e-20f));
}

template <typename V>
[[gnu::always_inline]] inline void powerLevels(const float* re, const float* im, float scale, std::size_t bins,
                                               float* out) {
    std::size_t k = 0;
    for (; k + kLanesOf<V> <= bins; k += kLanesOf<V>) levelsAt<V>(re + k, im + k, scale, out + k);
    for (; k + 4 <= bins; k += 4) levelsAt<Float4>(re + k, im + k, scale, out + k);
    for (; k < bins; ++k) out[k] = 10.0f * std::log10(scale * (re[k] * re[k] + im[k] * im[k]) + 1e-20f);
}

// Largest level over each bin and its radius neighbours on each side (fewer at the edges).
template <typename V>
[[gnu::always_inline]] inline void localMaxima(const float* levels, std::size_t bins, std::size_t radius, float* out) {
    const auto scalar = [&](std::size_t i) {
        const std::size_t first = i >= radius ? i - radius : 0;
        const std::size_t last = std::min(bins - 1, i + radius);
        float m = levels[first];
        for (std::size_t b = first + 1; b <= last; ++b) m = pick(m < levels[b], levels[b], m);
        out[i] = m;
    };
    std::size_t i = 0;
    for (; i < radius; ++i) scalar(i);
    for (; i + kLanesOf<V> + radius <= bins; i += kLanesOf<V>) {
        const float* first = levels + i - radius;
        V m = load<V>(first);
        for (std::size_t b = 1; b <= 2 * radius; ++b) {
            const V x = load<V>(first + b);
            m = pick<V>(m < x, x, m);
        }
        store(out + i, m);
    }
    for (; i < bins; ++i) scalar(i);
}

// out[j] = base[index[j]] for j < count (base holds size elements), as hardware gathers where V has them.
// At sixteen lanes, indices that lie within 32 of the first are read as two vectors and permuted instead,
// which is several times faster than a gather.
template <typename V>
[[gnu::always_inline]] inline void gatherAt(const float* base, std::size_t size, const std::uint32_t* index,
                                            std::size_t count, float* out) {
    std::size_t j = 0;
    if constexpr (kLanesOf<V> == 16)
        for (; j + 16 <= count; j += 16) {
            const __m512i at = _mm512_loadu_si512(index + j);
            const std::uint32_t first = index[j];
            const __m512i offset = _mm512_sub_epi32(at, _mm512_set1_epi32(static_cast<std::int32_t>(first)));
            if (first + 32 <= size && _mm512_cmplt_epu32_mask(offset, _mm512_set1_epi32(32)) == 0xffff) {
                const __m512 low = _mm512_loadu_ps(base + first);
                const __m512 high = _mm512_loadu_ps(base + first + 16);
                _mm512_storeu_ps(out + j, _mm512_permutex2var_ps(low, offset, high));
            } else {
                _mm512_storeu_ps(out + j, _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, at, base, 4));
            }
        }
    else if constexpr (kLanesOf<V> == 8)
        for (; j + 8 <= count; j += 8) {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + j));
            const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            _mm256_storeu_ps(out + j, _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, at, all, 4));
        }
    for (; j < count; ++j) out[j] = base[index[j]];
}

// Excess of each bin over its neighbourhood: its level minus the louder of the means of the local maxima
// over its two rings (the lower on a tie; an empty ring counts as -1e9), 0 when both rings are empty.
// sums: prefix sums of the local maxima; rings: the bins' lower start, lower end, upper start and upper
// end (each ring is [start, end)) and the two rings' sizes; bounds: scratch for the gathered sums.
template <typename V, std::size_t kBinCount, std::size_t kScratch>
[[gnu::always_inline]] inline void ringExcess(const float* levels, const float* sums,
                                              const std::array<std::array<std::uint32_t, kBinCount>, 4>& rings,
                                              const std::array<std::array<float, kBinCount>, 2>& sizes,
                                              std::array<std::array<float, kScratch>, 4>& bounds, std::size_t bins,
                                              float* out) {
    for (std::size_t q = 0; q < 4; ++q) gatherAt<V>(sums, bins + 1, rings[q].data(), bins, bounds[q].data());
    const auto excessOf = [&]<typename W>(std::size_t k) {
        const W lowerSize = load<W>(&sizes[0][k]);
        const W upperSize = load<W>(&sizes[1][k]);
        const W none = W{} - 1e9f;
        const W one = W{} + 1.0f;
        const W lowerMean =
            (load<W>(&bounds[1][k]) - load<W>(&bounds[0][k])) / pick<W>(lowerSize > W{}, lowerSize, one);
        const W upperMean =
            (load<W>(&bounds[3][k]) - load<W>(&bounds[2][k])) / pick<W>(upperSize > W{}, upperSize, one);
        const W lower = pick<W>(lowerSize > W{}, lowerMean, none);
        const W upper = pick<W>(upperSize > W{}, upperMean, none);
        const W ref = pick<W>(upper > lower, upper, lower);
        const MaskOf<W> empty = (lowerSize <= W{}) & (upperSize <= W{});
        store(out + k, pick<W>(empty, W{}, load<W>(levels + k) - ref));
    };
    std::size_t k = 0;
    for (; k + kLanesOf<V> <= bins; k += kLanesOf<V>) excessOf.template operator()<V>(k);
    for (; k + 4 <= bins; k += 4) excessOf.template operator()<Float4>(k);
    for (; k < bins; ++k) {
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
                                        const T& attack, const T& release, float depth) {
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
                                                 const float* windowGains, std::size_t count, float* out) {
    const auto run = [&](const float* from, const float* gains, std::size_t length, float* to) {
        std::size_t n = 0;
        for (; n + kLanesOf<V> <= length; n += kLanesOf<V>) store(to + n, load<V>(from + n) * load<V>(gains + n));
        for (; n < length; ++n) to[n] = from[n] * gains[n];
    };
    const std::size_t start = oldest & (size - 1);
    const std::size_t first = std::min(count, size - start);
    run(ring + start, windowGains, first, out);
    run(ring, windowGains + first, count - first, out + first);
}

// Triangular smoothing over a bins each side of bins k..k+lanes-1 (none of them near an edge):
// sum over m = -a..a of (a + 1 - |m|) cut[k + m], ascending m, divided by (a + 1)^2.
template <typename V, int kA>
[[gnu::always_inline]] inline V triangle(const float* cut, std::size_t k) {
    V sum{};
#pragma GCC unroll 9
    for (int m = -kA; m <= kA; ++m)
        sum += static_cast<float>(kA + 1 - (m < 0 ? -m : m)) * load<V>(cut + static_cast<std::ptrdiff_t>(k) + m);
    return sum / static_cast<float>((kA + 1) * (kA + 1));
}

template <typename T>
T clampValue(T v, T lo, T hi) {
    return std::min(std::max(v, lo), hi);
}

constexpr float kNeperPerDecibel = -0.11512925f;  // -ln(10) / 20

// Smoothed cut (triangle of half-width a = 2..4) and its log magnitude for W bins from k.
template <typename W>
[[gnu::always_inline]] inline void smoothRun(const float* cut, std::size_t k, std::int32_t a, float* smoothed,
                                             float* logMagnitude) {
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
[[gnu::always_inline]] inline void polarAt(const float* logMagnitude, const float* phase, float* re, float* im) {
    const W g = vectormath::exp<W>(load<W>(logMagnitude));
    W sine, cosine;
    vectormath::sinCos<W>(load<W>(phase), sine, cosine);
    store(re, g * cosine);
    store(im, g * sine);
}
}  // namespace

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
template <typename V>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::runPassesAt(Smoother& s, Pass pass) {
    s.template runPass<V>(pass);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
template <typename V>
[[gnu::always_inline]] inline void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::runPass(Pass pass) {
    switch (pass) {
        case Pass::analysisFrames: {
            const auto oldest = static_cast<std::size_t>(ringPos);
            windowedFrame<V>(monoRing.data(), kFrame, oldest, window.data(), kFrame, frame.data());
            windowedFrame<V>(monoRing.data(), kFrame, oldest + kFrame - kShortFrame, shortWindow.data(), kShortFrame,
                             shortFrame.data());
            break;
        }
        case Pass::analysisLevels:
            powerLevels<V>(spectrumRe.data(), spectrumIm.data(), analysisPowerScale, kBins, level.data());
            powerLevels<V>(shortRe.data(), shortIm.data(), shortPowerScale, kShortBins, shortLevel.data());
            break;
        case Pass::cut:
            cutPass<V>();
            break;
        case Pass::smoothing:
            smoothingPass<V>();
            break;
        case Pass::folding: {
            // The real cepstrum folded to a causal one.
            constexpr std::size_t kHalf = kDesign / 2;
            foldedCepstrum[0] = cepstrum[0];
            std::size_t n = 1;
            for (; n + kLanesOf<V> <= kHalf; n += kLanesOf<V>) store(&foldedCepstrum[n], 2.0f * load<V>(&cepstrum[n]));
            for (; n < kHalf; ++n) foldedCepstrum[n] = 2.0f * cepstrum[n];
            foldedCepstrum[kHalf] = cepstrum[kHalf];
            std::fill(foldedCepstrum.begin() + kHalf + 1, foldedCepstrum.end(), 0.0f);
            break;
        }
        case Pass::polar: {
            // The design's input arrays are free until the next design: they take the kernel's spectrum.
            std::size_t k = 0;
            for (; k + kLanesOf<V> <= kBins; k += kLanesOf<V>)
                polarAt<V>(&minPhaseRe[k], &minPhaseIm[k], &logMagnitude[k], &zeroImag[k]);
            for (; k + 4 <= kBins; k += 4)
                polarAt<Float4>(&minPhaseRe[k], &minPhaseIm[k], &logMagnitude[k], &zeroImag[k]);
            for (; k < kBins; ++k) {
                const float g = std::exp(minPhaseRe[k]);
                logMagnitude[k] = g * std::cos(minPhaseIm[k]);
                zeroImag[k] = g * std::sin(minPhaseIm[k]);
            }
            break;
        }
    }
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
template <typename V>
[[gnu::always_inline]] inline void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::cutPass() {
    // Prefix sums of the local maxima, so that each ring mean costs two reads. Each sum is a chain of
    // dependent additions; the short and the long chain run side by side to overlap their latencies.
    localMaxima<V>(level.data(), kBins, 5, localMax.data());
    localMaxima<V>(shortLevel.data(), kShortBins, 1, shortLocalMax.data());
    static_assert(kShortBins <= kBins, "the short chain is the shorter one");
    prefix[0] = 0.0f;
    shortPrefix[0] = 0.0f;
    std::size_t at = 0;
    for (; at < kShortBins; ++at) {
        prefix[at + 1] = prefix[at] + localMax[at];
        shortPrefix[at + 1] = shortPrefix[at] + shortLocalMax[at];
    }
    for (; at < kBins; ++at) prefix[at + 1] = prefix[at] + localMax[at];

    ringExcess<V>(shortLevel.data(), shortPrefix.data(), shortRings, shortRingSizes, ringSums, kShortBins,
                  shortExcess.data());
    ringExcess<V>(level.data(), prefix.data(), rings, ringSizes, ringSums, kBins, excess.data());

    // Blend towards the short analysis from 1500 Hz up, by linear interpolation between short bins: long bins
    // 4i .. 4i+3 lie at 0, 1/4, 1/2 and 3/4 of the way from short bin i to i + 1.
    static_assert(kShortStride == 4 && kBins == 4 * (kShortBins - 1) + 1, "four long bins per short bin");
    const Float4 along{0.0f, 0.25f, 0.5f, 0.75f};
    std::size_t i = 0;
    if constexpr (kLanesOf<V> == 16) {
        // Four short bins at a time, each spread over its four lanes (the masked permute with every lane
        // set: the plain one starts from an undefined register, which gcc 12 reports as uninitialised).
        const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        const V alongAll{0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f,
                         0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f};
        for (; i + 17 <= kShortBins; i += 4) {
            const std::size_t k = 4 * i;
            const __m512 fromHere = _mm512_loadu_ps(&shortExcess[i]);
            const __m512 fromNext = _mm512_loadu_ps(&shortExcess[i + 1]);
            const V here = _mm512_mask_permutexvar_ps(fromHere, 0xffff, spread, fromHere);
            const V next = _mm512_mask_permutexvar_ps(fromNext, 0xffff, spread, fromNext);
            const V b = load<V>(&blend[k]);
            const V e = load<V>(&excess[k]);
            const V s = here + (next - here) * alongAll;
            store(&excess[k], pick<V>(b > V{}, e + b * (s - e), e));
        }
    }
    for (; i + 1 < kShortBins; ++i) {
        const std::size_t k = 4 * i;
        const Float4 b = load(&blend[k]);
        const Float4 e = load(&excess[k]);
        const Float4 s = shortExcess[i] + (shortExcess[i + 1] - shortExcess[i]) * along;
        store(&excess[k], pick<Float4>(b > Float4{}, e + b * (s - e), e));
    }
    {
        // The last long bin: p = 256 is clamped to short bin 255 at a fraction of 1.
        constexpr std::size_t k = kBins - 1;
        constexpr std::size_t last = kShortBins - 2;
        if (blend[k] > 0.0f) {
            const float s = shortExcess[last] + (shortExcess[last + 1] - shortExcess[last]) * 1.0f;
            excess[k] = excess[k] + blend[k] * (s - excess[k]);
        }
    }

    const float depth = settings.depth;
    float largest = 0.0f;
    std::size_t k = 0;
    V largestV{};
    for (; k + kLanesOf<V> <= kBins; k += kLanesOf<V>) {
        const V next =
            cutStep<V>(load<V>(&excess[k]), load<V>(&threshold[k]), load<V>(&weight[k]), load<V>(&nodeFactor[k]),
                       load<V>(&cut[k]), load<V>(&attackCoef[k]), load<V>(&releaseCoef[k]), depth);
        store(&cut[k], next);
        largestV = pick<V>(largestV < next, next, largestV);
    }
    for (std::size_t lane = 0; lane < kLanesOf<V>; ++lane) largest = std::max(largest, largestV[lane]);
    for (; k < kBins; ++k) {
        cut[k] = cutStep<float>(excess[k], threshold[k], weight[k], nodeFactor[k], cut[k], attackCoef[k],
                                releaseCoef[k], depth);
        largest = std::max(largest, cut[k]);
    }
    largestCut = largest;
    ++frameCounter;
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
template <typename V>
[[gnu::always_inline]] inline void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::smoothingPass() {
    // Triangular smoothing of the cut over a = 2..4 bins each side (edge bins repeat), then the log
    // magnitude. The half-width never falls with frequency, so a run of bins whose first and last share it
    // shares it throughout.
    constexpr auto kLast = static_cast<std::int64_t>(kBins) - 1;
    const auto scalar = [this](std::size_t k) {
        const std::int64_t a = smoothHalfWidth[k];
        float sum = 0.0f;
        for (std::int64_t m = -a; m <= a; ++m) {
            const std::int64_t at = clampValue(static_cast<std::int64_t>(k) + m, std::int64_t{0}, kLast);
            sum += static_cast<float>(a + 1 - (m < 0 ? -m : m)) * cut[static_cast<std::size_t>(at)];
        }
        smoothedCut[k] = sum / static_cast<float>((a + 1) * (a + 1));
    };
    const auto fits = [this](std::size_t k, std::size_t lanes) {
        const std::int64_t a = smoothHalfWidth[k];
        const auto first = static_cast<std::int64_t>(k);
        const auto last = first + static_cast<std::int64_t>(lanes) - 1;
        return a >= 2 && a <= 4 && first >= a && last + a <= kLast &&
               smoothHalfWidth[static_cast<std::size_t>(last)] == a;
    };
    std::size_t k = 0;
    while (k < kBins) {
        if (k + kLanesOf<V> <= kBins && fits(k, kLanesOf<V>)) {
            smoothRun<V>(cut.data(), k, smoothHalfWidth[k], smoothedCut.data(), logMagnitude.data());
            k += kLanesOf<V>;
        } else if (k + 4 <= kBins && fits(k, 4)) {
            smoothRun<Float4>(cut.data(), k, smoothHalfWidth[k], smoothedCut.data(), logMagnitude.data());
            k += 4;
        } else {
            scalar(k);
            logMagnitude[k] = pick(smoothedCut[k] < 0.0f, 0.0f, smoothedCut[k]) * kNeperPerDecibel;
            ++k;
        }
    }
    zeroImag.fill(0.0f);
}

// Each width is built in its own unit only, for its processor (Smoother.cpp, SmootherAvx2.cpp,
// SmootherAvx512.cpp); the other units refer to it without building a copy of their own.
extern template void ProductSmoother::runPassesAt<vectormath::Float4>(ProductSmoother&, Pass);
extern template void ProductSmoother::runPassesAt<vectormath::Float8>(ProductSmoother&, Pass);
extern template void ProductSmoother::runPassesAt<vectormath::Float16>(ProductSmoother&, Pass);

}  // namespace ombrevallis::dsp
