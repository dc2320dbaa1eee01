#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ombrevallis::dsp::vectormath {

// Four-lane single-precision exponential, decimal logarithm, sine and cosine for the per-bin passes of the
// analysis and the kernel design, where the scalar library calls dominate the hop. Within the ranges below
// the results stay within a few units in the last place of the library's; outside them (and for
// non-finite lanes) the lane falls back to the library, so edge behaviour (0, infinity, NaN) is the
// library's own.

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

inline Float4 load(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

/// Lane by lane: a where the mask lane is set (all ones), else b.
inline Float4 select(Int4 mask, Float4 a, Float4 b)
{
    return mask ? a : b;
}

inline bool any(Int4 mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

inline Float4 splat(float v)
{
    return Float4{v, v, v, v};
}

inline Int4 splatInt(std::int32_t v)
{
    return Int4{v, v, v, v};
}

// Lanes where `outside` is set are recomputed one by one with f.
template <typename F>
inline Float4 patch(Float4 result, Float4 x, Int4 outside, F f)
{
    if (any(outside))
        for (int lane = 0; lane < 4; ++lane)
            if (outside[lane] != 0)
                result[lane] = f(x[lane]);
    return result;
}

/// e^x; fast path for |x| <= 87.
inline Float4 exp(Float4 x)
{
    const Int4 outside = ~(std::bit_cast<Float4>(std::bit_cast<Int4>(x) & 0x7fffffff) <= splat(87.0f));
    const Float4 safe = select(outside, Float4{}, x);
    // x = n ln2 + r, |r| <= ln2 / 2, with ln2 in two parts so that n ln2 is exact enough.
    const Float4 scaled = safe * 1.44269504088896341f;
    const Int4 n = __builtin_convertvector(scaled + select(scaled < Float4{}, splat(-0.5f), splat(0.5f)), Int4);
    const Float4 nf = __builtin_convertvector(n, Float4);
    Float4 r = safe - nf * 0.693359375f;
    r = r - nf * -2.12194440e-4f;
    const Float4 z = r * r;
    Float4 p = splat(1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const Float4 y = p * z + r + 1.0f;
    const Float4 twoToN = std::bit_cast<Float4>((n + 127) << 23);
    return patch(y * twoToN, x, outside, [](float v) { return std::exp(v); });
}

/// log10(x); fast path for normal positive finite x.
inline Float4 log10(Float4 x)
{
    const Int4 bits = std::bit_cast<Int4>(x);
    const Int4 outside = ~((x >= splat(std::numeric_limits<float>::min()))
                           & (x <= splat(std::numeric_limits<float>::max())));
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)).
    Int4 e = ((bits >> 23) & 0xff) - 127;
    Float4 m = std::bit_cast<Float4>((bits & 0x007fffff) | 0x3f800000);
    const Int4 high = m > splat(1.41421356237f);
    m = select(high, m * 0.5f, m);
    e = e - high; // high lanes are -1
    const Float4 f = m - 1.0f;
    const Float4 z = f * f;
    Float4 p = splat(7.0376836292e-2f);
    p = p * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    const Float4 ef = __builtin_convertvector(e, Float4);
    Float4 y = p * f * z;
    y = y + ef * -2.12194440e-4f;
    y = y - z * 0.5f;
    const Float4 ln = (f + y) + ef * 0.693359375f;
    return patch(ln * 0.434294481903251828f, x, outside, [](float v) { return std::log10(v); });
}

/// sin(x) and cos(x); fast path for |x| <= 8192.
inline void sinCos(Float4 x, Float4& sine, Float4& cosine)
{
    const Float4 ax = std::bit_cast<Float4>(std::bit_cast<Int4>(x) & 0x7fffffff);
    const Int4 outside = ~(ax <= splat(8192.0f));
    const Float4 safe = select(outside, Float4{}, ax);
    // Octant j (made even), |x| = j pi/4 + r with pi/4 in three parts.
    Int4 j = __builtin_convertvector(safe * 1.27323954473516f, Int4);
    j = (j + 1) & ~1;
    const Float4 y = __builtin_convertvector(j, Float4);
    Float4 r = safe - y * 0.78515625f;
    r = r - y * 2.4187564849853515625e-4f;
    r = r - y * 3.77489497744594108e-8f;
    const Float4 z = r * r;
    Float4 s = splat(-1.9515295891e-4f);
    s = s * z + 8.3321608736e-3f;
    s = s * z - 1.6666654611e-1f;
    s = s * z * r + r;
    Float4 c = splat(2.443315711809948e-5f);
    c = c * z - 1.388731625493765e-3f;
    c = c * z + 4.166664568298827e-2f;
    c = c * z * z - z * 0.5f + 1.0f;
    // x = j pi/4 + r, j even: octants 2 and 6 swap the polynomials; the sine is negative in octants 4 and
    // 6 (and for negative x), the cosine in octants 2 and 4.
    const Int4 swap = (j & 2) != 0;
    const Int4 signBit = splatInt(std::bit_cast<std::int32_t>(0x80000000u));
    const Int4 sinSign = (((j & 4) != 0) & signBit) ^ (std::bit_cast<Int4>(x) & signBit);
    const Int4 cosSign = ((((j + 2) & 4) != 0) & signBit);
    const Float4 sn = std::bit_cast<Float4>(std::bit_cast<Int4>(select(swap, c, s)) ^ sinSign);
    const Float4 cs = std::bit_cast<Float4>(std::bit_cast<Int4>(select(swap, s, c)) ^ cosSign);
    sine = patch(sn, x, outside, [](float v) { return std::sin(v); });
    cosine = patch(cs, x, outside, [](float v) { return std::cos(v); });
}

} // namespace ombrevallis::dsp::vectormath
