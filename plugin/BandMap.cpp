#include "plugin/BandMap.h"

#include "dsp/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace ombrevallis::plugin {

void buildBandMap(double sampleRate, BandBins& first, BandBins& last) {
    const double rate = fernhollow::dsp::usableRate(sampleRate);
    const double binWidth = rate * 0.00048828125;  // rate / 2048, Hz per bin
    // Bin index nearest to a band edge at position x (in bands), kept inside 0..1025 before it
    // becomes an integer.
    const auto nearestBin = [binWidth](double x) {
        const double bin = std::round(bandFrequency(x) / binWidth);
        return static_cast<int>(std::clamp(bin, 0.0, 1025.0));
    };
    for (int i = 0; i < kBandCount; ++i) {
        const int f = std::clamp(nearestBin(i - 0.5), 1, 1024);
        const int edge = nearestBin(i + 0.5);
        first[static_cast<std::size_t>(i)] = f;
        last[static_cast<std::size_t>(i)] = f >= edge ? f : std::min(edge, 1025) - 1;
    }
}

}  // namespace ombrevallis::plugin
