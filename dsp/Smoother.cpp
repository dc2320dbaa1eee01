/*
 * Streams audio through a time-varying FIR filter whose kernel is redesigned from a running
 * spectral analysis, crossfading from the old kernel to the new one. prepare fixes the rate and
 * the per-bin tables, then resets. setSettings turns the nodes and times into per-bin thresholds,
 * depths, coefficients and neighbourhood rings, and skips the work when the clamped settings are
 * unchanged and the rate is the same. process feeds each sample into the filter histories and a
 * mono analysis ring and calls schedule, which spreads the spectrum, cut, phase and kernel steps
 * over one hop. Output is then filtered in segments that break just before each kernel change.
 */
#include "dsp/Smoother.h"

#include "dsp/SampleRate.h"
#include "dsp/SmootherBinPasses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ombrevallis::dsp {

namespace {

// Keeps a finite value and replaces NaN or an infinity with the fallback.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Gaussian weight of a node (frequency in Hz, q) at x = log2 of a frequency; larger q is narrower.
float influence(float freq, float q, float x) {
    // Frequencies below 1 Hz, 0 included, are taken as 1 Hz, so the centre is at least log2(1) = 0
    // and stays finite.
    const float c = std::log2(std::max(freq, 1.0f));
    // The floor of 0.05 on q caps the width. One octave from the centre with q = 1 gives d = 1.6
    // and a weight of exp(-1.28), about 0.28.
    const float d = (x - c) * std::max(q, 0.05f) * 1.6f;
    return std::exp(-0.5f * (d * d));
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

}  // namespace

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::Smoother() {
    static_assert(kSegment + 64 >= kSegment + smootherfilter::kPassOutputs,
                  "the output scratch must hold a whole pass");
    // Asks for sixteen lanes; setWidth lowers this to a width the processor runs and binds the
    // pass runner, the convolution and both transforms to it.
    setWidth(vectormath::Width::sixteen);
    // Half cosine from 1 at the first tapered tap to nearly 0 at the last.
    constexpr float kTaperStep = 1.0f / static_cast<float>(kTaps - kTaperStart);
    // Entry 0 is cos(0) = 1, and the angle rises by pi / (kTaps - kTaperStart) per entry, so it
    // ends just short of pi.
    for (std::size_t t = 0; t < taper.size(); ++t)
        taper[t] = 0.5f + 0.5f * std::cos(static_cast<float>(t) * kTaperStep * kPi);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
float Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::thresholdAt(const std::array<Node, kNodes>& nodes,
                                                                                  float x) {
    // 12 is the level where nothing is cut. Each enabled node pulls the threshold down toward its
    // own value, clamped to 0..12, in proportion to its influence. A node at threshold 0 evaluated
    // at its centre (influence 1) gives 12 + (0 - 12) = 0.
    float t = 12.0f;
    for (const Node& node : nodes) {
        if (!node.on) continue;
        const float g = influence(node.freq, node.q, x);
        t += g * (clampValue(node.threshold, 0.0f, 12.0f) - 12.0f);
    }
    // Overlapping nodes add their pulls and can push the sum below 0, so the result is floored at
    // -6.
    return std::max(t, -6.0f);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
auto Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::nodeDepthAt(const std::array<Node, kNodes>& nodes,
                                                                                 float x) -> NodeDepth {
    // Builds a weighted mean of the enabled nodes' depths. Each weight is the node's reach below
    // 12 times its influence, so a node at threshold 12 adds nothing. Example at equal influence
    // g: thresholds 0 and 6 with depths 1 and 0.4 give (12g·1 + 6g·0.4) / 18g = 0.8.
    float weightSum = 0.0f;
    float depthSum = 0.0f;
    for (const Node& node : nodes) {
        if (!node.on) continue;
        const float g = influence(node.freq, node.q, x);
        const float w = (12.0f - clampValue(node.threshold, 0.0f, 12.0f)) * g;
        weightSum += w;
        depthSum += clampValue(node.depth, 0.0f, 1.0f) * w;
    }
    NodeDepth result;
    // When almost no weight reaches this point, the depth falls back to 1 rather than dividing by
    // about zero.
    result.depth = weightSum > 1e-6f ? depthSum / weightSum : 1.0f;
    result.weight = weightSum;
    return result;
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::prepare(double rate) {
    // The rate rule holds for the rate as a float, which the tables are computed from.
    sampleRate = static_cast<float>(fernhollow::dsp::usableRate(static_cast<double>(static_cast<float>(rate))));

    // Builds a periodic Hann window, and power collects the sum of its squares. For 2048 points
    // this sum is 3·2048/8 = 768, so analysisPowerScale is 1/768.
    float power = 0.0f;
    for (std::size_t n = 0; n < kFrame; ++n) {
        window[n] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(n) / static_cast<float>(kFrame));
        power += window[n] * window[n];
    }
    analysisPowerScale = 1.0f / power;

    power = 0.0f;
    // The short frame gets the same window. At 512 points the sum is 192.
    for (std::size_t n = 0; n < kShortFrame; ++n) {
        shortWindow[n] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(n) / static_cast<float>(kShortFrame));
        power += shortWindow[n] * shortWindow[n];
    }
    shortPowerScale = 1.0f / power;

    // The weighting breakpoints as log2 frequencies, so that interpolation below is linear in
    // octaves.
    std::array<float, 8> breakLog2{};
    for (std::size_t r = 0; r < breakLog2.size(); ++r) breakLog2[r] = std::log2(weightFrequencies[r]);

    for (std::size_t k = 0; k < kBins; ++k) {
        // Bin k sits at k · rate / kFrame Hz. At 48000 Hz and 2048 points that is 23.4375 Hz per
        // bin. Bin 0 is clamped to 1 Hz so its log2 is 0.
        const float f = std::max(1.0f, static_cast<float>(k) * sampleRate / static_cast<float>(kFrame));
        const float lf = std::log2(f);
        binLog2[k] = lf;

        // Weighting: 0 up to 100 Hz rising to the first breakpoint at 200 Hz, then linear in log2(f)
        // between breakpoints, flat above the last.
        float w = weightValues.back();
        // At or below the first breakpoint, the weight ramps over the octave below it. Half an
        // octave under the breakpoint gives half of weightValues[0].
        if (breakLog2[0] >= lf) {
            w = clampValue(lf - (breakLog2[0] - 1.0f), 0.0f, 1.0f) * weightValues[0];
        } else {
            // Finds the first breakpoint at or above this bin and interpolates from the one
            // before. If no breakpoint is found, w keeps weightValues.back().
            for (std::size_t r = 1; r < breakLog2.size(); ++r) {
                if (breakLog2[r] >= lf) {
                    const float t = (lf - breakLog2[r - 1]) / (breakLog2[r] - breakLog2[r - 1]);
                    w = weightValues[r - 1] + (weightValues[r] - weightValues[r - 1]) * t;
                    break;
                }
            }
        }
        weight[k] = w;

        // The factor is exactly 1 at 2000 Hz and is held within 0.5..3. setSettings multiplies the
        // attack and release times by it per bin.
        attackFactor[k] = clampValue(std::pow(2000.0f / f, attackExponent), 0.5f, 3.0f);
        releaseFactor[k] = clampValue(std::pow(2000.0f / f, releaseExponent), 0.5f, 3.0f);

        // e is 0 at or below 1500 Hz and 1 at or above 3000 Hz, and blend is its smoothstep. At
        // 2121 Hz, e = 0.5 and blend = 0.5, so the half-width is lround(1) + 2 = 3. The half-width
        // runs from 2 to 4.
        const float e = clampValue(std::log2(f / 1500.0f), 0.0f, 1.0f);
        blend[k] = e * e * (3.0f - 2.0f * e);
        smoothHalfWidth[k] = static_cast<std::int32_t>(std::lround(2.0f * blend[k])) + 2;
    }

    // binLog2 and the factors depend on the rate, so the next setSettings must recompute even if
    // the settings compare equal.
    settingsApplied = false;
    reset();
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::reset() {
    monoRing.fill(0.0f);
    shortExcess.fill(0.0f);
    cut.fill(0.0f);
    excess.fill(0.0f);
    historyL.fill(0.0f);
    historyR.fill(0.0f);
    kernel.fill(0.0f);
    // Kernels are stored time-reversed, so a single 1 in the last slot is tap 0: an identity with
    // no delay.
    kernel[kTaps - 1] = 1.0f;
    previousKernel = kernel;
    kernelIsIdentity = true;
    previousIsIdentity = true;
    stage = 0;
    ringPos = 0;
    historyPos = 0;
    hopCounter = 0;
    // A counter at kHop means no crossfade is running, so process marks no samples as fading until
    // newKernel sets it to 0.
    crossfadeCounter = static_cast<std::int64_t>(kHop);
    largestCut = 0.0f;
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::setSettings(const Settings& incoming) {
    const Settings defaults{};
    Settings next = incoming;
    // Each non-finite field takes the default's value, node by node. The clamping of the overall
    // depth and detail follows.
    next.depth = finiteOr(next.depth, defaults.depth);
    next.detail = finiteOr(next.detail, defaults.detail);
    next.attackMs = finiteOr(next.attackMs, defaults.attackMs);
    next.releaseMs = finiteOr(next.releaseMs, defaults.releaseMs);
    for (std::size_t i = 0; i < kNodes; ++i) {
        Node& node = next.nodes[i];
        const Node& fallback = defaults.nodes[i];
        node.freq = finiteOr(node.freq, fallback.freq);
        node.threshold = finiteOr(node.threshold, fallback.threshold);
        node.q = finiteOr(node.q, fallback.q);
        node.depth = finiteOr(node.depth, fallback.depth);
    }
    // Clamped before the comparison, so that out-of-range values do not recompute the curves every block.
    next.depth = clampValue(next.depth, 0.0f, 1.0f);
    next.detail = clampValue(next.detail, 0.0f, 1.0f);

    // settingsApplied is false after prepare, which forces a rebuild even for equal settings.
    if (settingsApplied && next == settings) return;
    settings = next;

    for (std::size_t k = 0; k < kBins; ++k) {
        threshold[k] = thresholdAt(settings.nodes, binLog2[k]);
        // The node depth is scaled by how far the threshold sits below 12, reaching its full value
        // at 6 or lower. Threshold 9 gives half the depth.
        nodeFactor[k] =
            nodeDepthAt(settings.nodes, binLog2[k]).depth * clampValue((12.0f - threshold[k]) / 6.0f, 0.0f, 1.0f);
    }

    // The floors of 0.1 ms and 1 ms keep the exponents below finite.
    const float attackSeconds = std::max(settings.attackMs, 0.1f) * 0.001f;
    const float releaseSeconds = std::max(settings.releaseMs, 1.0f) * 0.001f;
    const float hopSeconds = -static_cast<float>(kHop) / sampleRate;
    for (std::size_t k = 0; k < kBins; ++k) {
        // Gives a one-pole coefficient per hop: 1 - exp(-hop / (factor · time)). With 128 samples
        // at 48000 Hz (2.667 ms), a 10 ms attack and factor 1, this is 1 - exp(-0.267), about
        // 0.234.
        attackCoef[k] = 1.0f - std::exp(hopSeconds / (attackFactor[k] * attackSeconds));
        releaseCoef[k] = 1.0f - std::exp(hopSeconds / (releaseFactor[k] * releaseSeconds));
    }

    buildNeighbourhood();
    settingsApplied = true;
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::buildNeighbourhood() {
    // Two rings of bins below and above each judged bin, with a gap around it; widths in octaves.
    const float span = 2.0f * std::exp2(-3.0f * settings.detail);
    // span runs from 2 octaves at detail 0 to 0.25 octave at detail 1. At detail 0 the outer
    // bounds are at 0.5 and 2 times the bin frequency, and the inner ones at 2^±0.24.
    const float outerLow = std::exp2(-0.5f * span);
    const float outerHigh = std::exp2(0.5f * span);
    const float innerLow = std::exp2(-0.12f * span);
    const float innerHigh = std::exp2(0.12f * span);

    // bins: spectrum size; gap: least distance of the inner bounds from the judged bin.
    const auto build = [](auto& lowerStartOf, auto& lowerEndOf, auto& upperStartOf, auto& upperEndOf, float f,
                          float delta, std::int64_t k, std::int64_t gap, std::int64_t bins, float ratios[4]) {
        const auto nearest = [&](float ratio) { return static_cast<std::int64_t>(std::lround(ratio * f / delta)); };
        // The inner bounds stay at least gap bins from k, and the outer ones at least 2 bins
        // beyond the inner ones. The lower ring is [oLow, iLow) and the upper one is [iHigh + 1,
        // oHigh + 1).
        const std::int64_t iLow = std::min(nearest(ratios[0]), k - gap);
        const std::int64_t iHigh = std::max(nearest(ratios[1]), k + gap);
        const std::int64_t oLow = std::min(nearest(ratios[2]), iLow - 2);
        const std::int64_t oHigh = std::max(nearest(ratios[3]), iHigh + 2);
        const auto at = static_cast<std::size_t>(k);
        // Bounds are clamped to 1..bins, which excludes bin 0 and keeps each start at or below its
        // end. At k = 3 with gap 6, both lower bounds clamp to 1 and the ring is empty.
        lowerStartOf[at] = std::max<std::int64_t>(oLow, 1);
        lowerEndOf[at] = std::max<std::int64_t>(iLow, 1);
        upperStartOf[at] = std::min(iHigh + 1, bins);
        upperEndOf[at] = std::min(oHigh + 1, bins);
    };
    float ratios[4] = {innerLow, innerHigh, outerLow, outerHigh};

    // Bin 0 is given empty rings.
    lowerStart[0] = lowerEnd[0] = upperStart[0] = upperEnd[0] = 1;
    const float delta = sampleRate / static_cast<float>(kFrame);
    for (std::size_t k = 1; k < kBins; ++k) {
        const float f = static_cast<float>(k) * sampleRate / static_cast<float>(kFrame);
        // The long spectrum keeps a gap of 6 bins around the judged bin. The short one, with four
        // times wider bins at 512 points, keeps 2.
        build(lowerStart, lowerEnd, upperStart, upperEnd, f, delta, static_cast<std::int64_t>(k), 6,
              static_cast<std::int64_t>(kBins), ratios);
    }

    shortLowerStart[0] = shortLowerEnd[0] = shortUpperStart[0] = shortUpperEnd[0] = 1;
    const float shortDelta = sampleRate / static_cast<float>(kShortFrame);
    for (std::size_t j = 1; j < kShortBins; ++j) {
        const float f = static_cast<float>(j) * shortDelta;
        build(shortLowerStart, shortLowerEnd, shortUpperStart, shortUpperEnd, f, shortDelta,
              static_cast<std::int64_t>(j), 2, static_cast<std::int64_t>(kShortBins), ratios);
    }

    // The bounds again as gather indices, with the rings' sizes (0 when empty).
    const auto gatherForm = [](const auto& lowerStartOf, const auto& lowerEndOf, const auto& upperStartOf,
                               const auto& upperEndOf, auto& ringsOf, auto& sizesOf) {
        for (std::size_t k = 0; k < lowerStartOf.size(); ++k) {
            const std::int64_t bounds[4] = {lowerStartOf[k], lowerEndOf[k], upperStartOf[k], upperEndOf[k]};
            // Each bound is stored as a uint32 index per ring edge. The sizes are stored as
            // floats.
            for (std::size_t q = 0; q < 4; ++q) ringsOf[q][k] = static_cast<std::uint32_t>(bounds[q]);
            sizesOf[0][k] = static_cast<float>(std::max<std::int64_t>(bounds[1] - bounds[0], 0));
            sizesOf[1][k] = static_cast<float>(std::max<std::int64_t>(bounds[3] - bounds[2], 0));
        }
    };
    gatherForm(lowerStart, lowerEnd, upperStart, upperEnd, rings, ringSizes);
    gatherForm(shortLowerStart, shortLowerEnd, shortUpperStart, shortUpperEnd, shortRings, shortRingSizes);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::setWidth(vectormath::Width lanes) {
    // The three cases cover every width, so passRunner is always rebound. The convolution and both
    // transforms get the same width, so all steps run at one width.
    currentWidth = vectormath::supportedWidth(lanes);
    switch (currentWidth) {
        case vectormath::Width::sixteen:
            passRunner = &runPassesAt<vectormath::Float16>;
            break;
        case vectormath::Width::eight:
            passRunner = &runPassesAt<vectormath::Float8>;
            break;
        case vectormath::Width::four:
            passRunner = &runPassesAt<vectormath::Float4>;
            break;
    }
    convolution = smootherfilter::convolutionAt(currentWidth);
    transform.setWidth(currentWidth);
    shortTransform.setWidth(currentWidth);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::runStep(Step step) {
    // Runs one heavy step by itself: the same step that schedule runs at its point in the hop.
    switch (step) {
        case Step::spectrum:
            takeSpectrum();
            break;
        case Step::cut:
            updateCut();
            break;
        case Step::phase:
            designPhase();
            break;
        case Step::kernel:
            newKernel();
            break;
    }
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::takeSpectrum() {
    // The two forward transforms sit between the passes, so the frames filled by the first pass
    // are transformed before analysisLevels runs.
    passRunner(*this, Pass::analysisFrames);
    transform.forward(frame.data(), spectrumRe.data(), spectrumIm.data());
    shortTransform.forward(shortFrame.data(), shortRe.data(), shortIm.data());
    passRunner(*this, Pass::analysisLevels);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::updateCut() {
    passRunner(*this, Pass::cut);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::designPhase() {
    // The smoothed cut's log magnitude, its real cepstrum folded to a causal one, and that one's spectrum,
    // which holds the log magnitude and the minimum phase.
    passRunner(*this, Pass::smoothing);
    // zeroImag serves as the imaginary half, so the inverse treats logMagnitude as a real, even
    // spectrum.
    transform.inverse(logMagnitude.data(), zeroImag.data(), cepstrum.data());
    passRunner(*this, Pass::folding);
    transform.forward(foldedCepstrum.data(), minPhaseRe.data(), minPhaseIm.data());
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::newKernel() {
    // The outgoing kernel is saved first, so filterSegment can fade from it.
    previousKernel = kernel;
    previousIsIdentity = kernelIsIdentity;
    if (nextIsIdentity) {
        // An identity kernel is not refilled when it already is one.
        if (!kernelIsIdentity) {
            kernel.fill(0.0f);
            kernel[kTaps - 1] = 1.0f;
        }
        kernelIsIdentity = true;
    } else {
        passRunner(*this, Pass::polar);
        // Turns the polar pass's log magnitude into the impulse, with zeroImag as the imaginary
        // half.
        transform.inverse(logMagnitude.data(), zeroImag.data(), impulse.data());

        // The last quarter of the taps fades out under a half cosine; taps are stored time-reversed.
        static_assert(kTaps % 4 == 0 && kTaperStart % 4 == 0, "taps in fours");
        MaskOf<Float4> nonFinite{};
        for (std::size_t t = 0; t < kTaps; t += 4) {
            Float4 taps = load(&impulse[t]);
            if (t >= kTaperStart) taps *= load(&taper[t - kTaperStart]);
            // The comparison is false for NaN and infinities, so nonFinite collects any bad tap
            // across all groups of four.
            nonFinite |= ~(magnitude(taps) <= std::numeric_limits<float>::max());
            // For t = 0, impulse[3..0] go to kernel[kTaps - 4 .. kTaps - 1], so tap 0 lands in the
            // last slot.
            store(&kernel[kTaps - 4 - t], Float4{taps[3], taps[2], taps[1], taps[0]});
        }
        const bool finite = !vectormath::any(nonFinite);
        // On a non-finite tap the kernel gets identity taps but stays flagged as a non-identity
        // kernel, so it is still convolved.
        if (!finite) {
            kernel.fill(0.0f);
            kernel[kTaps - 1] = 1.0f;
        }
        kernelIsIdentity = false;
    }
    // The crossfade starts on this sample at position 0, so this sample still plays the previous kernel.
    crossfadeCounter = 0;
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
bool Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::nextSampleReplacesKernel() const {
    // schedule increments hopCounter before it tests, so this looks one sample ahead. With kHop =
    // 128 it is true at counter 95, and sample 96 replaces the kernel.
    return stage == 3 && hopCounter + 1 == static_cast<std::int64_t>(3 * kHop / 4);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::schedule() {
    // One heavy step per sample at most, at offsets 0, 1/4, 1/2 and 3/4 of the hop.
    hopCounter += 1;
    // The hop boundary runs the spectrum whatever stage is pending and restarts the chain. With
    // kHop = 128 the steps fall at counters 0, 32, 64 and 96. After reset, the first spectrum
    // comes after 128 samples.
    if (hopCounter == static_cast<std::int64_t>(kHop)) {
        hopCounter = 0;
        takeSpectrum();
        stage = 1;
    } else if (stage == 1 && hopCounter == static_cast<std::int64_t>(kHop / 4)) {
        updateCut();
        stage = 2;
    } else if (stage == 2 && hopCounter == static_cast<std::int64_t>(kHop / 2)) {
        // A negligible largest cut skips the phase design, and newKernel then installs the
        // identity.
        nextIsIdentity = largestCut < 0.01f;
        if (!nextIsIdentity) designPhase();
        stage = 3;
    } else if (stage == 3 && hopCounter == static_cast<std::int64_t>(3 * kHop / 4)) {
        newKernel();
        stage = 0;
    }
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::filterSegment(std::size_t channels,
                                                                                   std::size_t count,
                                                                                   std::size_t fading,
                                                                                   double* const* out) {
    // fading: the leading samples of the segment that crossfade from the previous kernel.
    const float* samples[] = {windowL.data(), windowR.data()};
    float* newOut[] = {wetNew[0].data(), wetNew[1].data()};
    float* oldOut[] = {wetOld[0].data(), wetOld[1].data()};
    // Fading from a kernel only applies when the previous kernel was not the identity. A previous
    // identity reads the dry samples instead.
    const bool fadeFromKernel = fading > 0 && !previousIsIdentity;
    // A real current kernel is convolved over the whole segment, and also the previous one when
    // fading. If only the previous kernel is real, it is convolved over just the fading samples.
    // Two identities need no convolution.
    if (!kernelIsIdentity)
        convolution(samples, channels, count, kTaps, kernel.data(), fadeFromKernel ? previousKernel.data() : nullptr,
                    newOut, oldOut, filterScratch.data());
    else if (fadeFromKernel)
        convolution(samples, channels, fading, kTaps, previousKernel.data(), nullptr, oldOut, nullptr,
                    filterScratch.data());

    // The identity plays the dry samples; a non-finite wet sample plays the dry one. Branch-free loops, so
    // that they vectorise.
    const float* dry[] = {dryL.data(), dryR.data()};
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (std::size_t c = 0; c < channels; ++c) {
        const float* x = dry[c];
        const float* current = kernelIsIdentity ? x : wetNew[c].data();
        const float* previous = previousIsIdentity ? x : wetOld[c].data();
        double* to = out[c];
        for (std::size_t o = 0; o < fading; ++o) {
            const float old = previous[o];
            // Blends linearly from the previous output to the current one by fadePosition, 0 to
            // (kHop - 1)/kHop.
            const float y = old + (current[o] - old) * fadePosition[o];
            // The comparison is false for NaN and infinities, so those samples play dry.
            to[o] = static_cast<double>(std::abs(y) <= kLargest ? y : x[o]);
        }
        for (std::size_t o = fading; o < count; ++o) {
            const float y = current[o];
            to[o] = static_cast<double>(std::abs(y) <= kLargest ? y : x[o]);
        }
    }
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::filterHop(double* const* out) {
    // Filters a full stereo segment in which every sample fades.
    filterSegment(2, kSegment, kSegment, out);
}

template <std::size_t kFrame, std::size_t kDesign, std::size_t kShortFrame, std::size_t kHop, std::size_t kChannels,
          std::size_t kTaps>
void Smoother<kFrame, kDesign, kShortFrame, kHop, kChannels, kTaps>::process(double** in, double** out, int channels,
                                                                             int frames) {
    if (channels < 1 || frames < 1) return;
    const bool stereo = channels != 1;
    // Mono takes the left channel as is. With two or more channels it averages left and right.
    const float monoScale = 1.0f / static_cast<float>(std::min(channels, 2));
    // A non-finite input sample enters the histories, the analysis and the dry path as 0, so that it can
    // neither poison the analysis state nor reach the output.
    const auto sample = [](double v) {
        // Narrowing to float first means a finite double beyond float range, which becomes
        // infinite, is also zeroed.
        const auto f = static_cast<float>(v);
        return std::isfinite(f) ? f : 0.0f;
    };

    const auto total = static_cast<std::size_t>(frames);
    std::size_t start = 0;
    while (start < total) {
        // A segment begins with the only sample of it that may replace the kernel, so the kernels and the
        // crossfade's start stay fixed over the segment and its outputs can be filtered in one pass. The
        // other steps only read the analysis ring, which is filled sample by sample before them.
        const auto oldest = static_cast<std::size_t>(historyPos) + 1;
        std::memcpy(windowL.data(), historyL.data() + oldest, (kTaps - 1) * sizeof(float));
        if (stereo) std::memcpy(windowR.data(), historyR.data() + oldest, (kTaps - 1) * sizeof(float));

        std::size_t count = 0;
        std::size_t fading = 0;
        // A segment stops at the end of the block, at kSegment samples, or before a sample that
        // would replace the kernel, unless that sample is the segment's first. A kernel change can
        // therefore only happen at a segment's start.
        while (start + count < total && count < kSegment && (count == 0 || !nextSampleReplacesKernel())) {
            const std::size_t i = start + count;
            const auto at = static_cast<std::size_t>(historyPos);
            const float xL = sample(in[0][i]);
            historyL[at] = historyL[at + kTaps] = xL;
            windowL[kTaps - 1 + count] = dryL[count] = xL;
            float mono = xL;
            if (stereo) {
                const float xR = sample(in[1][i]);
                historyR[at] = historyR[at + kTaps] = xR;
                windowR[kTaps - 1 + count] = dryR[count] = xR;
                mono = (xL + xR) * monoScale;
            } else {
                // One channel plays as two identical ones (as the analysis takes it), so that a right channel
                // that comes back later is filtered over these samples, not over ones from before.
                historyR[at] = historyR[at + kTaps] = xL;
            }
            monoRing[static_cast<std::size_t>(ringPos)] = mono;
            // Both wraps use masks, so kFrame and kTaps must be powers of two.
            ringPos = (ringPos + 1) & static_cast<std::int64_t>(kFrame - 1);
            historyPos = (historyPos + 1) & static_cast<std::int64_t>(kTaps - 1);

            // The step runs after the sample has entered the ring, so it sees that sample. On a
            // replacing sample, crossfadeCounter is then 0.
            schedule();

            // The position is read before the counter advances, so the replacing sample gets
            // position 0. fading grows only while the counter is below kHop, which makes the
            // fading samples a prefix of the segment.
            fadePosition[count] = static_cast<float>(crossfadeCounter) * (1.0f / static_cast<float>(kHop));
            if (crossfadeCounter < static_cast<std::int64_t>(kHop)) {
                ++crossfadeCounter;
                fading = count + 1;
            }
            ++count;
        }

        // A mono call gives the filter only channel 0's output.
        double* segmentOut[] = {out[0] + start, stereo ? out[1] + start : nullptr};
        filterSegment(stereo ? 2 : 1, count, fading, segmentOut);
        start += count;
    }

    // Channels beyond two are copied unchanged, and the copy is skipped when the buffers are
    // shared.
    for (int c = 2; c < channels; ++c)
        if (out[c] != in[c]) std::memcpy(out[c], in[c], total * sizeof(double));
}

// Explicit instantiations, so the member templates defined in this unit are emitted here for these
// parameters.
template class Smoother<2048, 2048, 512, 128, 2, 512>;
template void ProductSmoother::runPassesAt<vectormath::Float4>(ProductSmoother&, Pass);

}  // namespace ombrevallis::dsp
