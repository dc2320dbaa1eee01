#include "dsp/Limiter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace fernhollow::dsp {

namespace {

constexpr int kMask = Limiter::kRingSize - 1;
constexpr float kCeilingDefault = -0.3f;
constexpr float kReferenceUnderCeiling = 0.99994242f;  // 0.0005 dB
constexpr double kGlideSnapDb = 0.001;
constexpr float kStageFloorDb = 1e-5f;
constexpr float kLn10Over20 = 0.11512925464970228f;

// Band limit of the signal model the interpolator is designed for, rad per sample.
constexpr double kModelBand = 2.748893571891069;   // 0.875 pi
constexpr double kModelPower = 2.748893574639963;  // R(0), a touch above the band for a well-posed system

std::size_t at(std::uint32_t counter) { return counter & static_cast<std::uint32_t>(kMask); }
std::size_t at(int position) { return static_cast<std::size_t>(position & kMask); }

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Float4 select4(Mask4 mask, Float4 yes, Float4 no) {
    return std::bit_cast<Float4>((std::bit_cast<Mask4>(yes) & mask) | (std::bit_cast<Mask4>(no) & ~mask));
}

[[gnu::always_inline]] inline Float4 max4(Float4 a, Float4 b) { return select4(a < b, b, a); }

[[gnu::always_inline]] inline Float4 abs4(Float4 v) {
    return std::bit_cast<Float4>(std::bit_cast<Mask4>(v) & std::numeric_limits<std::int32_t>::max());
}

// Sum of a[n] * s[n] over 32 taps, in eight partial sums of a fixed order, so that results are reproducible.
[[gnu::always_inline]] inline float dot32(const float* a, const Float4* s) {
    const Float4 p0 = load4(a) * s[0];
    const Float4 p1 = load4(a + 4) * s[1];
    const Float4 p2 = load4(a + 8) * s[2];
    const Float4 p3 = load4(a + 12) * s[3];
    const Float4 p4 = load4(a + 16) * s[4];
    const Float4 p5 = load4(a + 20) * s[5];
    const Float4 p6 = load4(a + 24) * s[6];
    const Float4 p7 = load4(a + 28) * s[7];
    const Float4 sum = ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7));
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Largest of |candidate| and, at a local extremum with a curved neighbourhood, |vertex| of the parabola
// through the candidate and its neighbours y0 (before) and y2 (after); four candidates at once.
[[gnu::always_inline]] inline float peakWithVertices(Float4 y0, Float4 candidate, Float4 y2) {
    const Float4 zero{};
    const Mask4 maximum = (candidate > zero) & (candidate >= y0) & (candidate >= y2);
    const Mask4 minimum = (candidate < zero) & (candidate <= y0) & (candidate <= y2);
    const Float4 d = y0 - 2.0f * candidate + y2;
    const Mask4 curved = (maximum | minimum) & (d != zero);
    const Float4 slope = y0 - y2;
    const Float4 vertex = abs4(candidate - slope * slope / (8.0f * select4(curved, d, Float4{} + 1.0f)));
    const Float4 peak = max4(abs4(candidate), select4(curved, vertex, zero));
    return std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
}

}  // namespace

Limiter::Limiter() { prepare(48000.0); }

void Limiter::prepare(double rate) {
    rate = (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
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
    if (wantedLength() != activeLength_ || settings.truePeak != activeTruePeak_) reconfigurePending_ = true;
}

int Limiter::wantedLength() const { return (settings.lookahead || settings.truePeak) ? lookaheadSamples : 0; }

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
    dequeValues.fill(0.0f);
    dequeStamps.fill(0);
    dequeHead = 0;
    dequeTail = 0;
    sampleCounter = 0;
    averageRing.fill(0.0f);
    averageCounter = 0;
    needRing.fill(0.0f);
    needCounter = 0;
    held = 0.0f;
    slowPole = 0.0f;
    slow = 0.0f;
    windowStage = 0.0f;
    fast = 0.0f;
}

void Limiter::setLengths() {
    const int length = activeLength_;
    const int a = averageSamples_;
    truePeakDelay_ = 0;
    if (length == 0) {
        windowLength_ = 1;
        averageLength_ = 1;
    } else if (activeTruePeak_) {
        // The true-peak need is about 16 samples old; delay it so that it lands A + 16 ahead of the output.
        truePeakDelay_ = std::max(length - a - 32, 0);
        averageLength_ = length - truePeakDelay_ - 31;
        windowLength_ = length - truePeakDelay_ + 1;
    } else {
        windowLength_ = a + 1;
        averageLength_ = a + 1;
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
    smoothedThreshold = settings.threshold;
    smoothedCeiling_ = settings.ceiling;
    updateGains();
    activeLength_ = wantedLength();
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
    activeLength_ = wantedLength();
    activeTruePeak_ = settings.truePeak;
    clearDetector();
    fadeDelay = activeLength_;
}

void Limiter::startCountersAt(std::uint32_t value) {
    dequeHead = value;
    dequeTail = value;
    sampleCounter = value;
    averageCounter = value;
    needCounter = value;
}

inline float Limiter::needDb(float peak) const {
    const float driven = peak * drive;
    return driven > reference ? 20.0f * std::log10(driven / reference) : 0.0f;
}

void Limiter::designInterpolator() {
    constexpr int n = kTaps;
    const auto autocorrelation = [](double k) { return k == 0.0 ? kModelPower : std::sin(kModelBand * k) / k; };
    for (int r = 0; r < kPhases; ++r) {
        const double f = (r + 1) / 4.0;
        // Normal equations of the best linear estimate of the point 16 - f from 32 samples.
        std::array<std::array<double, n>, n> a{};
        std::array<double, n> rhs{};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a[i][j] = autocorrelation(static_cast<double>(i - j));
            rhs[i] = autocorrelation(i + f - 16.0);
        }
        // Gaussian elimination with partial pivoting.
        for (int col = 0; col < n; ++col) {
            int pivot = col;
            for (int row = col + 1; row < n; ++row)
                if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
            std::swap(a[col], a[pivot]);
            std::swap(rhs[col], rhs[pivot]);
            for (int row = col + 1; row < n; ++row) {
                const double factor = a[row][col] / a[col][col];
                for (int k = col; k < n; ++k) a[row][k] -= factor * a[col][k];
                rhs[row] -= factor * rhs[col];
            }
        }
        std::array<double, n> h{};
        for (int i = n - 1; i >= 0; --i) {
            double acc = rhs[i];
            for (int j = i + 1; j < n; ++j) acc -= a[i][j] * h[j];
            h[i] = acc / a[i][i];
        }
        double sum = 0.0;
        for (double v : h) sum += v;
        // Unit gain at DC; reversed so that the row applies to a window ordered oldest first.
        for (int k = 0; k < n; ++k)
            interpolator_[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] =
                static_cast<float>(h[static_cast<std::size_t>(n - 1 - k)] / sum);
    }
}

float Limiter::waveformPeak(const std::array<Recent, 2>& recent, int channels, std::array<float, 2>& carried) const {
    float result = 0.0f;
    const int count = std::min(channels, 2);
    for (int c = 0; c < count; ++c) {
        const auto ch = static_cast<std::size_t>(c);
        const float* window = recent[ch].window();
        std::array<Float4, kTaps / 4> s;
        for (std::size_t k = 0; k < s.size(); ++k) s[k] = load4(window + 4 * k);
        // Points in time order: a (3/4 after s[14], from the previous call), b = s[15], W, Z, V, U = s[16].
        const float a = carried[ch];
        const float b = window[15];
        const float u = window[16];
        const float w = dot32(interpolator_[0].data(), s.data());
        const float z = dot32(interpolator_[1].data(), s.data());
        const float v = dot32(interpolator_[2].data(), s.data());
        carried[ch] = v;
        result = std::max(result, peakWithVertices(Float4{a, b, w, z}, Float4{b, w, z, v}, Float4{w, z, v, u}));
    }
    return result;
}

template <bool Engaged, typename Sample>
void Limiter::run(const Sample* const* in, Sample* const* out, int channels, int frames,
                  std::type_identity_t<Sample>* const* dryOut) {
    if (frames < 1) return;
    const int used = channels >= 2 ? 2 : 1;

    // Glossary (per sample i):
    //   m     largest |input| of the newest sample (linear), or its true-peak estimate
    //   g     reduction the newest sample needs to stay under the reference (dB)
    //   h, F  need seen by the lookahead path and its sliding maximum (dB)
    //   e     reduction applied to the delayed sample at the output (dB)
    //   warm  warm-up samples left before this one: unity gain, nothing clamped
    for (int i = 0; i < frames; ++i) {
        // 1. Threshold and ceiling glide toward their settings (20 ms).
        const double thresholdTarget = settings.threshold;
        const double ceilingTarget = settings.ceiling;
        if (smoothedThreshold != thresholdTarget || smoothedCeiling_ != ceilingTarget) {
            smoothedThreshold += (thresholdTarget - smoothedThreshold) * smoothing;
            smoothedCeiling_ += (ceilingTarget - smoothedCeiling_) * smoothing;
            if (std::fabs(thresholdTarget - smoothedThreshold) <= kGlideSnapDb) smoothedThreshold = thresholdTarget;
            if (std::fabs(ceilingTarget - smoothedCeiling_) <= kGlideSnapDb) smoothedCeiling_ = ceilingTarget;
            updateGains();
        }

        // 2. Activation fade: out for a reconfiguration, held silent for the fade delay, then in.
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

        // 3. Input into the delay line and the histories; non-finite samples become silence.
        delayPosition = (delayPosition + 1) & kMask;
        float m = 0.0f;
        for (int c = 0; c < used; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            float x = static_cast<float>(in[c][i]);
            if (!std::isfinite(x)) x = 0.0f;
            delay[ch][at(delayPosition)] = x;
            inputHistory[ch].push(x);
            m = std::max(m, std::fabs(x));
        }

        // 4. Warm-up.
        const int warm = warmup;
        if (warmup > 0) --warmup;

        const int length = activeLength_;
        const std::size_t outAt = at(delayPosition - length);

        if constexpr (!Engaged) {
            for (int c = 0; c < used; ++c) {
                const float y = delay[static_cast<std::size_t>(c)][outAt] * fade_;
                out[c][i] = static_cast<Sample>(y);
                if (dryOut != nullptr) dryOut[c][i] = static_cast<Sample>(y);
                meterPeak = std::max(meterPeak, std::fabs(y));
            }
            continue;
        }

        // 5. Need of the newest sample.
        if (length > 0 && activeTruePeak_) m = waveformPeak(inputHistory, used, inputCarried);
        const float g = needDb(m);

        // 6. Slow stage: hold, then two attack poles toward the held need less an offset, program-dependent release.
        if (g >= held) {
            held = g;
            holdCounter = holdLength_;
        } else if (holdCounter > 0) {
            --holdCounter;
        } else {
            held = g;
        }
        const float slowTarget = std::max(held - static_cast<float>(tuning.slowOffsetDb), 0.0f);
        if (slowTarget > slow) {
            slowPole += (slowTarget - slowPole) * slowAttackCoefficient;
            if (slowPole >= slow) slow += (slowPole - slow) * slowAttackCoefficient;
        } else if (slow > 0.0f) {
            slow -= releaseStep * slow / (static_cast<float>(tuning.releaseShapeDb) + slow);
            if (slow < std::max(kStageFloorDb, slowTarget)) slow = slowTarget;
            slowPole = std::min(slowPole, slow);
        }

        float e = 0.0f;
        if (length > 0) {
            // 7.1 Need seen by the lookahead path.
            float h = 0.0f;
            if (activeTruePeak_) {
                needRing[at(needCounter)] = g;
                h = needRing[at(needCounter - static_cast<std::uint32_t>(truePeakDelay_))];
                ++needCounter;
            } else {
                const std::size_t ahead = at(delayPosition + averageSamples_ - length);
                float aheadPeak = 0.0f;
                for (int c = 0; c < used; ++c) aheadPeak = std::max(aheadPeak, std::fabs(delay[static_cast<std::size_t>(c)][ahead]));
                h = needDb(aheadPeak);
            }

            // 7.2 Sliding maximum over the window (monotonic deque; ages by unsigned difference).
            while (dequeTail != dequeHead && dequeValues[at(dequeTail - 1u)] <= h) --dequeTail;
            dequeValues[at(dequeTail)] = h;
            dequeStamps[at(dequeTail)] = sampleCounter;
            ++dequeTail;
            const auto window = static_cast<std::uint32_t>(windowLength_);
            while (sampleCounter - dequeStamps[at(dequeHead)] >= window) ++dequeHead;
            const float front = dequeValues[at(dequeHead)];
            ++sampleCounter;

            // 7.3 Window stage: instant attack, short release.
            if (front >= windowStage) {
                windowStage = front;
                windowHoldCounter = windowHoldLength;
            } else if (windowHoldCounter > 0) {
                --windowHoldCounter;
            } else {
                windowStage = front + (windowStage - front) * windowReleaseCoefficient;
                if (windowStage < kStageFloorDb) windowStage = 0.0f;
            }

            // 7.4 Moving average; the sum is exactly 0 whenever the window holds only zeros (no drift).
            const auto span = static_cast<std::uint32_t>(averageLength_);
            const float old = averageRing[at(averageCounter - span)];
            runningSum += static_cast<double>(windowStage) - static_cast<double>(old);
            nonZeroCount += static_cast<int>(windowStage != 0.0f) - static_cast<int>(old != 0.0f);
            averageRing[at(averageCounter)] = windowStage;
            ++averageCounter;
            if (nonZeroCount == 0) runningSum = 0.0;
            const float average = std::max(static_cast<float>(runningSum / averageLength_), 0.0f);
            e = std::max(average, slow);
        } else {
            // 8. Without lookahead: fast hold and release on the newest need.
            if (g >= fast) {
                fast = g;
                fastHoldCounter = fastHoldLength_;
            } else if (fastHoldCounter > 0) {
                --fastHoldCounter;
            } else {
                fast = g + (fast - g) * fastReleaseCoefficient;
                if (fast < kStageFloorDb) fast = 0.0f;
            }
            e = std::max(fast, slow);
        }

        // 9. Gain.
        const float gain = warm > 0 ? 1.0f : std::exp(-e * kLn10Over20) * drive;

        // 10. Output, clamped to the ceiling once warm.
        float overshoot = 0.0f;
        float p = 0.0f;
        for (int c = 0; c < used; ++c) {
            const auto ch = static_cast<std::size_t>(c);
            const float d = delay[ch][outAt];
            if (dryOut != nullptr) dryOut[c][i] = static_cast<Sample>(fade_ * d);
            float y = d * gain * fade_;
            if (warm <= 0 && std::fabs(y) > ceilingGain) {
                if (length == 0) overshoot = std::max(overshoot, std::max(20.0f * std::log10(std::fabs(y) / ceilingGain), 0.0f));
                y = std::copysign(ceilingGain, y);
            }
            out[c][i] = static_cast<Sample>(y);
            if (activeTruePeak_) outputHistory[ch].push(y);
            p = std::max(p, std::fabs(y));
        }

        // 11. Meters.
        if (warm <= 0) meterReduction = std::max(meterReduction, e + overshoot);
        if (activeTruePeak_ && interSampleMetering) p = std::max(p, waveformPeak(outputHistory, used, outputCarried));
        meterPeak = std::max(meterPeak, p);
    }
}

template void Limiter::run<true, double>(const double* const*, double* const*, int, int, double* const*);
template void Limiter::run<false, double>(const double* const*, double* const*, int, int, double* const*);

}  // namespace fernhollow::dsp
