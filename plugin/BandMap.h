#pragma once
// The analyzer's 206 logarithmic bands from 20 Hz to 20 kHz over the bins of a 2048-point
// transform (bins 0..1024).

#include <array>
#include <cmath>

namespace ombrevallis::plugin {

inline constexpr int kBandCount = 206;
inline constexpr int kAnalyzerBins = 1025;

using BandBins = std::array<int, kBandCount>;

/// The frequency in Hz at a position counted in bands: 20 * 1000^(position / 205), so band i is
/// centred at position i (20 Hz for band 0, 20 kHz for band 205) and its edges lie at i +- 0.5.
/// In the precision of the position: the map works in double, the display in single.
template <typename Real>
Real bandFrequency(Real position) {
    return Real(20) * std::pow(Real(1000), position / Real(kBandCount - 1));
}

/// Band i covers bins first[i]..last[i] inclusive, never empty. A rate that is not positive and
/// finite builds the map for 48000 Hz.
void buildBandMap(double sampleRate, BandBins& first, BandBins& last);

}  // namespace ombrevallis::plugin
