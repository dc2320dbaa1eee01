// The Smoother's per-bin passes and its filter at 8 lanes. This unit is built for AVX2 (see dsp/CMakeLists.txt)
// and is only called on a processor that has it.
#include "dsp/SmootherBinPasses.h"
#include "dsp/SmootherFilterLanes.h"

namespace ombrevallis::dsp {

template void ProductSmoother::runPassesAt<vectormath::Float8>(ProductSmoother&, Pass);

}  // namespace ombrevallis::dsp

namespace ombrevallis::dsp::smootherfilter {

void convolveEight(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                   const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                   float*) {
    convolveChannels<vectormath::Float8, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut,
                                               secondOut);
}

}  // namespace ombrevallis::dsp::smootherfilter
