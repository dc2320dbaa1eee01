#pragma once
// The engine types the plug-in runs: the Smoother at its fixed sizes, Width and Limiter.

#include "dsp/Limiter.h"
#include "dsp/RealFourierTransform.h"
#include "dsp/Smoother.h"
#include "dsp/Width.h"
#include "plugin/Parameters.h"

namespace ombrevallis::plugin {

using Smoother = ombrevallis::dsp::ProductSmoother;
using Width = fernhollow::dsp::Width;
using Limiter = fernhollow::dsp::Limiter;
using AnalyzerTransform = ombrevallis::dsp::RealFourierTransform<2048>;

}  // namespace ombrevallis::plugin
