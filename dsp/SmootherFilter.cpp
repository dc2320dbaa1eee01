#include "dsp/SmootherFilter.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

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
                   const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                   float*) {
    convolveChannels<Vec4, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

__attribute__((target("avx"))) void convolveAvx(const float* const* samples, std::size_t channels, std::size_t count,
                                                std::size_t taps, const float* firstTaps, const float* secondTaps,
                                                float* const* firstOut, float* const* secondOut, float*) {
    convolveChannels<Vec8, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
}

// The taps are read from memory for every row on purpose: carried in registers from row to row (as gcc's
// predictive commoning would), each would need a lane broadcast on the port the products use. The
// attribute restates the target's fp-contract=off, so that optimizing this function anew keeps it.
#if defined(__clang__)
#define OMBREVALLIS_AT_SIXTEEN __attribute__((target("avx512f")))
#else
#define OMBREVALLIS_AT_SIXTEEN \
    __attribute__((optimize("fp-contract=off", "no-predictive-commoning"), target("avx512f")))
#endif

// The row moved down one lane, with `top` in the top lane.
[[gnu::always_inline]] OMBREVALLIS_AT_SIXTEEN inline __m512 shiftedRow(float top, __m512 row) {
    const __m512i below = _mm512_castps_si512(row);
    return _mm512_castsi512_ps(
        _mm512_mask_alignr_epi32(below, 0xffff, _mm512_castps_si512(_mm512_set1_ps(top)), below, 1));
}

// At sixteen lanes each lane filters a run of kStride consecutive outputs: lane l holds outputs
// l * kStride + a, a < kStride. The samples are laid out first in rows of sixteen, row j holding sample
// l * kStride + j in lane l, so that output a of every lane takes row a + m times tap m: every load is
// aligned and whole, each row serves every output (and both kernels) it enters, and each output still adds
// its products in ascending tap order, as the plain loop does. Lining the samples up costs one lane shift
// per row, against 2 * kStride products per row and kernel.

template <std::size_t kStride>
[[gnu::always_inline]] OMBREVALLIS_AT_SIXTEEN inline void layOutRows(const float* x, std::size_t taps, float* rows) {
    // Row j < kStride gathered; row j + kStride is row j moved down one lane with sample 16 kStride + j on top.
    const __m512i starts = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                              _mm512_set1_epi32(static_cast<int>(kStride)));
    // (The masked gather and shift with every lane set: the plain ones start from an undefined register,
    // which gcc 12 reports as uninitialised.)
    __m512 last[kStride];  // the latest row of each residue of j modulo kStride
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kStride; ++j) {
        last[j] = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, starts, x + j, 4);
        _mm512_storeu_ps(rows + 16 * j, last[j]);
    }
    // The latest rows stay in registers, so that each residue's chain of shifts waits on the shift alone.
    const std::size_t count = kStride + taps - 1;
    std::size_t j = kStride;
    for (; j + kStride <= count; j += kStride)
#pragma GCC unroll 8
        for (std::size_t r = 0; r < kStride; ++r) {
            last[r] = shiftedRow(x[15 * kStride + j + r], last[r]);
            _mm512_storeu_ps(rows + 16 * (j + r), last[r]);
        }
    for (std::size_t r = 0; j + r < count; ++r)
        _mm512_storeu_ps(rows + 16 * (j + r), shiftedRow(x[15 * kStride + j + r], last[r]));
}

// Adds row j times tap j - a to output a of every lane (for both kernels with kSecond); kEdge checks that
// the tap exists, which only the first and last kStride - 1 rows need.
template <std::size_t kStride, bool kSecond, bool kEdge>
[[gnu::always_inline]] OMBREVALLIS_AT_SIXTEEN inline void addRow(const float* rows, std::size_t j, std::size_t taps,
                                                                 const float* firstTaps, const float* secondTaps,
                                                                 __m512* first, __m512* second) {
    const __m512 row = _mm512_loadu_ps(rows + 16 * j);
#pragma GCC unroll 8
    for (std::size_t a = 0; a < kStride; ++a) {
        if (kEdge && (j < a || j - a >= taps)) continue;
        first[a] = _mm512_add_ps(first[a], _mm512_mul_ps(row, _mm512_set1_ps(firstTaps[j - a])));
        if constexpr (kSecond)
            second[a] = _mm512_add_ps(second[a], _mm512_mul_ps(row, _mm512_set1_ps(secondTaps[j - a])));
    }
}

// Output a of lane l back to its place, l * kStride + a.
template <std::size_t kStride>
[[gnu::always_inline]] OMBREVALLIS_AT_SIXTEEN inline void storeOutputs(const __m512* sums, float* lanes, float* out) {
#pragma GCC unroll 8
    for (std::size_t a = 0; a < kStride; ++a) _mm512_storeu_ps(lanes + 16 * a, sums[a]);
    for (std::size_t l = 0; l < 16; ++l)
#pragma GCC unroll 8
        for (std::size_t a = 0; a < kStride; ++a) out[l * kStride + a] = lanes[16 * a + l];
}

template <std::size_t kStride, bool kSecond>
OMBREVALLIS_AT_SIXTEEN void convolveRows(const float* x, std::size_t taps, const float* firstTaps,
                                         const float* secondTaps, float* firstOut, float* secondOut, float* rows) {
    layOutRows<kStride>(x, taps, rows);
    __m512 first[kStride];
    __m512 second[kStride];
#pragma GCC unroll 8
    for (std::size_t a = 0; a < kStride; ++a) first[a] = second[a] = _mm512_setzero_ps();
    const std::size_t count = kStride + taps - 1;
    std::size_t j = 0;
    for (; j + 1 < kStride; ++j) addRow<kStride, kSecond, true>(rows, j, taps, firstTaps, secondTaps, first, second);
    for (; j < taps; ++j) addRow<kStride, kSecond, false>(rows, j, taps, firstTaps, secondTaps, first, second);
    for (; j < count; ++j) addRow<kStride, kSecond, true>(rows, j, taps, firstTaps, secondTaps, first, second);
    // The rows are free again: they take the lanes on their way out.
    storeOutputs<kStride>(first, rows, firstOut);
    if constexpr (kSecond) storeOutputs<kStride>(second, rows, secondOut);
}

template <bool kSecond>
OMBREVALLIS_AT_SIXTEEN void convolveRun(const float* x, std::size_t count, std::size_t taps, const float* firstTaps,
                                        const float* secondTaps, float* firstOut, float* secondOut, float* rows) {
    switch ((count + 15) / 16) {
#define OMBREVALLIS_STRIDE(n) \
    case n:                   \
        return convolveRows<n, kSecond>(x, taps, firstTaps, secondTaps, firstOut, secondOut, rows);
        OMBREVALLIS_STRIDE(1)
        OMBREVALLIS_STRIDE(2)
        OMBREVALLIS_STRIDE(3)
        OMBREVALLIS_STRIDE(4)
        OMBREVALLIS_STRIDE(5)
        OMBREVALLIS_STRIDE(6)
        OMBREVALLIS_STRIDE(7)
        OMBREVALLIS_STRIDE(8)
#undef OMBREVALLIS_STRIDE
        default:
            return;
    }
}

OMBREVALLIS_AT_SIXTEEN void convolveAvx512(const float* const* samples, std::size_t channels, std::size_t count,
                                           std::size_t taps, const float* firstTaps, const float* secondTaps,
                                           float* const* firstOut, float* const* secondOut, float* scratch) {
    // Up to two outputs to a lane, lining the samples up costs more than the loads across cache lines it
    // saves, and the few sums per row wait on each other.
    if (count <= 32) {
        convolveChannels<Vec16, 2, 2>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
        return;
    }
    // Runs of at most 128 outputs, eight to a lane.
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t begin = 0; begin < count; begin += 128) {
            const std::size_t n = std::min<std::size_t>(count - begin, 128);
            if (secondTaps != nullptr)
                convolveRun<true>(samples[c] + begin, n, taps, firstTaps, secondTaps, firstOut[c] + begin,
                                  secondOut[c] + begin, scratch);
            else
                convolveRun<false>(samples[c] + begin, n, taps, firstTaps, nullptr, firstOut[c] + begin, nullptr,
                                   scratch);
        }
}

}  // namespace

Convolution convolutionAt(vectormath::Width width) {
    __builtin_cpu_init();
    if (width == vectormath::Width::sixteen && __builtin_cpu_supports("avx512f")) return &convolveAvx512;
    if (width != vectormath::Width::four && __builtin_cpu_supports("avx")) return &convolveAvx;
    return &convolvePlain;
}

}  // namespace ombrevallis::dsp::smootherfilter
