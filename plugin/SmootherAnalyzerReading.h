#pragma once
// What the smoother display draws: per band the level above the spectral neighbourhood and the
// Smoother's cut.

#include <array>

#include "plugin/BandMap.h"

namespace ombrevallis::plugin {

struct SmootherAnalyzerReading {
    std::array<float, kBandCount> level{};      // dB above the neighbourhood, floor -100
    std::array<float, kBandCount> reduction{};  // dB, at least 0
    float maxReduction = 0.0f;                  // dB over bins 1..1024
    bool valid = false;                         // the Smoother stage ran in the latest block
};

}  // namespace ombrevallis::plugin
