#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ombrevallis::dsp {

/// Allocation-free transform of N real samples (N a power of two) through an N/2-point complex radix-2
/// transform and the real split, in single precision. Spectra are two arrays of N/2 + 1 floats (real and
/// imaginary parts), bin k at k * rate / N. Not reentrant: the scratch arrays live in the object, so each
/// object belongs to one thread.
template <std::size_t N>
class RealFourierTransform
{
    static_assert(N >= 8 && (N & (N - 1)) == 0, "the length must be a power of two of at least 8");

public:
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kHalf = N / 2;
    static constexpr std::size_t kBins = N / 2 + 1;

    RealFourierTransform()
    {
        std::size_t bits = 0;
        while ((std::size_t{1} << bits) < kHalf)
            ++bits;
        for (std::size_t j = 0; j < kHalf; ++j)
        {
            std::uint64_t reversed = 0;
            for (std::size_t b = 0; b < bits; ++b)
                reversed |= ((j >> b) & 1u) << (bits - 1 - b);
            bitReverse[j] = reversed;
        }
        // Angles in double, rounded to float once.
        const double step = -6.283185307179586 * (1.0 / static_cast<double>(N));
        for (std::size_t k = 0; k < kHalf; ++k)
        {
            const double angle = static_cast<double>(k) * step;
            cosTable[k] = static_cast<float>(std::cos(angle));
            sinTable[k] = static_cast<float>(std::sin(angle));
        }
    }

    /// Unnormalised forward transform: re[k] + i im[k] = sum in[n] e^(-2 pi i k n / N), k = 0..N/2.
    void forward(const float* in, float* re, float* im)
    {
        for (std::size_t j = 0; j < kHalf; ++j)
        {
            const std::size_t b = static_cast<std::size_t>(bitReverse[j]);
            workRe[j] = in[2 * b];
            workIm[j] = in[2 * b + 1];
        }
        butterflies<false>();

        float* zr = workRe.data();
        float* zi = workIm.data();
        re[0] = zr[0] + zi[0];
        im[0] = 0.0f;
        re[kHalf] = zr[0] - zi[0];
        im[kHalf] = 0.0f;
        // Four bins at a time: the mirrored bins M-k..M-k-3 are read in descending order.
        std::size_t k = 1;
        for (; k + 4 <= kHalf; k += 4)
        {
            for (std::size_t v = 0; v < 4; ++v)
            {
                const std::size_t a = k + v;
                const std::size_t b = kHalf - a;
                const float c = cosTable[a];
                const float s = sinTable[a];
                const float sumRe = (zr[a] + zr[b]) * 0.5f;
                const float diffIm = (zi[a] - zi[b]) * 0.5f;
                const float l = (zi[a] + zi[b]) * 0.5f;
                const float m = -((zr[a] - zr[b]) * 0.5f);
                re[a] = sumRe + c * l - s * m;
                im[a] = diffIm + s * l + c * m;
            }
        }
        for (; k < kHalf; ++k)
        {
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
    void inverse(const float* re, const float* im, float* out)
    {
        {
            const float a = re[0];
            const float b = re[kHalf];
            workRe[0] = (a + b) * 0.5f;
            workIm[0] = (a - b) * 0.5f;
        }
        for (std::size_t k = 1; k < kHalf; ++k)
        {
            const float f = re[k];
            const float g = re[kHalf - k];
            const float v = im[k];
            const float w = im[kHalf - k];
            const float c = cosTable[k];
            const float s = sinTable[k];
            const float p = (v + w) * 0.5f;
            const float o = (f - g) * 0.5f;
            const std::size_t at = static_cast<std::size_t>(bitReverse[k]);
            workRe[at] = (f + g) * 0.5f - (p * c - o * s);
            workIm[at] = o * c + p * s + (v - w) * 0.5f;
        }
        butterflies<true>();

        constexpr float scale = 1.0f / static_cast<float>(kHalf);
        for (std::size_t n = 0; n < kHalf; ++n)
        {
            out[2 * n] = workRe[n] * scale;
            out[2 * n + 1] = workIm[n] * scale;
        }
    }

private:
    // Radix-2 decimation-in-time stages on the bit-reversed work arrays, half-span h = 1, 2, 4, .., M/2.
    // Twiddle of butterfly j at half-span h: table entry j * N / (2h); conjugated for the inverse.
    template <bool kConjugate>
    void butterflies()
    {
        float* xr = workRe.data();
        float* xi = workIm.data();
        for (std::size_t h = 1; h < kHalf; h *= 2)
        {
            const std::size_t stride = N / (2 * h);
            for (std::size_t g = 0; g < kHalf; g += 2 * h)
            {
                for (std::size_t j = 0; j < h; ++j)
                {
                    const float c = cosTable[j * stride];
                    const float s = kConjugate ? -sinTable[j * stride] : sinTable[j * stride];
                    const std::size_t top = g + j;
                    const std::size_t bottom = top + h;
                    const float tr = c * xr[bottom] - s * xi[bottom];
                    const float ti = c * xi[bottom] + s * xr[bottom];
                    xr[bottom] = xr[top] - tr;
                    xi[bottom] = xi[top] - ti;
                    xr[top] = xr[top] + tr;
                    xi[top] = xi[top] + ti;
                }
            }
        }
    }

    std::array<std::uint64_t, kHalf> bitReverse{};
    std::array<float, kHalf> cosTable{};
    std::array<float, kHalf> sinTable{};
    std::array<float, kHalf> workRe{};
    std::array<float, kHalf> workIm{};
};

} // namespace ombrevallis::dsp
