#pragma once
// The one choice of vector width: the widths of the dispatched passes, and which of them this processor
// runs. The transform, the Smoother and the Limiter all ask here, so every build of them runs the same
// paths on the same processor.

#include <cstdint>

namespace fernhollow::dsp::vectormath {

/// Vector widths of the dispatched passes, in lanes of float. Every width gives the same bits; only the
/// speed differs.
enum class Width : std::uint8_t {
    four = 4,
    eight = 8,
    sixteen = 16,
};

/// The widest width this processor runs: sixteen lanes need AVX-512 F, VL, BW and DQ (the sixteen-lane
/// units are built for all four), eight need AVX2, four run everywhere. Found once, on first use.
Width widestWidth();

/// The widest width this processor runs, up to `wanted`.
Width supportedWidth(Width wanted = Width::sixteen);

}  // namespace fernhollow::dsp::vectormath
