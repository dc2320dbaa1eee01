// The Limiter's four-lane forms, which run on every processor, and the choice of width.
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

}  // namespace

void needs(int lanes, const float* peak, const float* drive, const float* reference, std::size_t count, float* need) {
#if OMBREVALLIS_WIDE_LANES
    if (lanes == 16) return sixteenLaneNeeds(peak, drive, reference, count, need);
    if (lanes == 8) return eightLaneNeeds(peak, drive, reference, count, need);
#endif
    needRow<Float4>(peak, drive, reference, count, need);
}

void gains(int lanes, const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
           float* gain) {
#if OMBREVALLIS_WIDE_LANES
    if (lanes == 16) return sixteenLaneGains(reduction, drive, warm, count, gain);
    if (lanes == 8) return eightLaneGains(reduction, drive, warm, count, gain);
#endif
    gainRow<Float4>(reduction, drive, warm, count, gain);
}

// The width is chosen at run time by a plain test of the processor rather than by the loader's ifunc
// resolution, which runs before a sanitizer's runtime is up.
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
    if (lanes == 8) return eightLaneBlockEstimates(rows, line, frames, carried, estimate, larger);
#endif
    narrowBlockEstimates(rows, line, frames, carried, estimate, larger);
}

float pairEstimate(bool eightLanes, const float* rows, const float* pairedRows, const float* window0,
                   const float* window1, std::array<float, 2>& carried) {
#if OMBREVALLIS_WIDE_LANES
    if (eightLanes) return eightLanePairEstimate(pairedRows, window0, window1, carried);
#else
    (void)eightLanes;
    (void)pairedRows;
#endif
    return narrowPairEstimate(rows, window0, window1, carried);
}

}  // namespace fernhollow::dsp::limiter_lanes
