#pragma once
// The Smoother's FIR over a segment of one or two channels, dispatched by vector width.

#include "dsp/VectorMath.h"

#include <cstddef>

namespace ombrevallis::dsp {
namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary
}

namespace ombrevallis::dsp::smootherfilter {

/// y[o] = sum_m taps[m] * samples[c][o + m] for o < count, m ascending from 0, each output of each channel c
/// accumulated on its own in single precision (product rounded, then added), so that every width gives the
/// bits of a plain loop. With second taps, their outputs go to secondOut. Outputs are written in whole
/// passes: each out must have room for count rounded up to kPassOutputs, and the samples must be readable
/// as far as those outputs need (the values there are unused). scratch holds scratchFloats(taps) floats
/// that the call may overwrite.
using Convolution = void (*)(const float* const* samples, std::size_t channels, std::size_t count, std::size_t taps,
                             const float* firstTaps, const float* secondTaps, float* const* firstOut,
                             float* const* secondOut, float* scratch);

/// The most outputs one pass writes at once, at any width.
constexpr std::size_t kPassOutputs = 32;

/// The scratch a convolution over kernels of `taps` needs: the samples of up to 128 outputs laid out in
/// rows of 16 lanes.
constexpr std::size_t scratchFloats(std::size_t taps) { return (8 + taps) * 16; }

/// The filter at up to `width` lanes, as far as the processor has them.
Convolution convolutionAt(vectormath::Width width);

}  // namespace ombrevallis::dsp::smootherfilter
