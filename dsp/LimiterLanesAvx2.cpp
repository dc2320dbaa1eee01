// The Limiter's eight-lane estimates, needs and gains. This unit is compiled for AVX2 as a whole and is
// only called on processors that have it.
#include "dsp/LimiterLanes.h"

#include <algorithm>

namespace fernhollow::dsp::limiter_lanes {

float eightLanePairEstimate(const float* pairedRows, const float* window0, const float* window1,
                            std::array<float, 2>& carried) {
    // Each s[k] holds window0[4k..4k+3] in lanes 0-3 and window1[4k..4k+3] in lanes 4-7, so the
    // two windows run side by side in one register.
    std::array<Float8, 8> s;
    for (std::size_t k = 0; k < 7; ++k)
        s[k] = __builtin_shufflevector(load(window0 + 4 * k), load(window1 + 4 * k), 0, 1, 2, 3, 4, 5, 6, 7);
    s[7] =
        Float8{window0[28], window0[29], window0[30], window0[31], window1[28], window1[29], window1[30], window1[31]};
    const Float8 p = points(reinterpret_cast<const Float8*>(pairedRows), s);
    // For each window, ends supplies the carried value, elements 15 and 16, and an unused zero.
    const Float8 ends{carried[0], window0[15], window0[16], 0.0f, carried[1], window1[15], window1[16], 0.0f};
    // Each half forms the sequence carried, w[15], p0, p1, p2, w[16]. Lane j of the three
    // arguments takes elements j, j+1 and j+2 of it. Lane 0 gets (carried, w[15], p0), and lane 3
    // gets (p1, p2, w[16]).
    const Float8 peak = peaks(__builtin_shufflevector(ends, p, 0, 1, 8, 9, 4, 5, 12, 13),
                              __builtin_shufflevector(ends, p, 1, 8, 9, 10, 5, 12, 13, 14),
                              __builtin_shufflevector(ends, p, 8, 9, 10, 2, 12, 13, 14, 6));
    // Point 2 of each window becomes the first element of that window's sequence on the next call.
    carried = {p[2], p[6]};
    // Reduces all eight lanes, both windows, to one largest peak.
    return std::max(std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3])),
                    std::max(std::max(peak[4], peak[5]), std::max(peak[6], peak[7])));
}

void eightLaneBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                             bool larger) {
    blockEstimate<Float8>(rows, line, frames, carried, estimate, larger);
}

void eightLaneNeeds(const float* peak, const float* drive, const float* reference, std::size_t count, float* need) {
    needRow<Float8>(peak, drive, reference, count, need);
}

void eightLaneGains(const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
                    float* gain) {
    gainRow<Float8>(reduction, drive, warm, count, gain);
}

}  // namespace fernhollow::dsp::limiter_lanes
