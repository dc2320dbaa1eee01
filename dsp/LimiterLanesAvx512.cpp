// The Limiter's sixteen-lane estimates. This unit is compiled for AVX-512 as a whole and is only called on
// processors that have it.
#include "dsp/LimiterLanes.h"

namespace fernhollow::dsp::limiter_lanes {

#if OMBREVALLIS_WIDE_LANES
void sixteenLaneBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                               bool larger) {
    blockEstimate<Float16, true>(rows, line, frames, carried, estimate, larger);
}
#endif

}  // namespace fernhollow::dsp::limiter_lanes
