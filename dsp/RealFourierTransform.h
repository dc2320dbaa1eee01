#pragma once
// The real Fourier transform of the engines; its steps at each vector width, the gathers and the
// transposes of the bit reversal live in the Fourier*.h headers beside it.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/FourierGathers.h"
#include "dsp/FourierSteps.h"
#include "dsp/FourierStepsAvx.h"
#include "dsp/FourierStepsAvx512.h"
#include "dsp/FourierTranspose.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorWidth.h"

// Every path rounds each product and sum on its own (no fused multiply-add), so all give the same bits:
// the dsp target guarantees it for every unit that includes this (see dsp/VectorMath.h).

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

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
    void setWidth(vectormath::Width lanes) { width = vectormath::supportedWidth(lanes); }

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
    bool sixteenLanes() const { return kHalf >= 16 && width == vectormath::Width::sixteen; }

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
        const bool avx512 = width == vectormath::Width::sixteen;
        const bool avx = width != vectormath::Width::four;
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
    vectormath::Width width = vectormath::supportedWidth();  // one the processor runs
};

}  // namespace ombrevallis::dsp
