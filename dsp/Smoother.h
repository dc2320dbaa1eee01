#pragma once

#include "dsp/RealFourierTransform.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrevallis::dsp {

/// Spectral smoother: finds regions of the spectrum that stand above their spectral neighbourhood and cuts
/// them through a minimum-phase FIR that is redesigned every hop. Adds no latency.
///
/// Sizes: analysis frame (and transform) length, design transform length, short-analysis frame length, hop,
/// most channels filtered (further channels pass through), kernel length in taps.
/// Everything runs on the audio thread except the two static curve functions, which are pure.
template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop,
          std::size_t kChannels, std::size_t kTaps>
class Smoother
{
public:
    static constexpr std::size_t kBins = kFrame / 2 + 1;
    static constexpr std::size_t kShortBins = kShortFrame / 2 + 1;
    static constexpr std::size_t kNodes = 6;

    struct Node
    {
        float freq = 1000.0f;   ///< Hz
        float threshold = 12.0f; ///< dB, 0..12; 12 makes the node neutral
        float q = 1.0f;         ///< larger is narrower
        bool on = true;
        float depth = 1.0f;     ///< 0..1
        bool operator==(const Node&) const = default;
    };

    struct Settings
    {
        float depth = 0.0f;      ///< 0..1
        float detail = 0.6f;     ///< 0..1
        float attackMs = 44.8f;
        float releaseMs = 60.0f;
        std::array<Node, kNodes> nodes = defaultNodes();
        bool operator==(const Settings&) const = default;
    };

    /// Depth seen at a frequency and the total node weight there.
    struct NodeDepth
    {
        float depth = 1.0f;
        float weight = 0.0f;
    };

    static constexpr std::array<Node, kNodes> defaultNodes()
    {
        return {Node{100.0f}, Node{300.0f}, Node{800.0f}, Node{2500.0f}, Node{5000.0f}, Node{10000.0f}};
    }

    Smoother();

    /// Recomputes the rate tables (a rate that is not positive and finite counts as 48000), resets the
    /// running state and makes the next setSettings apply even unchanged settings.
    void prepare(double sampleRate);
    /// Clears the running state; tables, settings and frameCounter stay.
    void reset();
    /// Sanitises and applies; recomputes the per-bin curves only when the settings changed.
    void setSettings(const Settings& incoming);
    /// In place or not: channels 0 and 1 are filtered, further channels are copied when in != out.
    void process(double** in, double** out, int channels, int frames);

    /// Threshold (dB) of the nodes at x = log2 of a frequency in Hz. Any thread.
    static float thresholdAt(const std::array<Node, kNodes>& nodes, float x);
    /// Node depth and total node weight at x = log2 of a frequency in Hz. Any thread.
    static NodeDepth nodeDepthAt(const std::array<Node, kNodes>& nodes, float x);

    // Read by the plug-in after process(), on the audio thread.
    std::uint64_t frameCounter = 0;          ///< analysis frames so far; never reset
    std::array<float, kBins> excess{};       ///< dB above the neighbourhood per bin k (k * rate / kFrame)
    std::array<float, kTaps> kernel{};       ///< current taps, time-reversed: element kTaps-1-t holds tap t
    bool kernelIsIdentity = true;            ///< the kernel is the unit impulse; dry samples are used
    float largestCut = 0.0f;                 ///< dB, largest per-bin cut of the latest analysis

    // Applied state, readable for inspection.
    Settings settings{};                     ///< sanitised; depth and detail clamped to 0..1
    bool settingsApplied = false;
    float sampleRate = 48000.0f;
    std::array<float, kBins> threshold{};    ///< dB per bin
    std::array<float, kBins> nodeFactor{};
    std::array<float, kBins> weight{};
    std::array<float, kBins> cut{};          ///< dB per bin
    std::array<float, kBins> attackCoef{};
    std::array<float, kBins> releaseCoef{};

private:
    void buildNeighbourhood();
    void takeSpectrum();
    void updateCut();
    void designPhase();
    void newKernel();
};

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
Smoother<A, B, C, D, E, F>::Smoother() = default;

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
void Smoother<A, B, C, D, E, F>::prepare(double)
{
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
void Smoother<A, B, C, D, E, F>::reset()
{
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
void Smoother<A, B, C, D, E, F>::setSettings(const Settings&)
{
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
void Smoother<A, B, C, D, E, F>::process(double** in, double** out, int channels, int frames)
{
    if (channels < 1 || frames < 1)
        return;
    for (int c = 0; c < channels; ++c)
        if (in[c] != out[c])
            for (int i = 0; i < frames; ++i)
                out[c][i] = static_cast<double>(static_cast<float>(in[c][i]));
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
float Smoother<A, B, C, D, E, F>::thresholdAt(const std::array<Node, kNodes>&, float)
{
    return 12.0f;
}

template <std::size_t A, std::size_t B, std::size_t C, std::size_t D, std::size_t E, std::size_t F>
typename Smoother<A, B, C, D, E, F>::NodeDepth Smoother<A, B, C, D, E, F>::nodeDepthAt(
    const std::array<Node, kNodes>&, float)
{
    return {};
}

extern template class Smoother<2048, 2048, 512, 128, 2, 512>;

} // namespace ombrevallis::dsp
