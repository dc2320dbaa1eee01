// The Smoother's per-bin passes at 16 lanes. This unit is built for AVX-512F (see dsp/CMakeLists.txt) and is
// only called on a processor that has it.
#include "dsp/SmootherBinPasses.h"

namespace ombrevallis::dsp {

template void Smoother<2048, 2048, 512, 128, 2, 512>::runPassesAt<vectormath::Float16>(Smoother&, Pass);

}  // namespace ombrevallis::dsp
