// The Smoother's per-bin passes at 16 lanes. This unit is built for AVX-512F (see dsp/CMakeLists.txt) and is
// only called on a processor that has it.
#include "dsp/SmootherBinPasses.h"

OMBREVALLIS_SMOOTHER_PASSES_AT(Avx512, vectormath::Float16)
