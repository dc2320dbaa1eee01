// The Limiter's sixteen-lane estimates, needs and gains. This unit is compiled for AVX-512 as a whole and is only
// called on processors that have it.
#include "dsp/LimiterLanes.h"

namespace fernhollow::dsp::limiter_lanes {

void sixteenLaneBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                               bool larger) {
    blockEstimate<Float16, true>(rows, line, frames, carried, estimate, larger);
}

void sixteenLaneNeeds(const float* peak, const float* drive, const float* reference, std::size_t count, float* need) {
    needRow<Float16>(peak, drive, reference, count, need);
}

void sixteenLaneGains(const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
                      float* gain) {
    gainRow<Float16>(reduction, drive, warm, count, gain);
}

}  // namespace fernhollow::dsp::limiter_lanes
