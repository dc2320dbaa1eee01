#pragma once
// The Limiter's vector lanes: the true-peak estimate over one window or many windows at once, the need in
// dB and the gain, on the engines' vector vocabulary (dsp/VectorMath.h). Internal to the Limiter.
//
// Everything works on generic vectors so that the same lane arithmetic (and so the same results, to the
// bit) comes out at every width: four lanes on every processor (LimiterLanes.cpp), eight in a unit built
// for AVX2 (LimiterLanesAvx2.cpp) and sixteen in one built for AVX-512 (LimiterLanesAvx512.cpp). Each width
// is compiled for the processor it runs on as a whole: in a function that merely has the target attribute,
// GCC compares and selects sixteen-lane vectors one lane at a time with branches.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "dsp/VectorMath.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace fernhollow::dsp::limiter_lanes {

namespace vm = vectormath;

// Built apart for each instruction set, as the vocabulary is.
inline namespace FERNHOLLOW_VECTOR_SET {

constexpr int kTaps = 32;   ///< samples in a true-peak window
constexpr int kPhases = 3;  ///< interpolated points between two samples

using vm::absolute;
using vm::copySign;
using vm::Float16;
using vm::Float4;
using vm::Float8;
using vm::load;
using vm::MaskOf;
using vm::maximum;
using vm::select;
using vm::splat;
using vm::store;

/// The lanes of V, as a count of samples.
template <typename V>
constexpr int kLanes = static_cast<int>(vm::kLanesOf<V>);

// Pairwise sums within each group of four: (x0 + x1, x2 + x3, y0 + y1, y2 + y3).
[[gnu::always_inline]] inline Float4 pairSums(Float4 x, Float4 y) {
    return __builtin_shufflevector(x, y, 0, 2, 4, 6) + __builtin_shufflevector(x, y, 1, 3, 5, 7);
}
[[gnu::always_inline]] inline Float8 pairSums(Float8 x, Float8 y) {
    return __builtin_shufflevector(x, y, 0, 2, 8, 10, 4, 6, 12, 14) +
           __builtin_shufflevector(x, y, 1, 3, 9, 11, 5, 7, 13, 15);
}

// The estimate of one window works on the window as eight groups of four taps. Its interpolated points lie
// between the window's samples 15 and 16: the point a quarter after sample 15 (first), half-way (middle) and
// three quarters after (last). The candidates for the peak are sample 15, the three points and the vertices
// of the parabolas through each of them and its two neighbours.

// One interpolator row applied to a window of eight vectors: four partial sums per channel, in a fixed order.
template <typename V>
[[gnu::always_inline]] inline V rowSums(const V* row, const std::array<V, 8>& s) {
    const V p0 = row[0] * s[0];
    const V p1 = row[1] * s[1];
    const V p2 = row[2] * s[2];
    const V p3 = row[3] * s[3];
    const V p4 = row[4] * s[4];
    const V p5 = row[5] * s[5];
    const V p6 = row[6] * s[6];
    const V p7 = row[7] * s[7];
    return ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7));
}

// The interpolated points (first, middle, last, 0) of each channel from the three rows, one after another.
template <typename V>
[[gnu::always_inline]] inline V points(const V* rows, const std::array<V, 8>& s) {
    return pairSums(pairSums(rowSums(rows, s), rowSums(rows + 8, s)), pairSums(rowSums(rows + 16, s), V{}));
}

// Per lane: |candidate|, or the magnitude of the vertex of the parabola through it and its neighbours
// `before` and `after` when the candidate is a local extremum with a curved neighbourhood and that is larger.
template <typename V>
[[gnu::always_inline]] inline V peaks(V before, V c, V after) {
    const V zero{};
    const MaskOf<V> crest = (c > zero) & (c >= before) & (c >= after);
    const MaskOf<V> trough = (c < zero) & (c <= before) & (c <= after);
    const V curvature = before - 2.0f * c + after;
    const MaskOf<V> curved = (crest | trough) & (curvature != zero);
    const V slope = before - after;
    const V vertex = absolute(c - slope * slope / (8.0f * select(curved, curvature, zero + 1.0f)));
    const V magnitude = absolute(c);
    return select(curved & (magnitude < vertex), vertex, magnitude);
}

// The estimate for one window (oldest first): the three points between sample 15 and sample 16, then the
// largest magnitude of sample 15, the points and the vertices. `carried`, the previous window's last point,
// is sample 15's left neighbour, and becomes this window's last point.
[[gnu::always_inline]] inline float windowEstimate(const Float4* rows, const float* window, float& carried) {
    std::array<Float4, 8> s;
    for (std::size_t k = 0; k < 7; ++k) s[k] = load(window + 4 * k);
    // The newest samples were stored one at a time just before: read them one at a time too, since a wide
    // load over fresh narrow stores waits for them to reach the cache and stalls the pipeline.
    s[7] = Float4{window[28], window[29], window[30], window[31]};
    const Float4 p = points(rows, s);                                         // first, middle, last, 0
    const Float4 ends{carried, window[15], window[16], 0.0f};                 // carried, 15, 16, 0
    const Float4 peak = peaks(__builtin_shufflevector(ends, p, 0, 1, 4, 5),   // carried, 15, first, middle
                              __builtin_shufflevector(ends, p, 1, 4, 5, 6),   // 15, first, middle, last
                              __builtin_shufflevector(ends, p, 4, 5, 6, 2));  // first, middle, last, 16
    carried = p[2];
    return std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
}

// The estimate for many windows of one channel at once, one window per lane: lanes hold consecutive samples,
// so that the lane arithmetic of the per-window estimate above is repeated operation for operation (and the
// results are the same), only without moving the points between lanes. `window.template operator()<M>()`
// gives the vector of the windows' samples M.

// Taps J, J + 4, ..., J + 28 of a row (given from tap J on) against the windows, summed in the order of rowSums.
template <int J, typename V, typename Window>
[[gnu::always_inline]] inline V tapSums(const float* row, const Window& window) {
    const V p0 = splat<V>(row[0]) * window.template operator()<J>();
    const V p1 = splat<V>(row[4]) * window.template operator()<J + 4>();
    const V p2 = splat<V>(row[8]) * window.template operator()<J + 8>();
    const V p3 = splat<V>(row[12]) * window.template operator()<J + 12>();
    const V p4 = splat<V>(row[16]) * window.template operator()<J + 16>();
    const V p5 = splat<V>(row[20]) * window.template operator()<J + 20>();
    const V p6 = splat<V>(row[24]) * window.template operator()<J + 24>();
    const V p7 = splat<V>(row[28]) * window.template operator()<J + 28>();
    return ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7));
}

// One interpolated point per window: the four partial sums added as pairSums adds them.
template <typename V, typename Window>
[[gnu::always_inline]] inline V pointLanes(const float* row, const Window& window) {
    return (tapSums<0, V>(row, window) + tapSums<1, V>(row + 1, window)) +
           (tapSums<2, V>(row + 2, window) + tapSums<3, V>(row + 3, window));
}

// (last lane of before, current[0 .. n - 2]): each window's left neighbour, the previous window's last point.
[[gnu::always_inline]] inline Float4 shiftIn(Float4 before, Float4 current) {
    return __builtin_shufflevector(before, current, 3, 4, 5, 6);
}
[[gnu::always_inline]] inline Float8 shiftIn(Float8 before, Float8 current) {
    return __builtin_shufflevector(before, current, 7, 8, 9, 10, 11, 12, 13, 14);
}
[[gnu::always_inline]] inline Float16 shiftIn(Float16 before, Float16 current) {
    return __builtin_shufflevector(before, current, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
}

// The vector starting R floats into low, continuing into high. Sixteen lanes shift with one valignd, which
// needs no index vector (GCC would otherwise load one for a two-source permute every time).
template <int R, typename V, int... Lane>
[[gnu::always_inline]] inline V shiftedBy(V low, V high, std::integer_sequence<int, Lane...>) {
#if defined(__AVX512F__)
    if constexpr (kLanes<V> == 16)
        return __builtin_bit_cast(
            V, _mm512_mask_alignr_epi32(_mm512_setzero_si512(), 0xffff, __builtin_bit_cast(__m512i, high),
                                        __builtin_bit_cast(__m512i, low), R));
    else
#endif
        return __builtin_shufflevector(low, high, (Lane + R)...);
}

// The vector starting M floats into the consecutive vectors a.
template <int M, typename V, std::size_t N>
[[gnu::always_inline]] inline V windowAt(const std::array<V, N>& a) {
    constexpr int kQuotient = M / kLanes<V>;
    constexpr int kRemainder = M % kLanes<V>;
    if constexpr (kRemainder == 0)
        return a[kQuotient];
    else
        return shiftedBy<kRemainder>(a[kQuotient], a[kQuotient + 1], std::make_integer_sequence<int, kLanes<V>>{});
}

// Sample i's window is line[i .. i + 31]; estimate[i] is written for i < frames rounded up to whole vectors
// (the lanes past frames read padding); with `larger` it becomes the larger of the estimate already there
// and this one. With Aligned, the line starts on a vector boundary and every window vector is two aligned
// vectors shifted together, which saves the unaligned loads that would cross cache lines; the products
// and sums are the same.
template <typename V, bool Aligned = false>
[[gnu::always_inline]] inline void blockEstimate(const float* rows, const float* line, int frames, float& carried,
                                                 float* estimate, bool larger) {
    // The windows of a vector of samples span kTaps + kLanes - 1 floats from its start.
    constexpr std::size_t kVectors = (kTaps + 2 * kLanes<V> - 2) / kLanes<V>;
    V before = splat<V>(carried);
    for (int t = 0; t < frames; t += kLanes<V>) {
        const float* s = line + t;
        std::array<V, kVectors> a;
        if constexpr (Aligned)
            for (std::size_t q = 0; q < kVectors; ++q) a[q] = load<V>(s + static_cast<int>(q) * kLanes<V>);
        const auto window = [&]<int M>() {
            if constexpr (Aligned)
                return windowAt<M>(a);
            else
                return load<V>(s + M);
        };
        const V first = pointLanes<V>(rows, window);
        const V middle = pointLanes<V>(rows + kTaps, window);
        const V last = pointLanes<V>(rows + 2 * kTaps, window);
        const V sample15 = window.template operator()<15>();
        const V sample16 = window.template operator()<16>();
        V peak = maximum(maximum(peaks(shiftIn(before, last), sample15, first), peaks(sample15, first, middle)),
                         maximum(peaks(first, middle, last), peaks(middle, last, sample16)));
        if (larger) peak = maximum(load<V>(estimate + t), peak);
        store(estimate + t, peak);
        before = last;
    }
    carried = before[(frames - 1) % kLanes<V>];
}

// A segment's row of needs: 20 log10(peak drive / reference) where that is above 0, else 0.
template <typename V>
[[gnu::always_inline]] inline V needLanes(V peak, V drive, V reference) {
    const V driven = peak * drive;
    const MaskOf<V> over = driven > reference;
    // Lanes under the reference take log10(1): no reduction, and no slow path for 0.
    const V ratio = select(over, driven / reference, V{} + 1.0f);
    return select(over, 20.0f * vm::log10(ratio), V{});
}

template <typename V>
[[gnu::always_inline]] inline void needRow(const float* peak, const float* drive, const float* reference,
                                           std::size_t count, float* need) {
    for (std::size_t i = 0; i < count; i += kLanes<V>)
        store(need + i, needLanes(load<V>(peak + i), load<V>(drive + i), load<V>(reference + i)));
}

// A segment's row of gains: the drive less the reduction (dB), or 1 while warming up (the exponential of no
// reduction is exactly 1, so that gives the drive).
template <typename V>
[[gnu::always_inline]] inline void gainRow(const float* reduction, const float* drive, const std::int32_t* warm,
                                           std::size_t count, float* gain) {
    constexpr float kLn10Over20 = 0.11512925464970228f;
    for (std::size_t i = 0; i < count; i += kLanes<V>) {
        const V reduced = vm::exp(-load<V>(reduction + i) * kLn10Over20) * load<V>(drive + i);
        MaskOf<V> warming;
        std::memcpy(&warming, warm + i, sizeof warming);
        store(gain + i, select(warming > 0, V{} + 1.0f, reduced));
    }
}

// Four samples of the host's sample type in, or the first `count` of fewer (the other lanes 0).
template <typename Sample>
[[gnu::always_inline]] inline Float4 loadSamples(const Sample* in) {
    if constexpr (std::is_same_v<Sample, double>) {
        using Double4 = double __attribute__((vector_size(32)));
        Double4 v;
        std::memcpy(&v, in, sizeof v);
        return __builtin_convertvector(v, Float4);
    } else {
        return Float4{static_cast<float>(in[0]), static_cast<float>(in[1]), static_cast<float>(in[2]),
                      static_cast<float>(in[3])};
    }
}
template <typename Sample>
[[gnu::always_inline]] inline Float4 loadSamples(const Sample* in, std::size_t count) {
    Float4 x{};
    for (std::size_t lane = 0; lane < count && lane < 4; ++lane) x[lane] = static_cast<float>(in[lane]);
    return x;
}

// Four samples out as the host's sample type.
template <typename Sample>
[[gnu::always_inline]] inline void storeSamples(Sample* out, Float4 v) {
    if constexpr (std::is_same_v<Sample, double>) {
        using Double2 = double __attribute__((vector_size(16)));
        const Double2 low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), Double2);
        const Double2 high = __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), Double2);
        std::memcpy(out, &low, sizeof low);
        std::memcpy(out + 2, &high, sizeof high);
    } else {
        for (std::size_t lane = 0; lane < 4; ++lane) out[lane] = static_cast<Sample>(v[lane]);
    }
}

}  // namespace FERNHOLLOW_VECTOR_SET

/// needRow and gainRow in `lanes` lanes: the rows are read and written up to `count` rounded up to a whole
/// vector of them.
void needs(int lanes, const float* peak, const float* drive, const float* reference, std::size_t count, float* need);
void gains(int lanes, const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
           float* gain);

/// The estimates of the windows of line[0 .. frames + 30] in `lanes` lanes (as blockEstimate); `line` is
/// aligned to 64 bytes and readable up to a whole vector past its last window.
void blockEstimates(int lanes, const float* rows, const float* line, int frames, float& carried, float* estimate,
                    bool larger);

/// The larger per-window estimate of two channels, in four lanes (`rows`: the three rows) or eight
/// (`pairedRows`: each group of four taps twice, once per channel).
float pairEstimate(bool eightLanes, const float* rows, const float* pairedRows, const float* window0,
                   const float* window1, std::array<float, 2>& carried);

/// The forms above in eight lanes, built for AVX2 (LimiterLanesAvx2.cpp).
float eightLanePairEstimate(const float* pairedRows, const float* window0, const float* window1,
                            std::array<float, 2>& carried);
void eightLaneBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                             bool larger);
void eightLaneNeeds(const float* peak, const float* drive, const float* reference, std::size_t count, float* need);
void eightLaneGains(const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
                    float* gain);
/// blockEstimates, needs and gains in sixteen lanes, built for AVX-512 (LimiterLanesAvx512.cpp).
void sixteenLaneBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                               bool larger);
void sixteenLaneNeeds(const float* peak, const float* drive, const float* reference, std::size_t count, float* need);
void sixteenLaneGains(const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
                      float* gain);

}  // namespace fernhollow::dsp::limiter_lanes
