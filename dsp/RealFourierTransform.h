#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsp/VectorMath.h"

#include <immintrin.h>

// Every path rounds each product and sum on its own (no fused multiply-add), so all give the same bits:
// the dsp target guarantees it for every unit that includes this (see dsp/VectorMath.h).

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

namespace detail {

// Four floats in one register; every lane runs the same scalar operations as the plain algorithm.
using vectormath::Float4;
inline Float4 load4(const float* p) { return vectormath::load(p); }
inline void store4(float* p, Float4 v) { vectormath::store(p, v); }

// Lanes i0..i3 of the eight lanes of a then b.
template <int i0, int i1, int i2, int i3>
inline Float4 shuffle4(Float4 a, Float4 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, i0, i1, i2, i3);
#else
    using Mask = int __attribute__((vector_size(16)));
    return __builtin_shuffle(a, b, Mask{i0, i1, i2, i3});
#endif
}

// p[3], p[2], p[1], p[0]: the mirrored bins of the real split, read downwards.
inline Float4 loadReversed4(const float* p) {
    const Float4 v = load4(p);
    return shuffle4<3, 2, 1, 0>(v, v);
}

// The real split of the forward transform for V bins from k, from Z[k] = ar + i ai and the mirrored
// Z[M - k] = br + i bi, with the twiddles c, s of bin k.
template <typename V>
[[gnu::always_inline]] inline void forwardSplit(const V& c, const V& s, const V& ar, const V& ai, const V& br,
                                                const V& bi, float* re, float* im) {
    const V sumRe = (ar + br) * 0.5f;
    const V diffIm = (ai - bi) * 0.5f;
    const V l = (ai + bi) * 0.5f;
    const V m = -((ar - br) * 0.5f);
    const V outRe = sumRe + c * l - s * m;
    const V outIm = diffIm + s * l + c * m;
    std::memcpy(re, &outRe, sizeof outRe);
    std::memcpy(im, &outIm, sizeof outIm);
}

// The pre-split of the inverse for V bins from k, from X[k] = f + i v and the mirrored X[M - k] = g + i w.
template <typename V>
[[gnu::always_inline]] inline void inverseSplit(const V& c, const V& s, const V& f, const V& v, const V& g, const V& w,
                                                float* re, float* im) {
    const V p = (v + w) * 0.5f;
    const V o = (f - g) * 0.5f;
    const V outRe = (f + g) * 0.5f - (p * c - o * s);
    const V outIm = o * c + p * s + (v - w) * 0.5f;
    std::memcpy(re, &outRe, sizeof outRe);
    std::memcpy(im, &outIm, sizeof outIm);
}

// Butterfly stages of half-span from, 2 from, .. below to over the half elements of xr/xi, V-wide over
// neighbouring butterflies (the half-span must be at least the width of V). Stage h reads its twiddles at
// stageCos/stageSin + h.
template <bool kConjugate, typename V>
[[gnu::always_inline]] inline void wideStages(float* xr, float* xi, const float* stageCos, const float* stageSin,
                                              std::size_t half, std::size_t from, std::size_t to) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    for (std::size_t h = from; h < to; h *= 2) {
        for (std::size_t g = 0; g < half; g += 2 * h) {
            for (std::size_t j = 0; j < h; j += kLanes) {
                V c, sn, topR, topI, botR, botI;
                std::memcpy(&c, stageCos + h + j, sizeof c);
                std::memcpy(&sn, stageSin + h + j, sizeof sn);
                if constexpr (kConjugate) sn = -sn;
                float* tr = xr + g + j;
                float* ti = xi + g + j;
                std::memcpy(&topR, tr, sizeof topR);
                std::memcpy(&topI, ti, sizeof topI);
                std::memcpy(&botR, tr + h, sizeof botR);
                std::memcpy(&botI, ti + h, sizeof botI);
                const V wr = c * botR - sn * botI;
                const V wi = c * botI + sn * botR;
                const V newBotR = topR - wr, newBotI = topI - wi;
                const V newTopR = topR + wr, newTopI = topI + wi;
                std::memcpy(tr + h, &newBotR, sizeof newBotR);
                std::memcpy(ti + h, &newBotI, sizeof newBotI);
                std::memcpy(tr, &newTopR, sizeof newTopR);
                std::memcpy(ti, &newTopI, sizeof newTopI);
            }
        }
    }
}

using vectormath::Float16;
using vectormath::Float8;

// out lane i = v lane i ^ kX.
template <std::size_t kX, typename V, std::size_t... kLane>
[[gnu::always_inline]] inline void permuteXor(const V& v, V& out, std::index_sequence<kLane...>) {
    out = __builtin_shufflevector(v, v, static_cast<int>(kLane ^ kX)...);
}

// One butterfly stage of half-span kH inside vectors r, i of consecutive elements (kH below the width):
// lane pairs (l, l + kH) with l & kH clear. Twiddles per lane in cosLanes/sinLanes (equal within a pair).
template <std::size_t kH, bool kConjugate, typename V>
[[gnu::always_inline]] inline void stageInLanes(V& r, V& i, const float* cosLanes, const float* sinLanes) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    using Mask = vectormath::MaskOf<V>;
    V c, sn, pr, pi;
    std::memcpy(&c, cosLanes, sizeof c);
    std::memcpy(&sn, sinLanes, sizeof sn);
    if constexpr (kConjugate) sn = -sn;
    permuteXor<kH>(r, pr, std::make_index_sequence<kLanes>{});
    permuteXor<kH>(i, pi, std::make_index_sequence<kLanes>{});
    Mask lane;
    for (std::size_t l = 0; l < kLanes; ++l) lane[l] = static_cast<std::int32_t>(l);
    const Mask bottom = (lane & static_cast<std::int32_t>(kH)) != 0;
    const V topR = bottom ? pr : r, topI = bottom ? pi : i;
    const V botR = bottom ? r : pr, botI = bottom ? i : pi;
    const V wr = c * botR - sn * botI;
    const V wi = c * botI + sn * botR;
    r = bottom ? topR - wr : topR + wr;
    i = bottom ? topI - wi : topI + wi;
}

// The first stages (half-spans 1 .. width/2) in registers, one vector of elements at a time. Lane
// twiddles of stage s at laneCos/laneSin + 16 s.
template <bool kConjugate, typename V>
[[gnu::always_inline]] inline void firstStages(float* xr, float* xi, const float* laneCos, const float* laneSin,
                                               std::size_t half) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    for (std::size_t g = 0; g < half; g += kLanes) {
        V r, i;
        std::memcpy(&r, xr + g, sizeof r);
        std::memcpy(&i, xi + g, sizeof i);
        stageInLanes<1, kConjugate>(r, i, laneCos, laneSin);
        stageInLanes<2, kConjugate>(r, i, laneCos + 16, laneSin + 16);
        stageInLanes<4, kConjugate>(r, i, laneCos + 32, laneSin + 32);
        if constexpr (kLanes == 16) stageInLanes<8, kConjugate>(r, i, laneCos + 48, laneSin + 48);
        std::memcpy(xr + g, &r, sizeof r);
        std::memcpy(xi + g, &i, sizeof i);
    }
}

template <bool kConjugate>
__attribute__((target("avx512f"))) inline void firstStagesAvx512(float* xr, float* xi, const float* laneCos,
                                                                 const float* laneSin, std::size_t half) {
    firstStages<kConjugate, Float16>(xr, xi, laneCos, laneSin, half);
}

// Eight lanes where the processor has them (no fused multiply-add, so the bits stay those of four).
template <bool kConjugate>
__attribute__((target("avx"))) inline void wideStagesAvx(float* xr, float* xi, const float* stageCos,
                                                         const float* stageSin, std::size_t half, std::size_t from,
                                                         std::size_t to) {
    wideStages<kConjugate, Float8>(xr, xi, stageCos, stageSin, half, from, to);
}

// Sixteen lanes with AVX-512, whose fused multiply-add is kept out.
template <bool kConjugate>
__attribute__((target("avx512f"))) inline void wideStagesAvx512(float* xr, float* xi, const float* stageCos,
                                                                const float* stageSin, std::size_t half,
                                                                std::size_t from) {
    wideStages<kConjugate, Float16>(xr, xi, stageCos, stageSin, half, from, half);
}

// One butterfly on vectors of neighbouring butterflies: w = twiddle * bottom, bottom = top - w, top = top + w.
template <bool kConjugate, typename V>
[[gnu::always_inline]] inline void butterfly(V& topR, V& topI, V& botR, V& botI, const float* cosines,
                                             const float* sines) {
    V c, sn;
    std::memcpy(&c, cosines, sizeof c);
    std::memcpy(&sn, sines, sizeof sn);
    if constexpr (kConjugate) sn = -sn;
    const V wr = c * botR - sn * botI;
    const V wi = c * botI + sn * botR;
    botR = topR - wr;
    botI = topI - wi;
    topR = topR + wr;
    topI = topI + wi;
}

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

// The stages of half-span 1 .. 8 on a block of 32 elements in two vectors (low, high), with the butterflies
// gathered into full vectors: before stage s the block is permuted so that one vector holds the 16 tops of
// that stage and the other their bottoms, and after the last back to element order. Permutation t picks
// the lanes of the tops and bottoms of stage t from the layout before it (indices into the 32 lanes of
// the two vectors), at pairLayout + 32 t; the stage twiddles per lane, in that layout, at pairCos/pairSin +
// 16 s.
template <bool kConjugate>
__attribute__((target("avx512f"), always_inline)) inline void pairedStagesAvx512(Float16& lowR, Float16& lowI,
                                                                                 Float16& highR, Float16& highI,
                                                                                 const std::uint32_t* pairLayout,
                                                                                 const float* pairCos,
                                                                                 const float* pairSin) {
    __m512 topR = lowR, topI = lowI, botR = highR, botI = highI;
    for (std::size_t t = 0; t < 5; ++t) {
        const __m512i toTop = _mm512_loadu_si512(pairLayout + 32 * t);
        const __m512i toBottom = _mm512_loadu_si512(pairLayout + 32 * t + 16);
        const __m512 r = _mm512_permutex2var_ps(topR, toTop, botR);
        const __m512 i = _mm512_permutex2var_ps(topI, toTop, botI);
        botR = _mm512_permutex2var_ps(topR, toBottom, botR);
        botI = _mm512_permutex2var_ps(topI, toBottom, botI);
        topR = r;
        topI = i;
        if (t < 4) {
            Float16 tr = topR, ti = topI, br = botR, bi = botI;
            butterfly<kConjugate>(tr, ti, br, bi, pairCos + 16 * t, pairSin + 16 * t);
            topR = tr;
            topI = ti;
            botR = br;
            botI = bi;
        }
    }
    lowR = topR;
    lowI = topI;
    highR = botR;
    highI = botI;
}

// The stages of half-span 1 .. 32 in registers, 64 elements at a time (see pairedStagesAvx512); stage h >= 16
// reads its twiddles at stageCos/stageSin + h.
template <bool kConjugate>
__attribute__((target("avx512f"))) inline void firstSixStagesAvx512(float* xr, float* xi,
                                                                    const std::uint32_t* pairLayout,
                                                                    const float* pairCos, const float* pairSin,
                                                                    const float* stageCos, const float* stageSin,
                                                                    std::size_t half) {
    for (std::size_t g = 0; g < half; g += 64) {
        Float16 r0, i0, r1, i1, r2, i2, r3, i3;
        std::memcpy(&r0, xr + g, sizeof r0);
        std::memcpy(&i0, xi + g, sizeof i0);
        std::memcpy(&r1, xr + g + 16, sizeof r1);
        std::memcpy(&i1, xi + g + 16, sizeof i1);
        std::memcpy(&r2, xr + g + 32, sizeof r2);
        std::memcpy(&i2, xi + g + 32, sizeof i2);
        std::memcpy(&r3, xr + g + 48, sizeof r3);
        std::memcpy(&i3, xi + g + 48, sizeof i3);
        pairedStagesAvx512<kConjugate>(r0, i0, r1, i1, pairLayout, pairCos, pairSin);
        pairedStagesAvx512<kConjugate>(r2, i2, r3, i3, pairLayout, pairCos, pairSin);
        butterfly<kConjugate>(r0, i0, r1, i1, stageCos + 16, stageSin + 16);
        butterfly<kConjugate>(r2, i2, r3, i3, stageCos + 16, stageSin + 16);
        butterfly<kConjugate>(r0, i0, r2, i2, stageCos + 32, stageSin + 32);
        butterfly<kConjugate>(r1, i1, r3, i3, stageCos + 48, stageSin + 48);
        std::memcpy(xr + g, &r0, sizeof r0);
        std::memcpy(xi + g, &i0, sizeof i0);
        std::memcpy(xr + g + 16, &r1, sizeof r1);
        std::memcpy(xi + g + 16, &i1, sizeof i1);
        std::memcpy(xr + g + 32, &r2, sizeof r2);
        std::memcpy(xi + g + 32, &i2, sizeof i2);
        std::memcpy(xr + g + 48, &r3, sizeof r3);
        std::memcpy(xi + g + 48, &i3, sizeof i3);
    }
}

// p[15], .., p[0]: sixteen mirrored bins, read downwards.
__attribute__((target("avx512f"))) inline Float16 loadReversed16(const float* p) {
    // The masked form with every lane set: the plain one starts from an undefined register (see unpackLow).
    const __m512 v = _mm512_loadu_ps(p);
    return _mm512_mask_permutexvar_ps(v, 0xffff,
                                      _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
}

// The splits of the transform sixteen bins at a time from bin 1 (the forward's from zr/zi into re/im, the
// inverse's from re/im into zr/zi); they return the first bin left for the narrower loops.
template <bool kInverse>
__attribute__((target("avx512f"))) inline std::size_t splitAvx512(const float* fromRe, const float* fromIm,
                                                                  const float* cosTable, const float* sinTable,
                                                                  float* toRe, float* toIm, std::size_t half) {
    std::size_t k = 1;
    for (; k + 16 <= half; k += 16) {
        Float16 c, sn, ar, ai;
        std::memcpy(&c, cosTable + k, sizeof c);
        std::memcpy(&sn, sinTable + k, sizeof sn);
        std::memcpy(&ar, fromRe + k, sizeof ar);
        std::memcpy(&ai, fromIm + k, sizeof ai);
        const Float16 br = loadReversed16(fromRe + half - k - 15);
        const Float16 bi = loadReversed16(fromIm + half - k - 15);
        if constexpr (kInverse)
            inverseSplit<Float16>(c, sn, ar, ai, br, bi, toRe + k, toIm + k);
        else
            forwardSplit<Float16>(c, sn, ar, ai, br, bi, toRe + k, toIm + k);
    }
    return k;
}

// out[2n] = xr[n] * scale, out[2n + 1] = xi[n] * scale for n < half (a multiple of 16).
__attribute__((target("avx512f"))) inline void interleaveAvx512(const float* xr, const float* xi, float scale,
                                                                float* out, std::size_t half) {
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (std::size_t n = 0; n < half; n += 16) {
        Float16 r, i;
        std::memcpy(&r, xr + n, sizeof r);
        std::memcpy(&i, xi + n, sizeof i);
        r = r * scale;
        i = i * scale;
        _mm512_storeu_ps(out + 2 * n, _mm512_permutex2var_ps(r, low, i));
        _mm512_storeu_ps(out + 2 * n + 16, _mm512_permutex2var_ps(r, high, i));
    }
}

// Stages of half-span from, 2 from, .. below half, two per pass over the arrays (a last odd one alone),
// sixteen neighbouring butterflies at a time; from is at least 16.
template <bool kConjugate>
__attribute__((target("avx512f"))) inline void stagePairsAvx512(float* xr, float* xi, const float* stageCos,
                                                                const float* stageSin, std::size_t half,
                                                                std::size_t from) {
    std::size_t h = from;
    for (; 2 * h < half; h *= 4) {
        for (std::size_t g = 0; g < half; g += 4 * h) {
            for (std::size_t j = 0; j < h; j += 16) {
                Float16 r[4], i[4];
                for (std::size_t v = 0; v < 4; ++v) {
                    std::memcpy(&r[v], xr + g + j + v * h, sizeof r[v]);
                    std::memcpy(&i[v], xi + g + j + v * h, sizeof i[v]);
                }
                butterfly<kConjugate>(r[0], i[0], r[1], i[1], stageCos + h + j, stageSin + h + j);
                butterfly<kConjugate>(r[2], i[2], r[3], i[3], stageCos + h + j, stageSin + h + j);
                butterfly<kConjugate>(r[0], i[0], r[2], i[2], stageCos + 2 * h + j, stageSin + 2 * h + j);
                butterfly<kConjugate>(r[1], i[1], r[3], i[3], stageCos + 3 * h + j, stageSin + 3 * h + j);
                for (std::size_t v = 0; v < 4; ++v) {
                    std::memcpy(xr + g + j + v * h, &r[v], sizeof r[v]);
                    std::memcpy(xi + g + j + v * h, &i[v], sizeof i[v]);
                }
            }
        }
    }
    if (h < half) wideStages<kConjugate, Float16>(xr, xi, stageCos, stageSin, half, h, half);
}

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

// What the processor offers, found once.
struct Processor {
    bool avx = false;
    bool avx2 = false;
    bool avx512 = false;
};

// Found on first use rather than at load time, so that a unit built for a wider processor that includes
// this never runs the detection itself.
inline const Processor& processor() {
    static const Processor found = [] {
        __builtin_cpu_init();
        Processor p;
        p.avx = __builtin_cpu_supports("avx") != 0;
        p.avx2 = __builtin_cpu_supports("avx2") != 0;
        p.avx512 = __builtin_cpu_supports("avx512f") != 0;
        return p;
    }();
    return found;
}

// The widest width the processor runs, up to `wanted`: sixteen lanes need AVX-512F, eight need AVX2.
inline vectormath::Width supportedWidth(vectormath::Width wanted = vectormath::Width::sixteen) {
    using vectormath::Width;
    if (wanted == Width::sixteen && processor().avx512) return Width::sixteen;
    if (wanted != Width::four && processor().avx2) return Width::eight;
    return Width::four;
}

// out[j] = base[kStride * index[j]], j < count, at up to `width` lanes.
template <int kStride>
inline void gather(const float* base, const std::uint32_t* index, std::size_t count, float* out,
                   vectormath::Width width = supportedWidth()) {
    std::size_t whole = 0;
    if (width == vectormath::Width::sixteen && processor().avx512) {
        whole = count / 16 * 16;
        gatherAvx512<kStride>(base, index, whole, out);
    } else if (width != vectormath::Width::four && processor().avx2) {
        whole = count / 8 * 8;
        gatherAvx2<kStride>(base, index, whole, out);
    }
    gatherPlain<kStride>(base, index + whole, count - whole, out + whole);
}

}  // namespace detail

/// Allocation-free transform of N real samples (N a power of two) through an N/2-point complex radix-2
/// transform and the real split, in single precision. Spectra are two arrays of N/2 + 1 floats (real and
/// imaginary parts), bin k at k * rate / N. Not reentrant: the scratch arrays live in the object, so each
/// object belongs to one thread.
template <std::size_t N>
class RealFourierTransform {
    static_assert(N >= 16 && (N & (N - 1)) == 0, "the length must be a power of two of at least 16");

public:
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kHalf = N / 2;
    static constexpr std::size_t kBins = N / 2 + 1;

    RealFourierTransform() {
        std::size_t bits = 0;
        while ((std::size_t{1} << bits) < kHalf) ++bits;
        for (std::size_t j = 0; j < kHalf; ++j) {
            std::uint64_t reversed = 0;
            for (std::size_t b = 0; b < bits; ++b) reversed |= ((j >> b) & 1u) << (bits - 1 - b);
            bitReverse[j] = reversed;
            reversedIndex[j] = static_cast<std::uint32_t>(reversed);
        }
        // Angles in double, rounded to float once.
        const double step = -6.283185307179586 * (1.0 / static_cast<double>(N));
        for (std::size_t k = 0; k < kHalf; ++k) {
            const double angle = static_cast<double>(k) * step;
            cosTable[k] = static_cast<float>(std::cos(angle));
            sinTable[k] = static_cast<float>(std::sin(angle));
        }
        // The twiddles of each butterfly stage in the order the stage reads them: stage h (half-span h)
        // at entries h..2h-1, entry h + j = table entry j * N / (2h).
        for (std::size_t h = 1; h < kHalf; h *= 2)
            for (std::size_t j = 0; j < h; ++j) {
                stageCos[h + j] = cosTable[j * (N / (2 * h))];
                stageSin[h + j] = sinTable[j * (N / (2 * h))];
            }
        // Lane l of stage s (half-span h = 2^s) of the in-register stages takes twiddle l mod h of the stage.
        for (std::size_t stage = 0, h = 1; stage < 4 && h < kHalf; ++stage, h *= 2)
            for (std::size_t l = 0; l < 16; ++l) {
                laneCos[16 * stage + l] = stageCos[h + (l & (h - 1))];
                laneSin[16 * stage + l] = stageSin[h + (l & (h - 1))];
            }
        // The paired first four stages on blocks of 32 elements: layout s lists the elements the lanes of
        // the two vectors hold during stage s (the 16 tops, then their bottoms); layout 4 is element order.
        if (kHalf >= 32) {
            std::array<std::array<std::uint32_t, 32>, 6> layouts{};
            for (std::uint32_t e = 0; e < 32; ++e) layouts[0][e] = layouts[5][e] = e;
            for (std::size_t stage = 0; stage < 4; ++stage) {
                const std::uint32_t h = 1u << stage;
                std::size_t l = 0;
                for (std::uint32_t e = 0; e < 32; ++e)
                    if ((e & h) == 0) {
                        layouts[stage + 1][l] = e;
                        layouts[stage + 1][l + 16] = e + h;
                        pairCos[16 * stage + l] = stageCos[h + (e & (h - 1))];
                        pairSin[16 * stage + l] = stageSin[h + (e & (h - 1))];
                        ++l;
                    }
            }
            for (std::size_t t = 0; t < 5; ++t)
                for (std::size_t p = 0; p < 32; ++p)
                    for (std::uint32_t q = 0; q < 32; ++q)
                        if (layouts[t][q] == layouts[t + 1][p]) pairLayout[32 * t + p] = q;
        }
    }

    /// Runs at up to `lanes` lanes from now on (the default is the widest the processor has); every width
    /// gives the same bits.
    void setWidth(vectormath::Width lanes) { width = lanes; }

    /// Unnormalised forward transform: re[k] + i im[k] = sum in[n] e^(-2 pi i k n / N), k = 0..N/2.
    void forward(const float* in, float* re, float* im) {
        // workRe[j] = in[2b], workIm[j] = in[2b + 1] with b = bitReverse[j].
        if (!reversedButterflies<false, 2>(in, in + 1)) {
            detail::gather<2>(in, reversedIndex.data(), kHalf, workRe.data(), width);
            detail::gather<2>(in + 1, reversedIndex.data(), kHalf, workIm.data(), width);
            butterflies<false>();
        }

        float* zr = workRe.data();
        float* zi = workIm.data();
        re[0] = zr[0] + zi[0];
        im[0] = 0.0f;
        re[kHalf] = zr[0] - zi[0];
        im[kHalf] = 0.0f;
        // Sixteen or four bins at a time: the mirrored bins M-k, M-k-1, .. are read in descending order.
        std::size_t k = 1;
        if (sixteenLanes()) k = detail::splitAvx512<false>(zr, zi, cosTable.data(), sinTable.data(), re, im, kHalf);
        for (; k + 4 <= kHalf; k += 4) {
            using namespace detail;
            forwardSplit<Float4>(load4(&cosTable[k]), load4(&sinTable[k]), load4(zr + k), load4(zi + k),
                                 loadReversed4(zr + kHalf - k - 3), loadReversed4(zi + kHalf - k - 3), re + k, im + k);
        }
        for (; k < kHalf; ++k) {
            const std::size_t b = kHalf - k;
            const float c = cosTable[k];
            const float s = sinTable[k];
            const float sumRe = (zr[k] + zr[b]) * 0.5f;
            const float diffIm = (zi[k] - zi[b]) * 0.5f;
            const float l = (zi[k] + zi[b]) * 0.5f;
            const float m = -((zr[k] - zr[b]) * 0.5f);
            re[k] = sumRe + c * l - s * m;
            im[k] = diffIm + s * l + c * m;
        }
    }

    /// Inverse of a half spectrum of a real signal, normalised by 1/N; im[0] and im[N/2] are ignored.
    void inverse(const float* re, const float* im, float* out) {
        {
            const float a = re[0];
            const float b = re[kHalf];
            splitRe[0] = (a + b) * 0.5f;
            splitIm[0] = (a - b) * 0.5f;
        }
        std::size_t k = 1;
        if (sixteenLanes())
            k = detail::splitAvx512<true>(re, im, cosTable.data(), sinTable.data(), splitRe.data(), splitIm.data(),
                                          kHalf);
        for (; k + 4 <= kHalf; k += 4) {
            using namespace detail;
            inverseSplit<Float4>(load4(&cosTable[k]), load4(&sinTable[k]), load4(re + k), load4(im + k),
                                 loadReversed4(re + kHalf - k - 3), loadReversed4(im + kHalf - k - 3), &splitRe[k],
                                 &splitIm[k]);
        }
        for (; k < kHalf; ++k) {
            const float f = re[k];
            const float g = re[kHalf - k];
            const float v = im[k];
            const float w = im[kHalf - k];
            const float c = cosTable[k];
            const float s = sinTable[k];
            const float p = (v + w) * 0.5f;
            const float o = (f - g) * 0.5f;
            splitRe[k] = (f + g) * 0.5f - (p * c - o * s);
            splitIm[k] = o * c + p * s + (v - w) * 0.5f;
        }
        // The bit reversal is its own inverse: the element for bin k goes to position bitReverse[k].
        if (!reversedButterflies<true, 1>(splitRe.data(), splitIm.data())) {
            detail::gather<1>(splitRe.data(), reversedIndex.data(), kHalf, workRe.data(), width);
            detail::gather<1>(splitIm.data(), reversedIndex.data(), kHalf, workIm.data(), width);
            butterflies<true>();
        }

        constexpr float scale = 1.0f / static_cast<float>(kHalf);
        if (sixteenLanes()) {
            detail::interleaveAvx512(workRe.data(), workIm.data(), scale, out, kHalf);
            return;
        }
        for (std::size_t n = 0; n < kHalf; n += 4) {
            using namespace detail;
            const Float4 r = load4(&workRe[n]) * scale;
            const Float4 i = load4(&workIm[n]) * scale;
            store4(out + 2 * n, shuffle4<0, 4, 1, 5>(r, i));
            store4(out + 2 * n + 4, shuffle4<2, 6, 3, 7>(r, i));
        }
    }

private:
    bool sixteenLanes() const {
        return kHalf >= 16 && width == vectormath::Width::sixteen && detail::processor().avx512;
    }

    // At sixteen lanes and 512 points or more: the bit reversal of srcRe/srcIm (stride kStride) into the
    // work arrays in registers, the first six stages in registers, then the rest two stages per pass.
    // False when this width or size takes the stepwise path.
    template <bool kConjugate, int kStride>
    bool reversedButterflies(const float* srcRe, const float* srcIm) {
        if (kHalf < 256 || !sixteenLanes()) return false;
        float* xr = workRe.data();
        float* xi = workIm.data();
        detail::reverseAvx512<kStride>(srcRe, srcIm, reversedIndex.data(), xr, xi, kHalf);
        detail::firstSixStagesAvx512<kConjugate>(xr, xi, pairLayout.data(), pairCos.data(), pairSin.data(),
                                                 stageCos.data(), stageSin.data(), kHalf);
        detail::stagePairsAvx512<kConjugate>(xr, xi, stageCos.data(), stageSin.data(), kHalf, 64);
        return true;
    }

    // Radix-2 decimation-in-time stages on the bit-reversed work arrays, half-span h = 1, 2, 4, .., M/2.
    // Twiddle of butterfly j at half-span h: table entry j * N / (2h), conjugated for the inverse. Each
    // butterfly: t = w * bottom, bottom = top - t, top = top + t. Stages 1 and 2 regroup lanes by shuffles;
    // wider stages run four (eight from half-span 8 at eight lanes) neighbouring butterflies at once. (At
    // eight lanes the first stages stay in four: selecting lanes inside eight-lane registers costs more
    // than it saves.)
    template <bool kConjugate>
    void butterflies() {
        using namespace detail;
        float* xr = workRe.data();
        float* xi = workIm.data();
        const bool avx512 = width == vectormath::Width::sixteen && processor().avx512;
        const bool avx = width != vectormath::Width::four && processor().avx;
        if (kHalf >= 32 && avx512) {
            firstStagesAvx512<kConjugate>(xr, xi, laneCos.data(), laneSin.data(), kHalf);
            wideStagesAvx512<kConjugate>(xr, xi, stageCos.data(), stageSin.data(), kHalf, 16);
            return;
        }
        const auto twiddle = [](Float4 c, Float4 s, Float4 br, Float4 bi, Float4& tr, Float4& ti) {
            if constexpr (kConjugate) s = -s;
            tr = c * br - s * bi;
            ti = c * bi + s * br;
        };

        // h = 1: lanes (top, bottom, top, bottom) in two registers of eight elements.
        {
            const Float4 c = Float4{} + stageCos[1];
            const Float4 s = Float4{} + stageSin[1];
            for (std::size_t g = 0; g < kHalf; g += 8) {
                const Float4 ar = load4(xr + g), brr = load4(xr + g + 4);
                const Float4 ai = load4(xi + g), bii = load4(xi + g + 4);
                const Float4 topR = shuffle4<0, 2, 4, 6>(ar, brr), botR = shuffle4<1, 3, 5, 7>(ar, brr);
                const Float4 topI = shuffle4<0, 2, 4, 6>(ai, bii), botI = shuffle4<1, 3, 5, 7>(ai, bii);
                Float4 tr, ti;
                twiddle(c, s, botR, botI, tr, ti);
                const Float4 newBotR = topR - tr, newBotI = topI - ti;
                const Float4 newTopR = topR + tr, newTopI = topI + ti;
                store4(xr + g, shuffle4<0, 4, 1, 5>(newTopR, newBotR));
                store4(xr + g + 4, shuffle4<2, 6, 3, 7>(newTopR, newBotR));
                store4(xi + g, shuffle4<0, 4, 1, 5>(newTopI, newBotI));
                store4(xi + g + 4, shuffle4<2, 6, 3, 7>(newTopI, newBotI));
            }
        }
        // h = 2: lanes (top, top, bottom, bottom).
        {
            const Float4 c = Float4{stageCos[2], stageCos[3], stageCos[2], stageCos[3]};
            const Float4 s = Float4{stageSin[2], stageSin[3], stageSin[2], stageSin[3]};
            for (std::size_t g = 0; g < kHalf; g += 8) {
                const Float4 ar = load4(xr + g), brr = load4(xr + g + 4);
                const Float4 ai = load4(xi + g), bii = load4(xi + g + 4);
                const Float4 topR = shuffle4<0, 1, 4, 5>(ar, brr), botR = shuffle4<2, 3, 6, 7>(ar, brr);
                const Float4 topI = shuffle4<0, 1, 4, 5>(ai, bii), botI = shuffle4<2, 3, 6, 7>(ai, bii);
                Float4 tr, ti;
                twiddle(c, s, botR, botI, tr, ti);
                const Float4 newBotR = topR - tr, newBotI = topI - ti;
                const Float4 newTopR = topR + tr, newTopI = topI + ti;
                store4(xr + g, shuffle4<0, 1, 4, 5>(newTopR, newBotR));
                store4(xr + g + 4, shuffle4<2, 3, 6, 7>(newTopR, newBotR));
                store4(xi + g, shuffle4<0, 1, 4, 5>(newTopI, newBotI));
                store4(xi + g + 4, shuffle4<2, 3, 6, 7>(newTopI, newBotI));
            }
        }
        // h = 4 in four lanes, then eight (AVX) and sixteen (AVX-512) where the stages are wide enough.
        std::size_t h = 4;
        if (kHalf > 8 && avx) {
            wideStages<kConjugate, Float4>(xr, xi, stageCos.data(), stageSin.data(), kHalf, h, 8);
            h = 8;
            const std::size_t to = kHalf > 16 && avx512 ? 16 : kHalf;
            wideStagesAvx<kConjugate>(xr, xi, stageCos.data(), stageSin.data(), kHalf, h, to);
            h = to;
            if (h < kHalf) wideStagesAvx512<kConjugate>(xr, xi, stageCos.data(), stageSin.data(), kHalf, h);
        } else {
            wideStages<kConjugate, Float4>(xr, xi, stageCos.data(), stageSin.data(), kHalf, h, kHalf);
        }
    }

    std::array<std::uint64_t, kHalf> bitReverse{};
    std::array<std::uint32_t, kHalf> reversedIndex{};  // bitReverse for the gathers
    std::array<float, kHalf> cosTable{};
    std::array<float, kHalf> sinTable{};
    std::array<float, kHalf> stageCos{};  // stage-ordered copies of the twiddle tables
    std::array<float, kHalf> stageSin{};
    std::array<float, 64> laneCos{};  // twiddles per lane of the first four stages
    std::array<float, 64> laneSin{};
    std::array<std::uint32_t, 160> pairLayout{};  // the permutations of the paired first four stages
    std::array<float, 64> pairCos{};              // their twiddles per lane
    std::array<float, 64> pairSin{};
    std::array<float, kHalf> workRe{};
    std::array<float, kHalf> workIm{};
    std::array<float, kHalf> splitRe{};  // the inverse's pre-split in bin order
    std::array<float, kHalf> splitIm{};
    vectormath::Width width = detail::supportedWidth();
};

}  // namespace ombrevallis::dsp
