#pragma once
// The transform's permutations as gathers: sixteen or eight lanes where the processor has them, then
// one by one.

#include <cstddef>
#include <cstdint>

#include "dsp/VectorWidth.h"

#include <immintrin.h>

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

namespace detail {

// out[j] = base[kStride * index[j]] for j < count, sixteen or eight at a time (count a multiple of the
// width); the permutations of the transform as hardware gathers.
template <int kStride>
__attribute__((target("avx512f"))) inline void gatherAvx512(const float* base, const std::uint32_t* index,
                                                            std::size_t count, float* out) {
    for (std::size_t j = 0; j < count; j += 16) {
        const __m512i at = _mm512_loadu_si512(index + j);
        _mm512_storeu_ps(out + j, _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, at, base, 4 * kStride));
    }
}

template <int kStride>
__attribute__((target("avx2"))) inline void gatherAvx2(const float* base, const std::uint32_t* index, std::size_t count,
                                                       float* out) {
    for (std::size_t j = 0; j < count; j += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + j));
        const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        _mm256_storeu_ps(out + j, _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, at, all, 4 * kStride));
    }
}

template <int kStride>
inline void gatherPlain(const float* base, const std::uint32_t* index, std::size_t count, float* out) {
    for (std::size_t j = 0; j < count; ++j) out[j] = base[kStride * static_cast<std::size_t>(index[j])];
}

// out[j] = base[kStride * index[j]], j < count, at `width` lanes (a width the processor runs).
template <int kStride>
inline void gather(const float* base, const std::uint32_t* index, std::size_t count, float* out,
                   vectormath::Width width) {
    std::size_t whole = 0;
    if (width == vectormath::Width::sixteen) {
        whole = count / 16 * 16;
        gatherAvx512<kStride>(base, index, whole, out);
    } else if (width == vectormath::Width::eight) {
        whole = count / 8 * 8;
        gatherAvx2<kStride>(base, index, whole, out);
    }
    gatherPlain<kStride>(base, index + whole, count - whole, out + whole);
}

}  // namespace detail

}  // namespace ombrevallis::dsp
