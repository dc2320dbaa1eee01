#pragma once
// The transform's steps at sixteen lanes, for processors with AVX-512: the first stages in registers
// (lane by lane, or paired into whole vectors), the wide stages two at a time, the real splits and the
// interleave of the inverse's output.
// Every path rounds each product and sum on its own (no fused multiply-add), so all give the same bits:
// the dsp target guarantees it for every unit that includes this (see dsp/VectorMath.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsp/FourierSteps.h"
#include "dsp/VectorMath.h"

#include <immintrin.h>

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

namespace detail {

using vectormath::Float16;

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

// Sixteen lanes with AVX-512, whose fused multiply-add is kept out.
template <bool kConjugate>
__attribute__((target("avx512f"))) inline void wideStagesAvx512(float* xr, float* xi, const float* stageCos,
                                                                const float* stageSin, std::size_t half,
                                                                std::size_t from) {
    wideStages<kConjugate, Float16>(xr, xi, stageCos, stageSin, half, from, half);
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

}  // namespace detail

}  // namespace ombrevallis::dsp
