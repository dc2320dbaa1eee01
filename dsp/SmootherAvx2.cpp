// The Smoother's per-bin passes at 8 lanes. This unit is built for AVX2 (see dsp/CMakeLists.txt) and is
// only called on a processor that has it.
#include "dsp/SmootherBinPasses.h"

OMBREVALLIS_SMOOTHER_PASSES_AT(Avx2, vectormath::Float8)
