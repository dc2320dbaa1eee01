#pragma once
// The engine types the plug-in runs: the Smoother at its fixed sizes, Width and Limiter.

#include "dsp/Limiter.h"
#include "dsp/RealFourierTransform.h"
#include "dsp/Smoother.h"
#include "dsp/Width.h"

namespace ombrevallis::plugin {

/// 2048-point analysis and design, 512-point short analysis, 128-sample hop, two channels, 512 taps.
using Smoother = ombrevallis::dsp::Smoother<2048, 2048, 512, 128, 2, 512>;
using Width = fernhollow::dsp::Width;
using Limiter = fernhollow::dsp::Limiter;
using AnalyzerTransform = ombrevallis::dsp::RealFourierTransform<2048>;

}  // namespace ombrevallis::plugin
