/*
 * Tests a real-input Fourier transform of N points, which turns N samples into M = N/2 + 1 bins
 * and back. Forward output is checked against a direct double-precision DFT within a tolerance.
 * Both directions must match, bit for bit, scalar reference routines that take the same steps:
 * pack even and odd samples into M complex values, run radix-2 butterflies in bit-reversed order,
 * then split or merge the spectrum. Each check runs at every vector width the processor reports,
 * and at sizes from 16 to 2048.
 */
#include "dsp/RealFourierTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ovtest {

namespace {

using ombrevallis::dsp::RealFourierTransform;
using ombrevallis::dsp::vectormath::Width;

constexpr double kTwoPi = 6.283185307179586;

// Repeatable for a given seed, so a failing seed in a trace can be rerun.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// The transform step by step in plain scalar code: the vectorised one must give the same bits.
template <std::size_t N>
void referenceForward(const float* in, float* re, float* im) {
    // M complex points: even samples become real parts, odd samples imaginary parts.
    constexpr std::size_t M = N / 2;
    std::vector<float> c(M), s(M), zr(M), zi(M);
    for (std::size_t k = 0; k < M; ++k) {
        // Twiddles are cos and sin of -2πk/N, computed in double and rounded once to float; the
        // table covers k < M.
        c[k] = static_cast<float>(std::cos(static_cast<double>(k) * -kTwoPi * (1.0 / N)));
        s[k] = static_cast<float>(std::sin(static_cast<double>(k) * -kTwoPi * (1.0 / N)));
    }
    // bits = log2(M), as M is a power of two; N = 16 gives M = 8 and bits = 3.
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < M) ++bits;
    for (std::size_t j = 0; j < M; ++j) {
        std::size_t b = 0;
        // Reverses the low `bits` bits of j; with bits = 3, j = 1 (001) becomes b = 4 (100).
        for (std::size_t i = 0; i < bits; ++i) b |= ((j >> i) & 1u) << (bits - 1 - i);
        // Loading in bit-reversed order lets the in-place butterflies leave Z in natural order.
        zr[j] = in[2 * b];
        zi[j] = in[2 * b + 1];
    }
    for (std::size_t h = 1; h < M; h *= 2)
        for (std::size_t g = 0; g < M; g += 2 * h)
            for (std::size_t j = 0; j < h; ++j) {
                // A stage of half-size h needs angle -2πj/(2h), which is table entry t = jN/(2h);
                // with N = 16, h = 4, j = 1, t = 2. Since j < h, t stays below M.
                const std::size_t t = j * N / (2 * h);
                const float tr = c[t] * zr[g + j + h] - s[t] * zi[g + j + h];
                const float ti = c[t] * zi[g + j + h] + s[t] * zr[g + j + h];
                zr[g + j + h] = zr[g + j] - tr;
                zi[g + j + h] = zi[g + j] - ti;
                zr[g + j] = zr[g + j] + tr;
                zi[g + j] = zi[g + j] + ti;
            }
    // Z0 holds the even-sample sum plus i times the odd-sample sum, so their sum and difference
    // give the DC and Nyquist bins; a real input has no imaginary part there.
    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[M] = zr[0] - zi[0];
    im[M] = 0.0f;
    // a + ib is the even-sample spectrum (Z_k + conj Z_{M-k})/2, and l + im is the odd-sample
    // spectrum (Z_k - conj Z_{M-k})/2i. The bin is X_k = E_k + W^k O_k, with W^k = c + is.
    for (std::size_t k = 1; k < M; ++k) {
        const float a = (zr[k] + zr[M - k]) / 2;
        const float b = (zi[k] - zi[M - k]) / 2;
        const float l = (zi[k] + zi[M - k]) / 2;
        const float m = -(zr[k] - zr[M - k]) / 2;
        re[k] = a + c[k] * l - s[k] * m;
        im[k] = b + s[k] * l + c[k] * m;
    }
}

// The inverse step by step: pre-split into bit-reversed positions, conjugate-twiddle stages, unpack.
template <std::size_t N>
std::vector<float> referenceInverse(const float* re, const float* im) {
    constexpr std::size_t M = N / 2;
    std::vector<float> c(M), s(M), zr(M), zi(M), out(N);
    for (std::size_t k = 0; k < M; ++k) {
        c[k] = static_cast<float>(std::cos(static_cast<double>(k) * -kTwoPi * (1.0 / N)));
        s[k] = static_cast<float>(std::sin(static_cast<double>(k) * -kTwoPi * (1.0 / N)));
    }
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < M) ++bits;
    const auto reversed = [bits](std::size_t j) {
        std::size_t b = 0;
        for (std::size_t i = 0; i < bits; ++i) b |= ((j >> i) & 1u) << (bits - 1 - i);
        return b;
    };
    // Undoes the DC/Nyquist split: Z0 = E0 + i·O0, with E0 = (X0 + XM)/2 and O0 = (X0 - XM)/2.
    zr[0] = (re[0] + re[M]) / 2;
    zi[0] = (re[0] - re[M]) / 2;
    // Only im[1] to im[M-1] are read, so the imaginary parts of bins 0 and M never affect the
    // result.
    for (std::size_t k = 1; k < M; ++k) {
        const float p = (im[k] + im[M - k]) / 2;
        const float o = (re[k] - re[M - k]) / 2;
        // Merged values go straight to bit-reversed slots, so the butterflies below run in place.
        zr[reversed(k)] = (re[k] + re[M - k]) / 2 - (p * c[k] - o * s[k]);
        zi[reversed(k)] = o * c[k] + p * s[k] + (im[k] - im[M - k]) / 2;
    }
    for (std::size_t h = 1; h < M; h *= 2)
        for (std::size_t g = 0; g < M; g += 2 * h)
            for (std::size_t j = 0; j < h; ++j) {
                const std::size_t t = j * N / (2 * h);
                // Conjugate twiddles make these the inverse butterflies.
                const float sn = -s[t];
                const float tr = c[t] * zr[g + j + h] - sn * zi[g + j + h];
                const float ti = c[t] * zi[g + j + h] + sn * zr[g + j + h];
                zr[g + j + h] = zr[g + j] - tr;
                zi[g + j + h] = zi[g + j] - ti;
                zr[g + j] = zr[g + j] + tr;
                zi[g + j] = zi[g + j] + ti;
            }
    for (std::size_t n = 0; n < M; ++n) {
        // Scaling by 1/M completes the inverse of the M-point transform, and unpacking restores
        // even and odd samples.
        out[2 * n] = zr[n] * (1.0f / M);
        out[2 * n + 1] = zi[n] * (1.0f / M);
    }
    return out;
}

// The widths this processor runs; each must give the bits of the stepwise algorithm.
std::vector<Width> widths() {
    std::vector<Width> found;
    // Keeps only the widths the processor reports back unchanged.
    for (const Width w : {Width::four, Width::eight, Width::sixteen})
        if (fernhollow::dsp::vectormath::supportedWidth(w) == w) found.push_back(w);
    return found;
}

// Compares one forward transform with the direct DFT and with the bits of referenceForward.
template <std::size_t N>
void checkForward(std::uint32_t seed, Width width) {
    SCOPED_TRACE("N = " + std::to_string(N) + ", seed " + std::to_string(seed) + ", lanes " +
                 std::to_string(static_cast<int>(width)));
    constexpr std::size_t M = N / 2;
    const auto x = noise(N, seed);
    auto fft = std::make_unique<RealFourierTransform<N>>();
    fft->setWidth(width);
    std::vector<float> re(M + 1), im(M + 1), refRe(M + 1), refIm(M + 1);
    fft->forward(x.data(), re.data(), im.data());
    referenceForward<N>(x.data(), refRe.data(), refIm.data());

    const std::vector<double> xd(x.begin(), x.end());
    double worst = 0.0;
    for (std::size_t k = 0; k <= M; ++k) {
        double dr = 0.0;
        double di = 0.0;
        for (std::size_t n = 0; n < N; ++n) {
            // Reducing k·n modulo N keeps the angle below 2π before it becomes a double.
            const double angle = -kTwoPi * static_cast<double>((k * n) % N) / N;
            dr += xd[n] * std::cos(angle);
            di += xd[n] * std::sin(angle);
        }
        // Tracks the largest deviation from the double DFT; the bound 1e-3·√N is about 0.045 for N
        // = 2048.
        worst = std::max({worst, std::abs(static_cast<double>(re[k]) - dr), std::abs(static_cast<double>(im[k]) - di)});
        // memcmp compares exact bits, so even -0.0 against 0.0 fails.
        ASSERT_EQ(std::memcmp(&re[k], &refRe[k], sizeof(float)), 0) << "bin " << k;
        ASSERT_EQ(std::memcmp(&im[k], &refIm[k], sizeof(float)), 0) << "bin " << k;
    }
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[M], 0.0f);
    EXPECT_LT(worst, 1e-3 * std::sqrt(static_cast<double>(N)));
}

// Five sizes and seeds at each supported width.
TEST(RealFourierTransform, ForwardMatchesDirectTransformAndStepwiseAlgorithm) {
    for (const Width width : widths()) {
        checkForward<2048>(1, width);
        checkForward<2048>(2, width);
        checkForward<512>(3, width);
        checkForward<32>(4, width);
        checkForward<16>(5, width);
    }
}

// Signals with a known real spectrum. An impulse gives 1 in every bin exactly (tolerance 0). A
// constant gives N at DC. A unit cosine at bin 5 gives N/2 = 1024 there.
TEST(RealFourierTransform, ForwardOfKnownSignals) {
    constexpr std::size_t N = 2048;
    constexpr std::size_t M = N / 2;
    struct Case {
        const char* name;
        float (*signal)(std::size_t n);
        float (*expectedRe)(std::size_t k);
        float tolerance;
    };
    const Case cases[] = {
        {"unit impulse", [](std::size_t n) { return n == 0 ? 1.0f : 0.0f; }, [](std::size_t) { return 1.0f; }, 0.0f},
        {"constant", [](std::size_t) { return 1.0f; }, [](std::size_t k) { return k == 0 ? float(N) : 0.0f; }, 1e-3f},
        {"cosine at bin 5",
         [](std::size_t n) { return static_cast<float>(std::cos(kTwoPi * 5.0 * static_cast<double>(n) / N)); },
         [](std::size_t k) { return k == 5 ? float(N / 2) : 0.0f; }, 2e-3f},
    };
    RealFourierTransform<N> fft;
    std::vector<float> x(N), re(M + 1), im(M + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t n = 0; n < N; ++n) x[n] = c.signal(n);
        fft.forward(x.data(), re.data(), im.data());
        for (std::size_t k = 0; k <= M; ++k) {
            ASSERT_NEAR(re[k], c.expectedRe(k), c.tolerance) << "bin " << k;
            ASSERT_NEAR(im[k], 0.0f, c.tolerance) << "bin " << k;
        }
    }
}

// Checks the inverse against a direct sum, against the bits of referenceInverse at every width and
// at smaller sizes, for edge imaginary parts, and for a flat spectrum.
TEST(RealFourierTransform, InverseMatchesDirectTransformAndStepwiseAlgorithmAndIgnoresEdgeImaginaryParts) {
    constexpr std::size_t N = 2048;
    constexpr std::size_t M = N / 2;
    auto re = noise(M + 1, 5);
    auto im = noise(M + 1, 6);
    RealFourierTransform<N> fft;
    std::vector<float> out(N), again(N);
    fft.inverse(re.data(), im.data(), out.data());
    const std::vector<double> rd(re.begin(), re.end());
    const std::vector<double> id(im.begin(), im.end());
    for (std::size_t n = 0; n < N; ++n) {
        // The Nyquist term is cos(πn), i.e. +1 on even n and -1 on odd n.
        double sum = rd[0] + rd[M] * ((n % 2) != 0 ? -1.0 : 1.0);
        for (std::size_t k = 1; k < M; ++k) {
            const double angle = kTwoPi * static_cast<double>((k * n) % N) / N;
            // Bins 1 to M-1 stand for both halves of the symmetric spectrum, hence the factor 2.
            sum += 2.0 * (rd[k] * std::cos(angle) - id[k] * std::sin(angle));
        }
        ASSERT_NEAR(static_cast<double>(out[n]), sum / N, 1e-5) << "sample " << n;
    }

    const auto stepwise = referenceInverse<N>(re.data(), im.data());
    ASSERT_EQ(std::memcmp(out.data(), stepwise.data(), N * sizeof(float)), 0) << "not the stepwise algorithm";
    for (const Width width : widths()) {
        SCOPED_TRACE("lanes " + std::to_string(static_cast<int>(width)));
        auto at = std::make_unique<RealFourierTransform<N>>();
        at->setWidth(width);
        at->inverse(re.data(), im.data(), again.data());
        ASSERT_EQ(std::memcmp(again.data(), stepwise.data(), N * sizeof(float)), 0);
        // Smaller sizes read only their first kN/2 + 1 entries of the same re and im buffers.
        const auto smaller = [&]<std::size_t kN>() {
            SCOPED_TRACE("N = " + std::to_string(kN));
            auto t = std::make_unique<RealFourierTransform<kN>>();
            t->setWidth(width);
            std::vector<float> y(kN);
            t->inverse(re.data(), im.data(), y.data());
            const auto expected = referenceInverse<kN>(re.data(), im.data());
            ASSERT_EQ(std::memcmp(y.data(), expected.data(), kN * sizeof(float)), 0);
        };
        smaller.template operator()<16>();
        smaller.template operator()<32>();
        smaller.template operator()<512>();
    }

    // Changing only the edge imaginary parts must leave the output identical.
    im[0] = 123.0f;
    im[M] = -7.0f;
    fft.inverse(re.data(), im.data(), again.data());
    EXPECT_EQ(out, again);

    // A flat unit spectrum sums to 1 + 1 + 2(M-1) = N at n = 0 and cancels elsewhere, so the
    // result is a unit impulse.
    std::vector<float> flat(M + 1, 1.0f), zero(M + 1, 0.0f);
    fft.inverse(flat.data(), zero.data(), out.data());
    for (std::size_t n = 0; n < N; ++n) ASSERT_NEAR(out[n], n == 0 ? 1.0f : 0.0f, 1e-6f) << "sample " << n;
}

// Forward then inverse returns each sample within 1e-5.
TEST(RealFourierTransform, InverseOfForwardReproducesTheSignal) {
    constexpr std::size_t N = 2048;
    const auto x = noise(N, 7);
    RealFourierTransform<N> fft;
    std::vector<float> re(N / 2 + 1), im(N / 2 + 1), y(N);
    fft.forward(x.data(), re.data(), im.data());
    fft.inverse(re.data(), im.data(), y.data());
    for (std::size_t n = 0; n < N; ++n) ASSERT_NEAR(y[n], x[n], 1e-5f) << "sample " << n;
}

// Every width the processor runs gives the bits of the stepwise algorithm, forward and inverse, at every
// size from 16 to 2048 points (the sizes take the four-, eight- and sixteen-lane stages differently).
template <std::size_t N>
void checkEveryPath(Width width) {
    // Uses fixed seeds, so only the size and width vary between calls.
    SCOPED_TRACE("N = " + std::to_string(N));
    constexpr std::size_t M = N / 2;
    const auto x = noise(N, 8);
    auto re = noise(M + 1, 9);
    auto im = noise(M + 1, 10);
    auto fft = std::make_unique<RealFourierTransform<N>>();
    fft->setWidth(width);
    std::vector<float> outRe(M + 1), outIm(M + 1), refRe(M + 1), refIm(M + 1), out(N);
    fft->forward(x.data(), outRe.data(), outIm.data());
    referenceForward<N>(x.data(), refRe.data(), refIm.data());
    ASSERT_EQ(std::memcmp(outRe.data(), refRe.data(), outRe.size() * sizeof(float)), 0) << "forward, real parts";
    ASSERT_EQ(std::memcmp(outIm.data(), refIm.data(), outIm.size() * sizeof(float)), 0) << "forward, imaginary parts";
    fft->inverse(re.data(), im.data(), out.data());
    const auto stepwise = referenceInverse<N>(re.data(), im.data());
    ASSERT_EQ(std::memcmp(out.data(), stepwise.data(), N * sizeof(float)), 0) << "inverse";
}

// Sizes 16 to 2048 at each supported width.
TEST(RealFourierTransform, EveryPathGivesTheBitsOfTheStepwiseAlgorithm) {
    for (const Width width : widths()) {
        SCOPED_TRACE(testing::Message() << "lanes " << static_cast<int>(width));
        checkEveryPath<16>(width);
        checkEveryPath<32>(width);
        checkEveryPath<64>(width);
        checkEveryPath<128>(width);
        checkEveryPath<512>(width);
        checkEveryPath<2048>(width);
    }
}

}  // namespace

}  // namespace ovtest
