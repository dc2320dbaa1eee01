#include "dsp/SmootherFilter.h"

#include <cstring>

// Products and sums stay separately rounded, whatever the processor: the build turns contraction off for
// this file, and clang is told so here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace ombrevallis::dsp::smootherfilter {

namespace {

// The FIR (see Convolution), vectorised across outputs: kVectors vectors of V hold consecutive outputs of
// each of kGroup channels; with second taps both kernels share each load.
template <typename V, std::size_t kVectors, std::size_t kGroup, bool kSecond>
[[gnu::always_inline]] inline void convolvePasses(const float* const* samples, std::size_t begin, std::size_t count,
                                                  std::size_t taps, const float* firstTaps, const float* secondTaps,
                                                  float* const* firstOut, float* const* secondOut) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    constexpr std::size_t kPass = kLanes * kVectors;
    for (std::size_t o = begin; o < count; o += kPass) {
        V a[kGroup][kVectors] = {};
        V b[kGroup][kVectors] = {};
        // The accumulators must stay in registers: the loops over channels and vectors are unrolled.
        for (std::size_t m = 0; m < taps; ++m) {
            const float k = firstTaps[m];
            const float j = kSecond ? secondTaps[m] : 0.0f;
#pragma GCC unroll 4
            for (std::size_t c = 0; c < kGroup; ++c)
#pragma GCC unroll 8
                for (std::size_t v = 0; v < kVectors; ++v) {
                    V x;
                    std::memcpy(&x, samples[c] + o + m + v * kLanes, sizeof x);
                    const V p = x * k;
                    a[c][v] += p;
                    if constexpr (kSecond) {
                        const V q = x * j;
                        b[c][v] += q;
                    }
                }
        }
#pragma GCC unroll 4
        for (std::size_t c = 0; c < kGroup; ++c) {
            std::memcpy(firstOut[c] + o, a[c], sizeof a[c]);
            if constexpr (kSecond) std::memcpy(secondOut[c] + o, b[c], sizeof b[c]);
        }
    }
}

// A group of channels: whole passes of kVectors vectors first, then single vectors for the rest, so that
// short runs cost little.
template <typename V, std::size_t kVectors, std::size_t kGroup>
[[gnu::always_inline]] inline void convolveGroup(const float* const* samples, std::size_t count, std::size_t taps,
                                                 const float* firstTaps, const float* secondTaps,
                                                 float* const* firstOut, float* const* secondOut) {
    constexpr std::size_t kPass = sizeof(V) / sizeof(float) * kVectors;
    const std::size_t whole = count / kPass * kPass;
    if (secondTaps != nullptr) {
        convolvePasses<V, kVectors, kGroup, true>(samples, 0, whole, taps, firstTaps, secondTaps, firstOut, secondOut);
        convolvePasses<V, 1, kGroup, true>(samples, whole, count, taps, firstTaps, secondTaps, firstOut, secondOut);
    } else {
        convolvePasses<V, kVectors, kGroup, false>(samples, 0, whole, taps, firstTaps, nullptr, firstOut, nullptr);
        convolvePasses<V, 1, kGroup, false>(samples, whole, count, taps, firstTaps, nullptr, firstOut, nullptr);
    }
}

// Channels in groups of kGroup, then one by one for the rest, each with one or two kernels.
template <typename V, std::size_t kVectors, std::size_t kGroup>
[[gnu::always_inline]] inline void convolveChannels(const float* const* samples, std::size_t channels,
                                                    std::size_t count, std::size_t taps, const float* firstTaps,
                                                    const float* secondTaps, float* const* firstOut,
                                                    float* const* secondOut) {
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
void convolvePlain(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                   const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut) {
    convolveChannels<Vec4, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

__attribute__((target("avx"))) void convolveAvx(const float* const* samples, std::size_t channels, std::size_t count,
                                                std::size_t taps, const float* firstTaps, const float* secondTaps,
                                                float* const* firstOut, float* const* secondOut) {
    convolveChannels<Vec8, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

// AVX-512 brings fused multiply-add, which gcc would otherwise contract the products and sums into.
#if defined(__clang__)
#define OMBREVALLIS_SEPARATE_ROUNDING  // clang fuses only within one expression; the body splits them
#else
#define OMBREVALLIS_SEPARATE_ROUNDING __attribute__((optimize("fp-contract=off")))
#endif

OMBREVALLIS_SEPARATE_ROUNDING __attribute__((target("avx512f"))) void convolveAvx512(
    const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps, const float* firstTaps,
    const float* secondTaps, float* const* firstOut, float* const* secondOut) {
    convolveChannels<Vec16, 2, 2>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

}  // namespace

Convolution convolutionAt(vectormath::Width width) {
    __builtin_cpu_init();
    if (width == vectormath::Width::sixteen && __builtin_cpu_supports("avx512f")) return &convolveAvx512;
    if (width != vectormath::Width::four && __builtin_cpu_supports("avx")) return &convolveAvx;
    return &convolvePlain;
}

}  // namespace ombrevallis::dsp::smootherfilter
