#pragma once
// The transform's steps on vectors of any width: the four-lane loads and shuffles, the real splits, the
// butterfly and the butterfly stages over neighbouring butterflies.
// Every path rounds each product and sum on its own (no fused multiply-add), so all give the same bits:
// the dsp target guarantees it for every unit that includes this (see dsp/VectorMath.h).

#include <cstddef>
#include <cstring>

#include "dsp/VectorMath.h"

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

}  // namespace detail

}  // namespace ombrevallis::dsp
