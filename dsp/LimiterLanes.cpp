#include "dsp/LimiterLanes.h"

#include <algorithm>

namespace fernhollow::dsp::limiter_lanes {

namespace {

float narrowPairEstimate(const float* rows, const float* window0, const float* window1, std::array<float, 2>& carried) {
    const auto* r = reinterpret_cast<const Float4*>(rows);
    return std::max(windowEstimate(r, window0, carried[0]), windowEstimate(r, window1, carried[1]));
}

void narrowBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                          bool larger) {
    blockEstimate<Float4>(rows, line, frames, carried, estimate, larger);
}

#if OMBREVALLIS_WIDE_LANES
// The wide forms are chosen at run time by a plain test of the processor rather than by the loader's ifunc
// resolution, which runs before a sanitizer's runtime is up.
__attribute__((target("avx2"))) float widePairEstimate(const float* lanes, const float* window0, const float* window1,
                                                       std::array<float, 2>& carried) {
    std::array<Float8, 8> s;
    for (std::size_t k = 0; k < 7; ++k)
        s[k] = __builtin_shufflevector(load(window0 + 4 * k), load(window1 + 4 * k), 0, 1, 2, 3, 4, 5, 6, 7);
    s[7] =
        Float8{window0[28], window0[29], window0[30], window0[31], window1[28], window1[29], window1[30], window1[31]};
    const Float8 p = points(reinterpret_cast<const Float8*>(lanes), s);
    const Float8 ends{carried[0], window0[15], window0[16], 0.0f, carried[1], window1[15], window1[16], 0.0f};
    const Float8 peak = peaks(__builtin_shufflevector(ends, p, 0, 1, 8, 9, 4, 5, 12, 13),
                              __builtin_shufflevector(ends, p, 1, 8, 9, 10, 5, 12, 13, 14),
                              __builtin_shufflevector(ends, p, 8, 9, 10, 2, 12, 13, 14, 6));
    carried = {p[2], p[6]};
    return std::max(std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3])),
                    std::max(std::max(peak[4], peak[5]), std::max(peak[6], peak[7])));
}

__attribute__((target("avx2"))) void wideBlockEstimates(const float* rows, const float* line, int frames,
                                                        float& carried, float* estimate, bool larger) {
    blockEstimate<Float8>(rows, line, frames, carried, estimate, larger);
}

__attribute__((target("avx2"))) void wideNeeds(const float* peak, const float* drive, const float* reference,
                                               std::size_t count, float* need) {
    needRow<Float8>(peak, drive, reference, count, need);
}

__attribute__((target("avx2"))) void wideGains(const float* reduction, const float* drive, const std::int32_t* warm,
                                               std::size_t count, float* gain) {
    gainRow<Float8>(reduction, drive, warm, count, gain);
}
#endif

}  // namespace

void needs(int lanes, const float* peak, const float* drive, const float* reference, std::size_t count, float* need) {
#if OMBREVALLIS_WIDE_LANES
    if (lanes >= 8) return wideNeeds(peak, drive, reference, count, need);
#endif
    needRow<Float4>(peak, drive, reference, count, need);
}

void gains(int lanes, const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
           float* gain) {
#if OMBREVALLIS_WIDE_LANES
    if (lanes >= 8) return wideGains(reduction, drive, warm, count, gain);
#endif
    gainRow<Float4>(reduction, drive, warm, count, gain);
}

int widestLanes() {
#if OMBREVALLIS_WIDE_LANES
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq"))
        return 16;
    if (__builtin_cpu_supports("avx2")) return 8;
#endif
    return 4;
}

int lanesUpTo(int wanted) {
    const int widest = widestLanes();
    return wanted >= 16 ? widest : wanted >= 8 ? std::min(widest, 8) : 4;
}

void blockEstimates(int lanes, const float* rows, const float* line, int frames, float& carried, float* estimate,
                    bool larger) {
#if OMBREVALLIS_WIDE_LANES
    if (lanes == 16) return sixteenLaneBlockEstimates(rows, line, frames, carried, estimate, larger);
    if (lanes == 8) return wideBlockEstimates(rows, line, frames, carried, estimate, larger);
#endif
    narrowBlockEstimates(rows, line, frames, carried, estimate, larger);
}

float pairEstimate(bool eightLanes, const float* rows, const float* pairedRows, const float* window0,
                   const float* window1, std::array<float, 2>& carried) {
#if OMBREVALLIS_WIDE_LANES
    if (eightLanes) return widePairEstimate(pairedRows, window0, window1, carried);
#else
    (void)eightLanes;
    (void)pairedRows;
#endif
    return narrowPairEstimate(rows, window0, window1, carried);
}

}  // namespace fernhollow::dsp::limiter_lanes
