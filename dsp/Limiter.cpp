#include "dsp/Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dsp/LimiterLanes.h"
#include "dsp/SampleRate.h"
#include "dsp/TruePeakInterpolator.h"

namespace fernhollow::dsp {

namespace {

using namespace limiter_lanes;

constexpr int kMask = Limiter::kRingSize - 1;
constexpr float kCeilingDefault = -0.3f;
constexpr float kReferenceUnderCeiling = 0.99994242f;  // 0.0005 dB
constexpr double kGlideSnapDb = 0.001;
constexpr float kStageFloorDb = 1e-5f;
// Largest magnitude the detector and the peak estimates see (2^61, about 367 dB over full scale): louder
// samples still leave the delay line as they are, and the final clamp holds them at the ceiling. Far above
// any real signal, and low enough that nothing the detector computes overflows: the estimate's points stay
// within 2.5 times their window's peak, so its squared slopes stay under 1.3e38, and the need stays finite
// for every drive.
constexpr float kDetectorLimit = 0x1p61f;

std::size_t at(std::uint32_t counter) { return counter & static_cast<std::uint32_t>(kMask); }
std::size_t at(int position) { return static_cast<std::size_t>(position & kMask); }

// count floats to `to` (no overlap), four at a time. The copies here are short (a segment or a window at
// most), and memcpy of a bounded size is expanded into a string move whose start-up costs more than they do.
void copyFloats(float* to, const float* from, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) store(to + i, load(from + i));
    for (; i < count; ++i) to[i] = from[i];
}

// count values of a ring from the one at counter on, and into a ring from counter on (count <= the ring's size).
void fromRing(const std::array<float, Limiter::kRingSize>& ring, std::uint32_t counter, std::size_t count, float* to) {
    const std::size_t first = at(counter);
    const std::size_t before = std::min(count, static_cast<std::size_t>(Limiter::kRingSize) - first);
    copyFloats(to, ring.data() + first, before);
    copyFloats(to + before, ring.data(), count - before);
}
void toRing(std::array<float, Limiter::kRingSize>& ring, std::uint32_t counter, const float* from, std::size_t count) {
    const std::size_t first = at(counter);
    const std::size_t before = std::min(count, static_cast<std::size_t>(Limiter::kRingSize) - first);
    copyFloats(ring.data() + first, from, before);
    copyFloats(ring.data(), from + before, count - before);
}

// The history holds the 32 newest samples, oldest first.
void refill(Limiter::Recent& recent, const float* newest) {
    recent.position = Limiter::kTaps - 1;
    std::memcpy(recent.values.data(), newest, Limiter::kTaps * sizeof(float));
    std::memcpy(recent.values.data() + Limiter::kTaps, newest, Limiter::kTaps * sizeof(float));
}

// Samples of a line, or peaks, limited to the detector's range.
void bound(float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) values[i] = std::clamp(values[i], -kDetectorLimit, kDetectorLimit);
}

// A detector stage on the needs x (dB): instant attack, `holdLength` samples held, then an exponential
// release toward x by `coefficient` per sample, down to exactly 0 under the floor.
[[gnu::always_inline]] inline void holdRelease(float x, float& stage, int& hold, int holdLength, float coefficient) {
    if (x >= stage) {
        stage = x;
        hold = holdLength;
    } else if (hold > 0) {
        --hold;
    } else {
        stage = x + (stage - x) * coefficient;
        if (stage < kStageFloorDb) stage = 0.0f;
    }
}

}  // namespace

static_assert(Limiter::kTaps == limiter_lanes::kTaps && Limiter::kPhases == limiter_lanes::kPhases);

Limiter::Limiter() : laneCount(static_cast<int>(vectormath::widestWidth())) { prepare(kFallbackRate); }

void Limiter::setWidth(vectormath::Width lanes) { laneCount = static_cast<int>(vectormath::supportedWidth(lanes)); }

void Limiter::prepare(double rate) {
    rate = usableRate(rate);
    sampleRate = rate;
    lookaheadSamples = static_cast<int>(std::lround(std::clamp(0.0015 * rate, 40.0, 960.0)));

    smoothing = 1.0 - std::exp(-1.0 / (0.02 * rate));
    fadeStep = static_cast<float>(1.0 / (0.0025 * rate));

    const auto samples = [rate](double seconds) {
        return static_cast<int>(std::max<long>(std::lround(seconds * rate), 0));
    };
    holdLength_ = samples(tuning.holdTime);
    slowAttackCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (rate * std::max(1e-6, tuning.slowAttackTime))));
    releaseStep = static_cast<float>(tuning.slowReleaseDbPerSecond / rate);
    windowHoldLength = samples(tuning.windowHoldTime);
    fastHoldLength_ = samples(tuning.fastHoldTime);
    fastReleaseCoefficient = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, tuning.fastReleaseTime) * rate)));
    windowReleaseCoefficient = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, tuning.windowReleaseTime) * rate)));
    const long average = std::lround(tuning.averageTime * rate);
    averageSamples_ = average <= 0 ? 1 : static_cast<int>(std::min<long>(average, lookaheadSamples));

    designInterpolator();
    reset();
}

void Limiter::setSettings(const Settings& s) {
    Settings clean = s;
    clean.threshold = std::isfinite(s.threshold) ? std::clamp(s.threshold, -30.0f, 0.0f) : 0.0f;
    clean.ceiling = std::isfinite(s.ceiling) ? std::clamp(s.ceiling, -30.0f, 0.0f) : kCeilingDefault;
    settings = clean;
    if (latencySamples() != activeLength_ || settings.truePeak != activeTruePeak_) reconfigurePending_ = true;
}

void Limiter::updateGains() {
    const float ceilingDb = static_cast<float>(smoothedCeiling_);
    const float driveDb = static_cast<float>(smoothedCeiling_ - smoothedThreshold);
    drive = std::pow(10.0f, driveDb * 0.05f);
    ceilingGain = std::pow(10.0f, ceilingDb * 0.05f);
    reference = ceilingGain * kReferenceUnderCeiling;
}

void Limiter::detectorClear() {
    holdCounter = 0;
    windowHoldCounter = 0;
    fastHoldCounter = 0;
    runningSum = 0.0;
    nonZeroCount = 0;
    lookaheadNeeds.fill(0.0f);
    lookaheadCounter = 0;
    averagedReductions.fill(0.0f);
    averagedCounter = 0;
    truePeakNeeds.fill(0.0f);
    truePeakNeedCounter = 0;
    heldReduction = 0.0f;
    slowPole = 0.0f;
    slowReduction = 0.0f;
    windowReduction = 0.0f;
    fastReduction = 0.0f;
}

void Limiter::setLengths() {
    const int length = activeLength_;
    const int average = averageSamples_;
    truePeakDelay_ = 0;
    if (length == 0) {
        windowLength_ = 1;
        averageLength_ = 1;
    } else if (activeTruePeak_) {
        // The true-peak need is about 16 samples old; delay it so that it lands the moving average's length
        // plus 16 samples ahead of the output.
        truePeakDelay_ = std::max(length - average - 32, 0);
        averageLength_ = length - truePeakDelay_ - 31;
        windowLength_ = length - truePeakDelay_ + 1;
    } else {
        windowLength_ = average + 1;
        averageLength_ = average + 1;
    }
}

void Limiter::clearMeters() {
    meterReduction = 0.0f;
    meterPeak = 0.0f;
}

void Limiter::reset() {
    for (auto& ring : delay) ring.fill(0.0f);
    delayPosition = 0;
    inputHistory = {};
    outputHistory = {};
    inputCarried = {};
    outputCarried = {};
    smoothedThreshold = static_cast<double>(settings.threshold);
    smoothedCeiling_ = static_cast<double>(settings.ceiling);
    updateGains();
    activeLength_ = latencySamples();
    activeTruePeak_ = settings.truePeak;
    fade_ = 1.0f;
    fadeDelay = 0;
    reconfigurePending_ = false;
    detectorClear();
    setLengths();
    clearMeters();
    warmup = activeLength_;
}

void Limiter::restart() {
    clearDetector();
    if (activeLength_ > 0) {
        fade_ = 0.0f;
        fadeDelay = activeLength_;
    }
}

void Limiter::clearDetector() {
    detectorClear();
    setLengths();
    clearMeters();
    warmup = activeLength_;
}

void Limiter::takeConfiguration() {
    activeLength_ = latencySamples();
    activeTruePeak_ = settings.truePeak;
    clearDetector();
    fadeDelay = activeLength_;
}

void Limiter::startCountersAt(std::uint32_t value) {
    lookaheadCounter = value;
    averagedCounter = value;
    truePeakNeedCounter = value;
}

void Limiter::designInterpolator() {
    interpolator_ = TruePeakInterpolator::design();
    // The same rows for the two-channel estimate: each group of four taps twice, once per channel.
    for (std::size_t r = 0; r < kPhases; ++r)
        for (std::size_t k = 0; k < kTaps; ++k) {
            const std::size_t lane = r * 2 * kTaps + (k / 4) * 8 + k % 4;
            interpolatorLanes[lane] = interpolator_[r][k];
            interpolatorLanes[lane + 4] = interpolator_[r][k];
        }
}

float Limiter::waveformPeak(const std::array<Recent, 2>& recent, int channels, std::array<float, 2>& carried) const {
    const float* rows = interpolator_[0].data();
    if (channels >= 2)
        return pairEstimate(laneCount >= 8, rows, interpolatorLanes.data(), recent[0].window(), recent[1].window(),
                            carried);
    return channels == 1 ? windowEstimate(reinterpret_cast<const Float4*>(rows), recent[0].window(), carried[0]) : 0.0f;
}

template <bool Engaged, typename Sample>
void Limiter::run(const Sample* const* in, Sample* const* out, int channels, int frames,
                  std::type_identity_t<Sample>* const* dryOut) {
    if (frames < 1) return;
    // Engaged, the block goes in segments of at most kSegment samples over which the configuration holds.
    for (int done = 0; done < frames;) {
        const Sample* const inAt[2] = {in[0] + done, channels >= 2 ? in[1] + done : nullptr};
        Sample* const outAt[2] = {out[0] + done, channels >= 2 ? out[1] + done : nullptr};
        Sample* const dryAt[2] = {dryOut != nullptr ? dryOut[0] + done : nullptr,
                                  dryOut != nullptr && channels >= 2 ? dryOut[1] + done : nullptr};
        Sample* const* dry = dryOut != nullptr ? dryAt : nullptr;
        const int n = std::min(frames - done, kSegment);
        int processed = 0;
        if constexpr (Engaged)
            processed =
                channels >= 2 ? runSegment<2, Sample>(inAt, outAt, n, dry) : runSegment<1, Sample>(inAt, outAt, n, dry);
        else
            processed = channels >= 2 ? passSegment<2, Sample>(inAt, outAt, n, dry)
                                      : passSegment<1, Sample>(inAt, outAt, n, dry);
        done += processed;
    }
}

inline void Limiter::controlStep(Controls& control, int i) {
    const auto at = static_cast<std::size_t>(i);
    // Threshold and ceiling glide toward their settings (20 ms).
    const auto thresholdTarget = static_cast<double>(settings.threshold);
    const auto ceilingTarget = static_cast<double>(settings.ceiling);
    if (smoothedThreshold != thresholdTarget || smoothedCeiling_ != ceilingTarget) {
        smoothedThreshold += (thresholdTarget - smoothedThreshold) * smoothing;
        smoothedCeiling_ += (ceilingTarget - smoothedCeiling_) * smoothing;
        if (std::fabs(thresholdTarget - smoothedThreshold) <= kGlideSnapDb) smoothedThreshold = thresholdTarget;
        if (std::fabs(ceilingTarget - smoothedCeiling_) <= kGlideSnapDb) smoothedCeiling_ = ceilingTarget;
        updateGains();
    }

    // Activation fade: out for a reconfiguration, held silent for the fade delay, then in.
    if (reconfigurePending_) {
        fade_ -= fadeStep;
        if (fade_ <= 0.0f) {
            fade_ = 0.0f;
            reconfigurePending_ = false;
            takeConfiguration();
        }
    } else if (fadeDelay > 0) {
        --fadeDelay;
    } else {
        fade_ = std::min(fade_ + fadeStep, 1.0f);
    }

    // Warm-up (nothing above depends on it).
    control.warm[at] = warmup;
    if (warmup > 0) --warmup;
    control.fade[at] = fade_;
    control.drive[at] = drive;
    control.reference[at] = reference;
    control.ceilingGain[at] = ceilingGain;
}

int Limiter::controlSegment(Controls& control, int frames) {
    // Settled (no glide, no fade, no warm-up): every sample of the segment gets the same values.
    const bool settled = smoothedThreshold == static_cast<double>(settings.threshold) &&
                         smoothedCeiling_ == static_cast<double>(settings.ceiling) && !reconfigurePending_ &&
                         fadeDelay == 0 && fade_ == 1.0f && warmup == 0;
    int i = 0;
    if (settled) {
        for (; i < frames; ++i) {
            const auto k = static_cast<std::size_t>(i);
            control.warm[k] = 0;
            control.fade[k] = 1.0f;
            control.drive[k] = drive;
            control.reference[k] = reference;
            control.ceilingGain[k] = ceilingGain;
        }
    }
    // A reconfiguration switches the delay length and the detector, so it may only open a segment.
    for (; i < frames; ++i) {
        if (i > 0 && reconfigurePending_ && fade_ - fadeStep <= 0.0f) break;
        controlStep(control, i);
    }
    // Harmless values for the lanes past the segment's end.
    for (auto k = static_cast<std::size_t>(i); k < static_cast<std::size_t>(kPadded); ++k) {
        control.warm[k] = 1;
        control.fade[k] = 0.0f;
        control.drive[k] = 1.0f;
        control.reference[k] = 1.0f;
        control.ceilingGain[k] = 1.0f;
    }
    return i;
}

template <int Channels>
void Limiter::startLines(Lines& lines, const std::array<Recent, 2>& history) const {
    for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c) {
        std::memcpy(lines[c].data(), history[c].window() + 1, (kTaps - 1) * sizeof(float));
        std::fill(lines[c].begin() + kTaps - 1, lines[c].end(), 0.0f);
    }
}

template <int Channels, typename Sample>
void Limiter::enter(const Sample* const* in, int frames, Lines& lines, float* largest) {
    // The segment into the history lines and the delay line, four samples at a time; non-finite samples
    // become silence. largest[i] (when given) is the largest magnitude over the channels, for i < frames
    // rounded up to four. The delay line takes the samples as they are; the lines, which feed the detector
    // and the histories, and the magnitudes are then bounded to the detector's range.
    const auto count = static_cast<std::size_t>(frames);
    const MaskOf<Float4> exponent = vm::splatInt(0x7f800000);
    Float4 zero{};
    Float4 loudest = zero;
    for (std::size_t i = 0; i < count; i += 4) {
        Float4 m = zero;
        for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c) {
            const Float4 x = i + 4 <= count ? loadSamples(in[c] + i) : loadSamples(in[c] + i, count - i);
            const MaskOf<Float4> finite = (__builtin_bit_cast(MaskOf<Float4>, x) & exponent) != exponent;
            const Float4 clean = select(finite, x, zero);
            store(lines[c].data() + kTaps - 1 + i, clean);
            m = maximum(m, absolute(clean));
        }
        if (largest != nullptr) store(largest + i, m);
        loudest = maximum(loudest, m);
    }
    const auto begin = static_cast<std::size_t>((delayPosition + 1) & kMask);
    const std::size_t before = std::min(count, static_cast<std::size_t>(kRingSize) - begin);
    for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c) {
        const float* segment = lines[c].data() + kTaps - 1;
        copyFloats(delay[c].data() + begin, segment, before);
        copyFloats(delay[c].data(), segment + before, count - before);
    }
    if (std::max(std::max(loudest[0], loudest[1]), std::max(loudest[2], loudest[3])) > kDetectorLimit) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c) bound(lines[c].data() + kTaps - 1, count);
        if (largest != nullptr) bound(largest, count);
    }
    delayPosition = (delayPosition + frames) & kMask;
}

template <int Channels>
void Limiter::blockPeaks(const std::array<const float*, 2>& windows, int frames, std::array<float, 2>& carried,
                         float* peak) const {
    // Channel 0's estimates, then the larger of those and channel 1's, as std::max(channel 0, channel 1).
    for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c)
        blockEstimates(laneCount, interpolator_[0].data(), windows[c], frames, carried[c], peak, c > 0);
}

template <int Channels, typename Sample>
int Limiter::passSegment(const Sample* const* in, Sample* const* out, int frames, Sample* const* dryOut) {
    Controls control;
    frames = controlSegment(control, frames);
    alignas(64) Lines lines;
    startLines<Channels>(lines, inputHistory);
    const int length = activeLength_;
    int position = delayPosition;
    enter<Channels>(in, frames, lines, nullptr);
    for (int i = 0; i < frames; ++i) {
        position = (position + 1) & kMask;
        const std::size_t outAt = at(position - length);
        const float fade = control.fade[static_cast<std::size_t>(i)];
        for (int c = 0; c < Channels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            const float y = delay[ch][outAt] * fade;
            out[c][i] = static_cast<Sample>(y);
            if (dryOut != nullptr) dryOut[c][i] = static_cast<Sample>(y);
            meterPeak = std::max(meterPeak, std::fabs(y));
        }
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c)
        refill(inputHistory[c], lines[c].data() + frames - 1);
    return frames;
}

template <int Channels, typename Sample>
int Limiter::runSegment(const Sample* const* in, Sample* const* out, int frames, Sample* const* dryOut) {
    // The steps of each sample run in passes over the segment: the input side (delay line, histories), the
    // peak of the newest sample (true-peak estimates, many windows at once), the need in dB, the detector
    // stages, which carry state from sample to sample, the gain, and the output side. Each sample sees
    // exactly the values it would in one pass; the passes only let the independent work of neighbouring
    // samples run in vectors and overlap.
    //
    // Per sample: the peak of the newest sample (the largest magnitude over the channels, or its true-peak
    // estimate), its need (the reduction in dB that keeps it under the reference), the reduction the
    // detector applies to the delayed sample at the output, and the warm-up samples left (unity gain,
    // nothing clamped).
    Controls control;
    frames = controlSegment(control, frames);
    if (frames < 1) return 0;  // never: a segment has at least one sample
    const int length = activeLength_;
    const bool truePeak = length > 0 && activeTruePeak_;
    const int startPosition = delayPosition;
    const auto count = static_cast<std::size_t>(frames);

    // Input; with a lookahead but no true peak, also the peak of the sample a moving average's length ahead
    // of the output.
    alignas(64) Lines lines;
    startLines<Channels>(lines, inputHistory);
    alignas(32) std::array<float, kPadded> peak{};
    alignas(32) std::array<float, kPadded> aheadPeak{};
    enter<Channels>(in, frames, lines, peak.data());
    if (length > 0 && !truePeak) {
        for (int i = 0; i < frames; ++i) {
            const std::size_t ahead = at(startPosition + 1 + i + averageSamples_ - length);
            float largest = 0.0f;
            for (int c = 0; c < Channels; ++c)
                largest = std::max(largest, std::fabs(delay[static_cast<std::size_t>(c)][ahead]));
            aheadPeak[static_cast<std::size_t>(i)] = std::min(largest, kDetectorLimit);
        }
    }
    // The true-peak estimate of the newest windows, then the needs in dB.
    if (truePeak) blockPeaks<Channels>({lines[0].data(), lines[1].data()}, frames, inputCarried, peak.data());
    for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c)
        refill(inputHistory[c], lines[c].data() + frames - 1);
    alignas(32) std::array<float, kPadded> need;
    alignas(32) std::array<float, kPadded> aheadNeed;
    needs(laneCount, peak.data(), control.drive.data(), control.reference.data(), count, need.data());
    if (length > 0 && !truePeak)
        needs(laneCount, aheadPeak.data(), control.drive.data(), control.reference.data(), count, aheadNeed.data());

    // The detector stages.
    alignas(32) std::array<float, kPadded> reduction{};
    detect(need.data(), aheadNeed.data(), frames, reduction.data());

    // Gain, 1 while warming up.
    alignas(32) std::array<float, kPadded> gain;
    gains(laneCount, reduction.data(), control.drive.data(), control.warm.data(), count, gain.data());

    // Output clamped to the ceiling once warm, meters.
    alignas(64) Lines outLines;
    if (truePeak) startLines<Channels>(outLines, outputHistory);
    int first = 0;
    if (length > 0) {
        // With a lookahead nothing but the peak is measured per sample: whole groups of four run in vectors.
        Float4 largest{};
        Float4 reduced = splat<Float4>(-std::numeric_limits<float>::infinity());
        for (; first + 4 <= frames; first += 4) {
            const auto k = static_cast<std::size_t>(first);
            const Float4 fade = load(control.fade.data() + k);
            const Float4 ceiling = load(control.ceilingGain.data() + k);
            const Float4 gain4 = load(gain.data() + k);
            MaskOf<Float4> warm;
            std::memcpy(&warm, control.warm.data() + k, sizeof warm);
            const MaskOf<Float4> limiting = warm <= 0;
            const std::size_t outAt = at(startPosition + 1 + first - length);
            for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c) {
                const float* ring = delay[c].data();
                const Float4 d = outAt + 4 <= static_cast<std::size_t>(kRingSize)
                                     ? load(ring + outAt)
                                     : Float4{ring[outAt], ring[(outAt + 1) & kMask], ring[(outAt + 2) & kMask],
                                              ring[(outAt + 3) & kMask]};
                if (dryOut != nullptr) storeSamples(dryOut[c] + first, fade * d);
                Float4 y = d * gain4 * fade;
                const MaskOf<Float4> over = limiting & (ceiling < absolute(y));
                y = select(over, copySign(ceiling, y), y);
                storeSamples(out[c] + first, y);
                if (truePeak) store(outLines[c].data() + kTaps - 1 + first, y);
                largest = maximum(largest, absolute(y));
            }
            reduced = select(limiting, maximum(reduced, load(reduction.data() + k) + 0.0f), reduced);
        }
        for (std::size_t lane = 0; lane < 4; ++lane) {
            meterReduction = std::max(meterReduction, reduced[lane]);
            meterPeak = std::max(meterPeak, largest[lane]);
        }
    }
    int position = (startPosition + first) & kMask;
    for (int i = first; i < frames; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int warm = control.warm[k];
        const float fade = control.fade[k];
        const float ceiling = control.ceilingGain[k];
        const float applied = reduction[k];
        position = (position + 1) & kMask;
        const std::size_t outAt = at(position - length);
        float overshoot = 0.0f;
        float p = 0.0f;
        for (int c = 0; c < Channels; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            const float d = delay[ch][outAt];
            if (dryOut != nullptr) dryOut[c][i] = static_cast<Sample>(fade * d);
            float y = d * gain[k] * fade;
            if (warm <= 0 && std::fabs(y) > ceiling) {
                if (length == 0)
                    overshoot = std::max(overshoot, std::max(20.0f * std::log10(std::fabs(y) / ceiling), 0.0f));
                y = std::copysign(ceiling, y);
            }
            out[c][i] = static_cast<Sample>(y);
            if (truePeak) outLines[ch][static_cast<std::size_t>(kTaps - 1 + i)] = y;
            p = std::max(p, std::fabs(y));
        }
        if (warm <= 0) meterReduction = std::max(meterReduction, applied + overshoot);
        meterPeak = std::max(meterPeak, p);
    }
    if (truePeak) {
        // Only warm-up samples, which nothing clamps, can be out of the detector's range (the warm-up counts
        // down, so the segment has some when its first sample is one).
        if (control.warm[0] > 0)
            for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c)
                bound(outLines[c].data() + kTaps - 1, count);
        // The output's inter-sample peaks: the same estimate over the output windows of the segment.
        if (interSampleMetering) {
            alignas(32) std::array<float, kPadded> outputPeak;
            blockPeaks<Channels>({outLines[0].data(), outLines[1].data()}, frames, outputCarried, outputPeak.data());
            // The estimates are magnitudes (never -0 or NaN), so their largest is the same in any order.
            Float4 largest{};
            std::size_t i = 0;
            for (; i + 4 <= count; i += 4) largest = maximum(largest, load(outputPeak.data() + i));
            for (; i < count; ++i) meterPeak = std::max(meterPeak, outputPeak[i]);
            for (std::size_t lane = 0; lane < 4; ++lane) meterPeak = std::max(meterPeak, largest[lane]);
        }
        for (std::size_t c = 0; c < static_cast<std::size_t>(Channels); ++c)
            refill(outputHistory[c], outLines[c].data() + frames - 1);
    }
    return frames;
}

void Limiter::lookaheadMaximum(const float* need, const float* aheadNeed, int frames, float* maximum) {
    // The need the lookahead path sees for each sample of the segment (the true-peak need delayed, or that
    // of the sample ahead), kept in a ring, then its largest value over the window ending at each sample.
    // The needs are never negative, so the zeros of a cleared ring stand for samples not yet seen.
    const auto window = static_cast<std::uint32_t>(windowLength_);
    const auto count = static_cast<std::size_t>(frames);
    const std::size_t older = window - 1;
    // The window's older values, then the segment's: span[i .. i + window - 1] is sample i's window.
    alignas(64) std::array<float, kRingSize + kPadded> span;
    fromRing(lookaheadNeeds, lookaheadCounter - static_cast<std::uint32_t>(older), older, span.data());
    float* fresh = span.data() + older;
    if (activeTruePeak_) {
        toRing(truePeakNeeds, truePeakNeedCounter, need, count);
        fromRing(truePeakNeeds, truePeakNeedCounter - static_cast<std::uint32_t>(truePeakDelay_), count, fresh);
        truePeakNeedCounter += static_cast<std::uint32_t>(frames);
    } else {
        copyFloats(fresh, aheadNeed, count);
    }
    toRing(lookaheadNeeds, lookaheadCounter, fresh, count);
    lookaheadCounter += static_cast<std::uint32_t>(frames);

    // Maxima over growing powers of two in place (span[j] becomes the largest of span[j .. j + width - 1]),
    // then each window as two overlapping ones.
    const std::size_t total = older + count;
    std::size_t width = 1;
    for (; 2 * width <= window; width *= 2)
        for (std::size_t j = 0; j + 2 * width <= total; ++j) span[j] = std::max(span[j], span[j + width]);
    for (std::size_t i = 0; i < count; ++i) maximum[i] = std::max(span[i], span[i + window - width]);
}

void Limiter::detect(const float* need, const float* aheadNeed, int frames, float* reduction) {
    const int length = activeLength_;
    alignas(32) std::array<float, kPadded> lookahead;
    if (length > 0) lookaheadMaximum(need, aheadNeed, frames, lookahead.data());

    // The stages' state is worked on in locals and stored back at the end: the rings written in the loop
    // could otherwise alias it, so that every value would go through memory on every sample.
    const float slowOffset = static_cast<float>(tuning.slowOffsetDb);
    const float releaseShape = static_cast<float>(tuning.releaseShapeDb);
    const auto span = static_cast<std::uint32_t>(averageLength_);
    const auto spanDivisor = static_cast<double>(averageLength_);
    float heldNeed = heldReduction, pole = slowPole, slowStage = slowReduction, windowed = windowReduction,
          fastStage = fastReduction;
    int hold = holdCounter, windowHold = windowHoldCounter, fastHold = fastHoldCounter;
    std::uint32_t averageAt = averagedCounter;
    double sum = runningSum;
    int nonZero = nonZeroCount;

    for (int i = 0; i < frames; ++i) {
        const float newNeed = need[i];
        // Slow stage: hold, then two attack poles toward the held need less an offset, program-dependent release.
        if (newNeed >= heldNeed) {
            heldNeed = newNeed;
            hold = holdLength_;
        } else if (hold > 0) {
            --hold;
        } else {
            heldNeed = newNeed;
        }
        const float slowTarget = std::max(heldNeed - slowOffset, 0.0f);
        if (slowTarget > slowStage) {
            pole += (slowTarget - pole) * slowAttackCoefficient;
            if (pole >= slowStage) slowStage += (pole - slowStage) * slowAttackCoefficient;
        } else if (slowStage > 0.0f) {
            slowStage -= releaseStep * slowStage / (releaseShape + slowStage);
            if (slowStage < std::max(kStageFloorDb, slowTarget)) slowStage = slowTarget;
            pole = std::min(pole, slowStage);
        }

        float applied = 0.0f;
        if (length > 0) {
            const float front = lookahead[static_cast<std::size_t>(i)];

            // Window stage: instant attack, short release.
            holdRelease(front, windowed, windowHold, windowHoldLength, windowReleaseCoefficient);

            // Moving average; the sum is exactly 0 whenever the window holds only zeros (no drift).
            const float old = averagedReductions[at(averageAt - span)];
            sum += static_cast<double>(windowed) - static_cast<double>(old);
            nonZero += static_cast<int>(windowed != 0.0f) - static_cast<int>(old != 0.0f);
            averagedReductions[at(averageAt)] = windowed;
            ++averageAt;
            if (nonZero == 0) sum = 0.0;
            const float average = std::max(static_cast<float>(sum / spanDivisor), 0.0f);
            applied = std::max(average, slowStage);
        } else {
            // Without lookahead: fast hold and release on the newest need.
            holdRelease(newNeed, fastStage, fastHold, fastHoldLength_, fastReleaseCoefficient);
            applied = std::max(fastStage, slowStage);
        }
        reduction[i] = applied;
    }

    heldReduction = heldNeed;
    slowPole = pole;
    slowReduction = slowStage;
    windowReduction = windowed;
    fastReduction = fastStage;
    holdCounter = hold;
    windowHoldCounter = windowHold;
    fastHoldCounter = fastHold;
    averagedCounter = averageAt;
    runningSum = sum;
    nonZeroCount = nonZero;
}

template void Limiter::run<true, double>(const double* const*, double* const*, int, int, double* const*);
template void Limiter::run<false, double>(const double* const*, double* const*, int, int, double* const*);

}  // namespace fernhollow::dsp
