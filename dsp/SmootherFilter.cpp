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
    switch (vectormath::supportedWidth(width)) {
        case vectormath::Width::sixteen:
            return &convolveSixteen;
        case vectormath::Width::eight:
            return &convolveEight;
        case vectormath::Width::four:
            break;
    }
    return &convolveFour;
}

}  // namespace ombrevallis::dsp::smootherfilter
