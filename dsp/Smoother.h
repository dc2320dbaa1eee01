#pragma once

#include "dsp/RealFourierTransform.h"
#include "dsp/SmootherFilter.h"
#include "dsp/SmootherNode.h"
#include "dsp/VectorMath.h"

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
template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
class Smoother {
public:
    static constexpr std::size_t kBins = kFrame / 2 + 1;
    static constexpr std::size_t kShortBins = kShortFrame / 2 + 1;
    static constexpr std::size_t kNodes = 6;

    using Node = SmootherNode;

    struct Settings {
        float depth = 0.0f;   ///< 0..1
        float detail = 0.6f;  ///< 0..1
        float attackMs = 44.8f;
        float releaseMs = 60.0f;
        std::array<Node, kNodes> nodes = defaultNodes();
        bool operator==(const Settings&) const = default;
    };

    /// Depth seen at a frequency and the total node weight there.
    struct NodeDepth {
        float depth = 1.0f;
        float weight = 0.0f;
    };

    static constexpr std::array<Node, kNodes> defaultNodes() {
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
    /// In place or not: channels 0 and 1 are filtered, further channels are copied when in != out. A
    /// non-finite input sample counts as 0. Chunk sizes do not change the result, and a call on one channel
    /// acts as one on two identical channels, so the channel count may change from call to call.
    void process(double** in, double** out, int channels, int frames);

    /// Runs the heavy passes (analysis, cut, design, kernel and the filter) at up to `lanes` lanes, as far as
    /// the processor has them. Every width gives the same bits; the default is the widest the processor has.
    /// Not while process() runs.
    void setWidth(vectormath::Width lanes);
    /// The width the heavy passes run at.
    vectormath::Width width() const { return currentWidth; }

    /// The heavy steps of a hop; process() runs one per sample at most, at 0, 1/4, 1/2 and 3/4 of the hop.
    enum class Step : std::uint8_t {
        spectrum,
        cut,
        phase,
        kernel,
    };
    /// Runs one step on the current state as process() would; for measuring the steps one by one.
    void runStep(Step step);
    /// Filters one hop of both channels from the current filter windows through both kernels with the
    /// crossfade, as process() would, into out[0] and out[1] (a hop each); for measuring the filter.
    void filterHop(double* const* out);

    /// Threshold (dB) of the nodes at x = log2 of a frequency in Hz. Any thread.
    static float thresholdAt(const std::array<Node, kNodes>& nodes, float x);
    /// Node depth and total node weight at x = log2 of a frequency in Hz. Any thread.
    static NodeDepth nodeDepthAt(const std::array<Node, kNodes>& nodes, float x);

    // Read by the plug-in after process(), on the audio thread.
    std::uint64_t frameCounter = 0;     ///< analysis frames so far; never reset
    std::array<float, kBins> excess{};  ///< dB above the neighbourhood per bin k (k * rate / kFrame)
    std::array<float, kTaps> kernel{};  ///< current taps, time-reversed: element kTaps-1-t holds tap t
    bool kernelIsIdentity = true;       ///< the kernel is the unit impulse; dry samples are used
    float largestCut = 0.0f;            ///< dB, largest per-bin cut of the latest analysis

    // Applied state, readable for inspection.
    Settings settings{};  ///< sanitised; depth and detail clamped to 0..1
    bool settingsApplied = false;
    float sampleRate = 48000.0f;
    std::array<float, kBins> threshold{};  ///< dB per bin
    std::array<float, kBins> nodeFactor{};
    std::array<float, kBins> weight{};
    std::array<float, kBins> cut{};  ///< dB per bin
    std::array<float, kBins> attackCoef{};
    std::array<float, kBins> releaseCoef{};

private:
    static_assert(kDesign == kFrame, "the design works on the bins of the analysis");
    static_assert(kChannels == 2, "the filter runs on a left and a right channel");
    static_assert((kFrame & (kFrame - 1)) == 0 && (kTaps & (kTaps - 1)) == 0, "ring sizes are powers of two");
    static_assert(kShortFrame <= kFrame && kTaps <= kDesign && kHop % 4 == 0, "inconsistent sizes");

    static constexpr std::size_t kShortStride = kFrame / kShortFrame;  // long bins per short bin
    static constexpr std::size_t kSegment = kHop;                      // most samples filtered in one pass
    static constexpr std::size_t kWindow = kTaps - 1 + kSegment + 64;  // history prefix, segment, vector overrun
    static constexpr std::size_t kTaperStart = kTaps - kTaps / 4;      // first kernel tap under the fade-out

    void buildNeighbourhood();
    void takeSpectrum();
    void updateCut();
    void designPhase();
    void newKernel();

    // The per-bin passes between the transforms of the steps, built for vectors of 4, 8 and 16 lanes (each
    // in a unit of its own, compiled for its processor); passRunner holds the one at the current width.
    enum class Pass : std::uint8_t {
        analysisFrames,  // both windowed analysis frames
        analysisLevels,  // the levels of both spectra
        cut,             // neighbourhood excess, blend and the cut's step
        smoothing,       // smoothed cut and its log magnitude
        folding,         // the cepstrum folded to a causal one
        polar,           // the kernel's spectrum from log magnitude and phase
    };
    using PassRunner = void (*)(Smoother&, Pass);
    template <typename V>
    static void runPassesAt(Smoother& s, Pass pass);
    template <typename V>
    void runPass(Pass pass);
    template <typename V>
    void cutPass();
    template <typename V>
    void smoothingPass();
    void schedule();
    bool nextSampleReplacesKernel() const;
    void filterSegment(std::size_t channels, std::size_t count, std::size_t fading, double* const* out);

    vectormath::Width currentWidth = vectormath::Width::four;
    PassRunner passRunner = &runPassesAt<vectormath::Float4>;
    smootherfilter::Convolution convolution = smootherfilter::convolutionAt(vectormath::Width::four);

    // Constant tables.
    std::array<float, 8> weightFrequencies{200.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f, 4000.0f, 6000.0f, 8000.0f};
    std::array<float, 8> weightValues{0.3633f, 0.332f, 0.3086f, 0.78f, 0.7617f, 0.8008f, 0.6445f, 0.5977f};
    float attackExponent = 0.4f;
    float releaseExponent = 0.6f;

    float analysisPowerScale = 1.0f;
    // The analysis and the design share one transform (their sizes are equal), so that its tables and
    // scratch stay in cache across the steps of a hop.
    RealFourierTransform<kFrame> transform;
    RealFourierTransform<kShortFrame> shortTransform;

    // Short analysis.
    float shortPowerScale = 1.0f;
    std::array<float, kShortFrame> shortWindow{};
    std::array<float, kShortFrame> shortFrame{};
    std::array<float, kShortBins> shortRe{};
    std::array<float, kShortBins> shortIm{};
    std::array<float, kShortBins> shortLevel{};   // dB
    std::array<float, kShortBins> shortExcess{};  // dB
    std::array<float, kShortBins + 1> shortPrefix{};
    std::array<std::int64_t, kShortBins> shortLowerStart{};
    std::array<std::int64_t, kShortBins> shortLowerEnd{};
    std::array<std::int64_t, kShortBins> shortUpperStart{};
    std::array<std::int64_t, kShortBins> shortUpperEnd{};

    // Long analysis and the cut curve.
    std::array<float, kBins> blend{};
    std::array<std::int32_t, kBins> smoothHalfWidth{};
    std::array<float, kFrame> window{};
    std::array<float, kFrame> monoRing{};
    std::array<float, kFrame> frame{};
    std::array<float, kBins> spectrumRe{};
    std::array<float, kBins> spectrumIm{};
    std::array<float, kBins> level{};  // dB
    std::array<float, kBins> smoothedCut{};
    std::array<float, kBins> localMax{};            // dB
    std::array<float, kShortBins> shortLocalMax{};  // dB
    std::array<float, kBins + 1> prefix{};
    std::array<float, kBins> binLog2{};
    std::array<float, kBins> attackFactor{};
    std::array<float, kBins> releaseFactor{};
    std::array<std::int64_t, kBins> lowerStart{};
    std::array<std::int64_t, kBins> lowerEnd{};
    std::array<std::int64_t, kBins> upperStart{};
    std::array<std::int64_t, kBins> upperEnd{};
    // The ring bounds as gather indices (lower start, lower end, upper start, upper end), the two rings'
    // sizes in bins, and scratch for the prefix sums gathered at the bounds.
    std::array<std::array<std::uint32_t, kBins>, 4> rings{};
    std::array<std::array<float, kBins>, 2> ringSizes{};
    std::array<std::array<std::uint32_t, kShortBins>, 4> shortRings{};
    std::array<std::array<float, kShortBins>, 2> shortRingSizes{};
    std::array<std::array<float, kBins>, 4> ringSums{};

    // Minimum-phase design.
    std::array<float, kBins> logMagnitude{};
    std::array<float, kBins> zeroImag{};
    std::array<float, kBins> minPhaseRe{};  // natural-log magnitude
    std::array<float, kBins> minPhaseIm{};  // phase, radians
    std::array<float, kDesign> cepstrum{};
    std::array<float, kDesign> foldedCepstrum{};
    std::array<float, kDesign> impulse{};

    std::array<float, kTaps - kTaperStart> taper{};  // gains of the faded taps

    // Filter state.
    std::array<float, 2 * kTaps> historyL{};  // each sample stored at p and p + kTaps
    std::array<float, 2 * kTaps> historyR{};
    std::array<float, kTaps> previousKernel{};
    bool previousIsIdentity = true;
    std::int64_t ringPos = 0;
    std::int64_t historyPos = 0;
    std::int64_t hopCounter = 0;
    std::int64_t crossfadeCounter = static_cast<std::int64_t>(kHop);
    std::int32_t stage = 0;
    bool nextIsIdentity = true;

    // Per-segment scratch of process().
    std::array<float, kWindow> windowL{};
    std::array<float, kWindow> windowR{};
    std::array<float, kSegment> dryL{};
    std::array<float, kSegment> dryR{};
    std::array<float, kSegment> fadePosition{};
    std::array<std::array<float, kSegment + 64>, 2> wetNew{};  // per channel, current kernel
    std::array<std::array<float, kSegment + 64>, 2> wetOld{};  // per channel, previous kernel
    alignas(64) std::array<float, smootherfilter::scratchFloats(kTaps)> filterScratch{};
};

/// The Smoother at the sizes the product runs: 2048-point analysis and design, 512-point short analysis,
/// 128-sample hop, two channels, 512 taps. (An explicit instantiation of the class must spell the sizes.)
using ProductSmoother = Smoother<2048, 2048, 512, 128, 2, 512>;
extern template class Smoother<2048, 2048, 512, 128, 2, 512>;

}  // namespace ombrevallis::dsp
