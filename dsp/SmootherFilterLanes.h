#pragma once
// The Smoother's FIR (see Convolution in dsp/SmootherFilter.h), written once over the vector types of
// dsp/VectorMath.h and built in a unit of each width: four lanes in SmootherFilter.cpp, eight in
// SmootherAvx2.cpp and sixteen (with a layout of its own for long runs) in SmootherAvx512.cpp, each compiled
// for its processor as a whole and called only where the processor has it. Internal to the Smoother.

#include "dsp/SmootherFilter.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cstddef>

// Products and sums stay separately rounded, whatever the processor: the build turns contraction off for
// the units that include this, and clang is told so here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace ombrevallis::dsp::smootherfilter {

// The filter at each width, one in each unit.
void convolveFour(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                  const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                  float* scratch);
void convolveEight(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                   const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                   float* scratch);
void convolveSixteen(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                     const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                     float* scratch);

// Built apart for each instruction set, as the vocabulary is.
inline namespace FERNHOLLOW_VECTOR_SET {

using vectormath::load;
using vectormath::store;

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
                    const V x = load<V>(samples[c] + o + m + v * kLanes);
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
#pragma GCC unroll 8
            for (std::size_t v = 0; v < kVectors; ++v) {
                store(firstOut[c] + o + v * kLanes, a[c][v]);
                if constexpr (kSecond) store(secondOut[c] + o + v * kLanes, b[c][v]);
            }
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

}  // namespace FERNHOLLOW_VECTOR_SET

}  // namespace ombrevallis::dsp::smootherfilter
