#pragma once
// The transform's butterfly stages at eight lanes, in AVX instructions.
// Every path rounds each product and sum on its own (no fused multiply-add), so all give the same bits:
// the dsp target guarantees it for every unit that includes this (see dsp/VectorMath.h).

#include <cstddef>

#include "dsp/FourierSteps.h"
#include "dsp/VectorMath.h"

namespace ombrevallis::dsp {

namespace vectormath = fernhollow::dsp::vectormath;  // the maker's vector vocabulary

namespace detail {

using vectormath::Float8;

// Eight lanes where the processor has them (no fused multiply-add, so the bits stay those of four).
template <bool kConjugate>
__attribute__((target("avx"))) inline void wideStagesAvx(float* xr, float* xi, const float* stageCos,
                                                         const float* stageSin, std::size_t half, std::size_t from,
                                                         std::size_t to) {
    wideStages<kConjugate, Float8>(xr, xi, stageCos, stageSin, half, from, to);
}

}  // namespace detail

}  // namespace ombrevallis::dsp
