// The Smoother's FIR at four lanes, which runs on every processor, and the choice of width.
#include "dsp/SmootherFilterLanes.h"

namespace ombrevallis::dsp::smootherfilter {

void convolveFour(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                  const float* firstTaps, const float* secondTaps, float* const* firstOut, float* const* secondOut,
                  float*) {
    convolveChannels<vectormath::Float4, 4, 1>(samples, channels, count, taps, firstTaps, secondTaps, firstOut,
                                               secondOut);
}

Convolution convolutionAt(vectormath::Width width) {
    __builtin_cpu_init();
    if (width == vectormath::Width::sixteen && __builtin_cpu_supports("avx512f")) return &convolveSixteen;
    if (width != vectormath::Width::four && __builtin_cpu_supports("avx2")) return &convolveEight;
    return &convolveFour;
}

}  // namespace ombrevallis::dsp::smootherfilter
