// The Smoother's per-bin passes and its filter at 16 lanes. This unit is built for AVX-512F (see
// dsp/CMakeLists.txt) and is only called on a processor that has it.
#include "dsp/SmootherBinPasses.h"
#include "dsp/SmootherFilterLanes.h"

namespace ombrevallis::dsp {

template void ProductSmoother::runPassesAt<vectormath::Float16>(ProductSmoother&, Pass);

}  // namespace ombrevallis::dsp

// The filter's taps are read from memory for every row on purpose: carried in registers from row to row (as
// gcc's predictive commoning would), each would need a lane broadcast on the port the products use. So the
// filter is built without it (the per-bin passes above are far slower without it), and with contraction
// restated as off, since optimizing these functions anew would reset it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off", "no-predictive-commoning")
#endif

namespace ombrevallis::dsp::smootherfilter {

namespace {

using vectormath::Float16;

// At sixteen lanes each lane filters a run of kStride consecutive outputs: lane l holds outputs
// l * kStride + a, a < kStride. The samples are laid out first in rows of sixteen, row j holding sample
// l * kStride + j in lane l, so that output a of every lane takes row a + m times tap m: every load is
// aligned and whole, each row serves every output (and both kernels) it enters, and each output still adds
// its products in ascending tap order, as the plain loop does. Lining the samples up costs one lane shift
// per row, against 2 * kStride products per row and kernel.

template <std::size_t kStride>
[[gnu::always_inline]] inline void layOutRows(const float* x, std::size_t taps, float* rows) {
    // Row j < kStride gathered; row j + kStride is row j moved down one lane with sample 16 kStride + j on top.
    Float16 last[kStride];  // the latest row of each residue of j modulo kStride
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kStride; ++j) {
        last[j] = vectormath::loadStrided<Float16>(x + j, kStride);
        store(rows + 16 * j, last[j]);
    }
    // The latest rows stay in registers, so that each residue's chain of shifts waits on the shift alone.
    const std::size_t count = kStride + taps - 1;
    std::size_t j = kStride;
    for (; j + kStride <= count; j += kStride)
#pragma GCC unroll 8
        for (std::size_t r = 0; r < kStride; ++r) {
            last[r] = vectormath::shiftedIn(last[r], x[15 * kStride + j + r]);
            store(rows + 16 * (j + r), last[r]);
        }
    for (std::size_t r = 0; j + r < count; ++r)
        store(rows + 16 * (j + r), vectormath::shiftedIn(last[r], x[15 * kStride + j + r]));
}

// Adds row j times tap j - a to output a of every lane (for both kernels with kSecond); kEdge checks that
// the tap exists, which only the first and last kStride - 1 rows need.
template <std::size_t kStride, bool kSecond, bool kEdge>
[[gnu::always_inline]] inline void addRow(const float* rows, std::size_t j, std::size_t taps, const float* firstTaps,
                                          const float* secondTaps, Float16* first, Float16* second) {
    const Float16 row = load<Float16>(rows + 16 * j);
#pragma GCC unroll 8
    for (std::size_t a = 0; a < kStride; ++a) {
        if (kEdge && (j < a || j - a >= taps)) continue;
        const Float16 p = row * firstTaps[j - a];
        first[a] += p;
        if constexpr (kSecond) {
            const Float16 q = row * secondTaps[j - a];
            second[a] += q;
        }
    }
}

// Output a of lane l back to its place, l * kStride + a.
template <std::size_t kStride>
[[gnu::always_inline]] inline void storeOutputs(const Float16* sums, float* lanes, float* out) {
#pragma GCC unroll 8
    for (std::size_t a = 0; a < kStride; ++a) store(lanes + 16 * a, sums[a]);
    for (std::size_t l = 0; l < 16; ++l)
#pragma GCC unroll 8
        for (std::size_t a = 0; a < kStride; ++a) out[l * kStride + a] = lanes[16 * a + l];
}

template <std::size_t kStride, bool kSecond>
void convolveRows(const float* x, std::size_t taps, const float* firstTaps, const float* secondTaps, float* firstOut,
                  float* secondOut, float* rows) {
    layOutRows<kStride>(x, taps, rows);
    Float16 first[kStride] = {};
    Float16 second[kStride] = {};
    const std::size_t count = kStride + taps - 1;
    std::size_t j = 0;
    for (; j + 1 < kStride; ++j) addRow<kStride, kSecond, true>(rows, j, taps, firstTaps, secondTaps, first, second);
    for (; j < taps; ++j) addRow<kStride, kSecond, false>(rows, j, taps, firstTaps, secondTaps, first, second);
    for (; j < count; ++j) addRow<kStride, kSecond, true>(rows, j, taps, firstTaps, secondTaps, first, second);
    // The rows are free again: they take the lanes on their way out.
    storeOutputs<kStride>(first, rows, firstOut);
    if constexpr (kSecond) storeOutputs<kStride>(second, rows, secondOut);
}

template <bool kSecond>
void convolveRun(const float* x, std::size_t count, std::size_t taps, const float* firstTaps, const float* secondTaps,
                 float* firstOut, float* secondOut, float* rows) {
    switch ((count + 15) / 16) {
#define OMBREVALLIS_STRIDE(n) \
    case n:                   \
        return convolveRows<n, kSecond>(x, taps, firstTaps, secondTaps, firstOut, secondOut, rows);
        OMBREVALLIS_STRIDE(1)
        OMBREVALLIS_STRIDE(2)
        OMBREVALLIS_STRIDE(3)
        OMBREVALLIS_STRIDE(4)
        OMBREVALLIS_STRIDE(5)
        OMBREVALLIS_STRIDE(6)
        OMBREVALLIS_STRIDE(7)
        OMBREVALLIS_STRIDE(8)
#undef OMBREVALLIS_STRIDE
        default:
            return;
    }
}

}  // namespace

void convolveSixteen(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                     const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                     float* scratch) {
    // Up to two outputs to a lane, lining the samples up costs more than the loads across cache lines it
    // saves, and the few sums per row wait on each other.
    if (count <= 32) {
        convolveChannels<Float16, 2, 2>(samples, channels, count, taps, firstTaps, secondTaps, firstOut, secondOut);
        return;
    }
    // Runs of at most 128 outputs, eight to a lane.
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t begin = 0; begin < count; begin += 128) {
            const std::size_t n = std::min<std::size_t>(count - begin, 128);
            if (secondTaps != nullptr)
                convolveRun<true>(samples[c] + begin, n, taps, firstTaps, secondTaps, firstOut[c] + begin,
                                  secondOut[c] + begin, scratch);
            else
                convolveRun<false>(samples[c] + begin, n, taps, firstTaps, nullptr, firstOut[c] + begin, nullptr,
                                   scratch);
        }
}

}  // namespace ombrevallis::dsp::smootherfilter

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
