// The Limiter's four-lane forms, which run on every processor, and the dispatch by width.
#include "dsp/LimiterLanes.h"

#include <algorithm>

namespace fernhollow::dsp::limiter_lanes {

namespace {

// Views the three interpolator rows as eight Float4 each, estimates each channel's window on its
// own with that channel's carried point, and returns the larger of the two magnitudes.
float narrowPairEstimate(const float* rows, const float* window0, const float* window1, std::array<float, 2>& carried) {
    const auto* r = reinterpret_cast<const Float4*>(rows);
    return std::max(windowEstimate(r, window0, carried[0]), windowEstimate(r, window1, carried[1]));
}

// Uses the unaligned form of blockEstimate, which loads each window vector directly rather than
// shifting aligned pairs.
void narrowBlockEstimates(const float* rows, const float* line, int frames, float& carried, float* estimate,
                          bool larger) {
    blockEstimate<Float4>(rows, line, frames, carried, estimate, larger);
}

}  // namespace

// Only 16 and 8 reach the wider units; any other lane count falls through to four lanes, which
// give bit-identical needs.
void needs(int lanes, const float* peak, const float* drive, const float* reference, std::size_t count, float* need) {
    if (lanes == 16) return sixteenLaneNeeds(peak, drive, reference, count, need);
    if (lanes == 8) return eightLaneNeeds(peak, drive, reference, count, need);
    needRow<Float4>(peak, drive, reference, count, need);
}

// The gain rows dispatch the same way, so a warming sample yields exactly 1 at every width.
void gains(int lanes, const float* reduction, const float* drive, const std::int32_t* warm, std::size_t count,
           float* gain) {
    if (lanes == 16) return sixteenLaneGains(reduction, drive, warm, count, gain);
    if (lanes == 8) return eightLaneGains(reduction, drive, warm, count, gain);
    gainRow<Float4>(reduction, drive, warm, count, gain);
}

void blockEstimates(int lanes, const float* rows, const float* line, int frames, float& carried, float* estimate,
                    bool larger) {
    if (lanes == 16) return sixteenLaneBlockEstimates(rows, line, frames, carried, estimate, larger);
    if (lanes == 8) return eightLaneBlockEstimates(rows, line, frames, carried, estimate, larger);
    narrowBlockEstimates(rows, line, frames, carried, estimate, larger);
}

// Only eight or four lanes exist for the two-channel estimate; the eight-lane form takes the
// per-channel doubled layout in pairedRows, the four-lane form the plain rows.
float pairEstimate(bool eightLanes, const float* rows, const float* pairedRows, const float* window0,
                   const float* window1, std::array<float, 2>& carried) {
    if (eightLanes) return eightLanePairEstimate(pairedRows, window0, window1, carried);
    return narrowPairEstimate(rows, window0, window1, carried);
}

}  // namespace fernhollow::dsp::limiter_lanes
