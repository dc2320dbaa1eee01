// The analyzer hand-off from the audio thread and the reading the smoother display draws.

#include <algorithm>
#include <cmath>

#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

// The publication copies kKernelTaps values from the Smoother's kernel, and the analyzer's bins are
// the Smoother's and the transform's.
static_assert(std::tuple_size_v<decltype(Smoother::kernel)> == kKernelTaps);
static_assert(Smoother::kBins == kAnalyzerBins);
static_assert(AnalyzerTransform::kBins == kAnalyzerBins);

void Ombrevallis::publishAnalyzer() {
    publishedFrame = smoother->frameCounter;
    // Per band the largest excess of its bins, floor -100 dB; bins that are not a number are skipped.
    AnalyzerPublication::Levels levels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        float level = -100.0f;
        for (int b = bandFirstBin[i]; b <= bandLastBin[i]; ++b) {
            const float excess = smoother->excess[static_cast<std::size_t>(b)];
            if (excess > level) level = excess;
        }
        levels[i] = level;
    }
    analyzer.publish(levels, smoother->kernelIsIdentity ? nullptr : smoother->kernel.data());
}

std::uint64_t Ombrevallis::analyzerReadingKey() const {
    const std::uint64_t ran = smootherRan.load(std::memory_order_relaxed) ? 1u : 0u;
    return (static_cast<std::uint64_t>(analyzer.publications()) << 1) | ran;
}

SmootherAnalyzerReading Ombrevallis::analyzerReading() const {
    SmootherAnalyzerReading reading;
    AnalyzerPublication::Kernel kernel;
    bool kernelPublished = false;
    analyzer.read(reading.level, kernel, kernelPublished);
    reading.valid = smootherRan.load(std::memory_order_relaxed);
    if (reading.valid && kernelPublished) {
        // The impulse response in time order, zero-padded to the transform length.
        std::array<float, AnalyzerTransform::kSize> x{};
        for (int k = 0; k < kKernelTaps; ++k)
            x[static_cast<std::size_t>(k)] = kernel[static_cast<std::size_t>(kKernelTaps - 1 - k)];
        std::array<float, kAnalyzerBins> re{}, im{};
        analyzerTransform.forward(x.data(), re.data(), im.data());
        // Attenuation per bin in dB, never negative.
        std::array<float, kAnalyzerBins> cut{};
        for (std::size_t b = 1; b < cut.size(); ++b) {
            const float db = -10.0f * std::log10(re[b] * re[b] + im[b] * im[b] + 1e-20f);
            cut[b] = db > 0.0f ? db : 0.0f;  // not a number becomes 0
            reading.maxReduction = std::max(reading.maxReduction, cut[b]);
        }
        for (std::size_t i = 0; i < reading.reduction.size(); ++i) {
            float r = 0.0f;
            for (int b = bandFirstBin[i]; b <= bandLastBin[i]; ++b) r = std::max(r, cut[static_cast<std::size_t>(b)]);
            reading.reduction[i] = r;
        }
    }
    lastMaxCut = reading.maxReduction;
    return reading;
}
