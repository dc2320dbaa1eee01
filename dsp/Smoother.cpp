#include "dsp/Smoother.h"

namespace ombrevallis::dsp {

// The one configuration the product uses: 2048-point analysis and design, 512-point short analysis,
// 128-sample hop, two filtered channels, 512 taps.
template class Smoother<2048, 2048, 512, 128, 2, 512>;

} // namespace ombrevallis::dsp
