#pragma once
// The transform's bit reversal at sixteen lanes, as 16 x 16 transposes in registers (AVX-512).

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

namespace detail {

// The shuffles of the transpose, in their masked forms with every lane set: the plain forms start from an
// undefined register, which gcc 12 reports as maybe uninitialised.
__attribute__((target("avx512f"))) inline __m512 unpackLow(__m512 x, __m512 y) {
    return _mm512_mask_unpacklo_ps(x, 0xffff, x, y);
}
__attribute__((target("avx512f"))) inline __m512 unpackHigh(__m512 x, __m512 y) {
    return _mm512_mask_unpackhi_ps(x, 0xffff, x, y);
}
// The low or high pairs of lanes of x and y, pair by pair.
__attribute__((target("avx512f"))) inline __m512 pairs(__m512 x, __m512 y, bool high) {
    const __m512d a = _mm512_castps_pd(x);
    const __m512d b = _mm512_castps_pd(y);
    return _mm512_castpd_ps(high ? _mm512_mask_unpackhi_pd(a, 0xff, a, b) : _mm512_mask_unpacklo_pd(a, 0xff, a, b));
}
template <int kImmediate>
__attribute__((target("avx512f"))) inline __m512 quarters(__m512 x, __m512 y) {
    return _mm512_mask_shuffle_f32x4(x, 0xffff, x, y, kImmediate);
}

// The 16 x 16 transpose of rows r: afterwards r[i][k] holds what r[k][i] held.
__attribute__((target("avx512f"))) inline void transpose16(__m512 (&r)[16]) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = unpackLow(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = unpackHigh(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) {
        r[4 * i] = pairs(t[4 * i], t[4 * i + 2], false);
        r[4 * i + 1] = pairs(t[4 * i], t[4 * i + 2], true);
        r[4 * i + 2] = pairs(t[4 * i + 1], t[4 * i + 3], false);
        r[4 * i + 3] = pairs(t[4 * i + 1], t[4 * i + 3], true);
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) {
            t[8 * i + j] = quarters<0x88>(r[8 * i + j], r[8 * i + j + 4]);
            t[8 * i + j + 4] = quarters<0xdd>(r[8 * i + j], r[8 * i + j + 4]);
        }
    for (int j = 0; j < 8; ++j) {
        r[j] = quarters<0x88>(t[j], t[j + 8]);
        r[j + 8] = quarters<0xdd>(t[j], t[j + 8]);
    }
}

// The bit-reversal permutation in registers, for half >= 256 elements: with a work index split into its
// top four bits, the middle ones and the low four, the reversal swaps the outer fields (each reversed) and
// reverses the middle. So for each middle value, the 16 rows of 16 source elements whose top field runs
// through the reversed values are loaded, transposed, and stored as the 16 work rows. Work element j is
// source element index[j]: srcRe/srcIm[index[j]] (kStride 1) or in[2 index[j]], in[2 index[j] + 1] (kStride
// 2, srcRe = in).
template <int kStride>
__attribute__((target("avx512f"))) inline void reverseAvx512(const float* srcRe, const float* srcIm,
                                                             const std::uint32_t* index, float* xr, float* xi,
                                                             std::size_t half) {
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    for (std::size_t m = 0; 16 * m < half / 16; ++m) {
        const std::size_t middle = index[16 * m];
        for (int part = 0; part < 2; ++part) {
            __m512 rows[16];
            for (std::size_t a = 0; a < 16; ++a) {
                const std::size_t from = index[a] + middle;
                if constexpr (kStride == 2) {
                    const __m512 low = _mm512_loadu_ps(srcRe + 2 * from);
                    const __m512 high = _mm512_loadu_ps(srcRe + 2 * from + 16);
                    rows[a] = _mm512_permutex2var_ps(low, part == 0 ? even : odd, high);
                } else {
                    rows[a] = _mm512_loadu_ps((part == 0 ? srcRe : srcIm) + from);
                }
            }
            transpose16(rows);
            float* to = part == 0 ? xr : xi;
            for (std::size_t r = 0; r < 16; ++r) _mm512_storeu_ps(to + index[r] + 16 * m, rows[r]);
        }
    }
}

}  // namespace detail

}  // namespace ombrevallis::dsp
