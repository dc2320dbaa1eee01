#pragma once
// The engines' one vocabulary of vector lanes: float vectors of 4, 8 and 16 lanes with their lane masks,
// loads and stores, splats, selects, magnitudes, maxima and signs, and the single-precision exponential,
// decimal logarithm, sine and cosine over them. The maker's library (the Limiter) and the product's
// engines (the Smoother, the transform) use it alike, so it lives on the maker's side.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "dsp/VectorWidth.h"

// Every width must give the same bits, so products and sums are rounded separately (no fused
// multiply-add) wherever these helpers are compiled. Contraction is decided in the function the helpers
// are inlined into, so a pragma here cannot promise it for GCC: the dsp target turns it off for its own
// units and every unit that uses it (dsp/CMakeLists.txt), and says so with this definition.
#if !defined(FERNHOLLOW_DSP_SEPARATE_ROUNDING)
#error "dsp/VectorMath.h needs -ffp-contract=off: build the unit against the ombrevallis_dsp target"
#endif

// The helpers are inline and built into each unit at that unit's instruction set; each set gets a
// namespace of its own, so that a copy built for a wider processor never stands in for another's at link
// time. Units built for AVX2 or AVX-512 as a whole are called only where the processor has them.
#if defined(__AVX512F__)
#define FERNHOLLOW_VECTOR_SET avx512
#elif defined(__AVX2__)
#define FERNHOLLOW_VECTOR_SET avx2
#else
#define FERNHOLLOW_VECTOR_SET generic
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__clang__)
#pragma float_control(push)
#pragma clang fp contract(off)
#endif

namespace fernhollow::dsp::vectormath {

// Single-precision exponential, decimal logarithm, sine and cosine over vectors of 4, 8 or 16 lanes, for the
// per-bin passes of the analysis and the kernel design, where the scalar library calls dominate the hop.
// Within the ranges below the results stay within a few units in the last place of the library's; outside
// them (and for non-finite lanes) the lane falls back to the library, so edge behaviour (0, infinity, NaN)
// is the library's own. Every lane runs the same operations whatever the width, and no product is fused
// with a sum, so all widths give the same bits.
//
// Vectors are passed by reference: the wide ones may only live inside functions built for a processor
// that has them (see the dispatch of their callers).

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Float16 = float __attribute__((vector_size(64)));
using Int16 = std::int32_t __attribute__((vector_size(64)));

template <typename V>
struct Lanes;
template <>
struct Lanes<Float4> {
    using Int = Int4;
};
template <>
struct Lanes<Float8> {
    using Int = Int8;
};
template <>
struct Lanes<Float16> {
    using Int = Int16;
};

/// The lane mask type of a float vector (all ones where set).
template <typename V>
using MaskOf = typename Lanes<V>::Int;

template <typename V>
constexpr std::size_t kLanesOf = sizeof(V) / sizeof(float);

inline namespace FERNHOLLOW_VECTOR_SET {

template <typename V = Float4>
[[gnu::always_inline]] inline V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

/// Lane by lane: a where the mask lane is set (all ones), else b.
template <typename V>
[[gnu::always_inline]] inline V select(const MaskOf<V>& mask, const V& a, const V& b) {
    return mask ? a : b;
}

template <typename M>
[[gnu::always_inline]] inline bool any(const M& mask) {
    // One test of the whole register where the unit is built for its width; else word by word.
#if defined(__AVX512F__)
    if constexpr (sizeof(M) == 64) {
        const auto m = std::bit_cast<__m512i>(mask);
        return _mm512_test_epi32_mask(m, m) != 0;
    }
#endif
#if defined(__AVX__)
    if constexpr (sizeof(M) == 32) {
        const auto m = std::bit_cast<__m256i>(mask);
        return _mm256_testz_si256(m, m) == 0;
    }
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(M) == 16) return _mm_movemask_epi8(std::bit_cast<__m128i>(mask)) != 0;
#endif
    std::uint64_t words[sizeof(M) / 8];
    std::memcpy(words, &mask, sizeof mask);
    std::uint64_t all = 0;
    for (const std::uint64_t w : words) all |= w;
    return all != 0;
}

template <typename V = Float4>
[[gnu::always_inline]] inline V splat(float v) {
    return v - V{};  // keeps the sign of a zero
}

template <typename V = Float4>
[[gnu::always_inline]] inline MaskOf<V> splatInt(std::int32_t v) {
    return v - MaskOf<V>{};
}

/// Lanes p[0], p[stride], p[2 stride], ...: one gather where the unit is built for the width.
template <typename V>
[[gnu::always_inline]] inline V loadStrided(const float* p, std::size_t stride) {
#if defined(__AVX512F__)
    // (The masked gather with every lane set: the plain one starts from an undefined register, which
    // gcc 12 reports as uninitialised.)
    if constexpr (kLanesOf<V> == 16) {
        const __m512i at = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                              _mm512_set1_epi32(static_cast<int>(stride)));
        return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, at, p, 4);
    }
#endif
    V v{};
    for (std::size_t lane = 0; lane < kLanesOf<V>; ++lane) v[lane] = p[lane * stride];
    return v;
}

/// The lanes moved down by one (lane i takes lane i + 1), with `top` in the top lane. Sixteen lanes shift
/// with one valignd where the unit is built for them (a two-source permute would need an index vector).
template <typename V>
[[gnu::always_inline]] inline V shiftedIn(const V& v, float top) {
    const V t = splat<V>(top);
#if defined(__AVX512F__)
    if constexpr (kLanesOf<V> == 16) {
        const __m512i below = std::bit_cast<__m512i>(v);
        return std::bit_cast<V>(_mm512_mask_alignr_epi32(below, 0xffff, std::bit_cast<__m512i>(t), below, 1));
    }
#endif
    if constexpr (kLanesOf<V> == 4)
        return __builtin_shufflevector(v, t, 1, 2, 3, 4);
    else if constexpr (kLanesOf<V> == 8)
        return __builtin_shufflevector(v, t, 1, 2, 3, 4, 5, 6, 7, 8);
    else
        return __builtin_shufflevector(v, t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

// Lanes where `outside` is set are recomputed one by one with f.
template <typename V, typename F>
[[gnu::always_inline]] inline V patch(const V& result, const V& x, const MaskOf<V>& outside, F f) {
    V patched = result;
    if (any(outside))
        for (std::size_t lane = 0; lane < kLanesOf<V>; ++lane)
            if (outside[lane] != 0) patched[lane] = f(x[lane]);
    return patched;
}

template <typename V>
[[gnu::always_inline]] inline V absolute(const V& v) {
    return std::bit_cast<V>(std::bit_cast<MaskOf<V>>(v) & 0x7fffffff);
}

/// Lane by lane the larger of x and y as std::max(x, y) picks it (x unless x < y).
template <typename V>
[[gnu::always_inline]] inline V maximum(const V& x, const V& y) {
    return select<V>(x < y, y, x);
}

/// Lane by lane the magnitude of m with the sign of s.
template <typename V>
[[gnu::always_inline]] inline V copySign(const V& m, const V& s) {
    const MaskOf<V> sign = std::bit_cast<MaskOf<V>>(splat<V>(-0.0f));
    return std::bit_cast<V>(std::bit_cast<MaskOf<V>>(absolute(m)) | (std::bit_cast<MaskOf<V>>(s) & sign));
}

/// e^x; fast path for |x| <= 87.
template <typename V>
[[gnu::always_inline]] inline V exp(const V& x) {
    using I = MaskOf<V>;
    const I outside = ~(absolute(x) <= splat<V>(87.0f));
    const V safe = select<V>(outside, V{}, x);
    // x = n ln2 + r, |r| <= ln2 / 2, with ln2 in two parts so that n ln2 is exact enough.
    const V scaled = safe * 1.44269504088896341f;
    const I n = __builtin_convertvector(scaled + select<V>(scaled < V{}, splat<V>(-0.5f), splat<V>(0.5f)), I);
    const V nf = __builtin_convertvector(n, V);
    V r = safe - nf * 0.693359375f;
    r = r - nf * -2.12194440e-4f;
    const V z = r * r;
    V p = splat<V>(1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const V y = p * z + r + 1.0f;
    const V twoToN = std::bit_cast<V>((n + 127) << 23);
    return patch(y * twoToN, x, outside, [](float v) { return std::exp(v); });
}

/// log10(x); fast path for normal positive finite x.
template <typename V>
[[gnu::always_inline]] inline V log10(const V& x) {
    using I = MaskOf<V>;
    const I bits = std::bit_cast<I>(x);
    const I outside =
        ~((x >= splat<V>(std::numeric_limits<float>::min())) & (x <= splat<V>(std::numeric_limits<float>::max())));
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)).
    I e = ((bits >> 23) & 0xff) - 127;
    V m = std::bit_cast<V>((bits & 0x007fffff) | 0x3f800000);
    const I high = m > splat<V>(1.41421356237f);
    m = select<V>(high, m * 0.5f, m);
    e = e - high;  // high lanes are -1
    const V f = m - 1.0f;
    const V z = f * f;
    V p = splat<V>(7.0376836292e-2f);
    p = p * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    const V ef = __builtin_convertvector(e, V);
    V y = p * f * z;
    y = y + ef * -2.12194440e-4f;
    y = y - z * 0.5f;
    const V ln = (f + y) + ef * 0.693359375f;
    return patch(ln * 0.434294481903251828f, x, outside, [](float v) { return std::log10(v); });
}

/// sin(x) and cos(x); fast path for |x| <= 8192.
template <typename V>
[[gnu::always_inline]] inline void sinCos(const V& x, V& sine, V& cosine) {
    using I = MaskOf<V>;
    const V ax = absolute(x);
    const I outside = ~(ax <= splat<V>(8192.0f));
    const V safe = select<V>(outside, V{}, ax);
    // Octant j (made even), |x| = j pi/4 + r with pi/4 in three parts.
    I j = __builtin_convertvector(safe * 1.27323954473516f, I);
    j = (j + 1) & ~1;
    const V y = __builtin_convertvector(j, V);
    V r = safe - y * 0.78515625f;
    r = r - y * 2.4187564849853515625e-4f;
    r = r - y * 3.77489497744594108e-8f;
    const V z = r * r;
    V s = splat<V>(-1.9515295891e-4f);
    s = s * z + 8.3321608736e-3f;
    s = s * z - 1.6666654611e-1f;
    s = s * z * r + r;
    V c = splat<V>(2.443315711809948e-5f);
    c = c * z - 1.388731625493765e-3f;
    c = c * z + 4.166664568298827e-2f;
    c = c * z * z - z * 0.5f + 1.0f;
    // x = j pi/4 + r, j even: octants 2 and 6 swap the polynomials; the sine is negative in octants 4 and
    // 6 (and for negative x), the cosine in octants 2 and 4.
    const I swap = (j & 2) != 0;
    const I signBit = splatInt<V>(std::bit_cast<std::int32_t>(0x80000000u));
    const I sinSign = (((j & 4) != 0) & signBit) ^ (std::bit_cast<I>(x) & signBit);
    const I cosSign = ((((j + 2) & 4) != 0) & signBit);
    const V sn = std::bit_cast<V>(std::bit_cast<I>(select<V>(swap, c, s)) ^ sinSign);
    const V cs = std::bit_cast<V>(std::bit_cast<I>(select<V>(swap, s, c)) ^ cosSign);
    sine = patch(sn, x, outside, [](float v) { return std::sin(v); });
    cosine = patch(cs, x, outside, [](float v) { return std::cos(v); });
}

}  // namespace FERNHOLLOW_VECTOR_SET

}  // namespace fernhollow::dsp::vectormath

#if defined(__clang__)
#pragma float_control(pop)
#endif
#pragma GCC diagnostic pop
