#pragma once
// The analyzer's 206 logarithmic bands from 20 Hz to 20 kHz over the bins of a 2048-point
// transform (bins 0..1024).

#include <array>

namespace ombrevallis::plugin {

inline constexpr int kBandCount = 206;
inline constexpr int kAnalyzerBins = 1025;

using BandBins = std::array<int, kBandCount>;

/// Band i covers bins first[i]..last[i] inclusive, never empty. A rate that is not positive and
/// finite builds the map for 48000 Hz.
void buildBandMap(double sampleRate, BandBins& first, BandBins& last);

}  // namespace ombrevallis::plugin
