/*
 * A scalar model of the limiter that keeps one step() call per sample frame and all its state in
 * members, so a test can compare it against the engine. The constructor derives every time
 * constant from the sample rate and copies the interpolator rows from a default engine. step()
 * runs a fixed chain: glide the levels, fade, write the input to the delay ring, compute the need
 * in dB, run the slow stage, then either the lookahead window-and-average path or the fast stage,
 * and finally apply gain, clamp and meters. The per-channel carried values make each estimate
 * depend on the previous call, so frames must be fed in order.
 */
#pragma once
// The engaged Limiter written out sample by sample in plain scalar code, one step after the other, with the
// library's logarithm and power: the vectorised engine must give the same samples within rounding.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "dsp/Limiter.h"

namespace ovtest {

using Rows = std::array<std::array<float, fernhollow::dsp::Limiter::kTaps>, fernhollow::dsp::Limiter::kPhases>;

/// The peak estimate of one 32-sample window (oldest first), term by term: the three interpolated points, then
/// the candidates b, W, Z and V with their parabola vertices; `carried` is the previous window's last point.
inline float plainEstimate(const Rows& rows, const float* s, float& carried) {
    // Each of the three points is the dot product of one interpolator row with all kTaps samples.
    float point[3];
    for (std::size_t r = 0; r < 3; ++r) {
        float total = 0.0f;
        for (std::size_t n = 0; n < fernhollow::dsp::Limiter::kTaps; ++n) total += rows[r][n] * s[n];
        point[r] = total;
    }
    // The sequence is in time order, with the interpolated points placed between s[15] and s[16].
    const float seq[6] = {carried, s[15], point[0], point[1], point[2], s[16]};
    // The carried point is updated here, so each call must receive the next window of the same
    // channel.
    carried = point[2];
    float result = 0.0f;
    // k runs over the four interior points of seq, so each one is tested with both neighbours.
    for (int k = 1; k <= 4; ++k) {
        const float y0 = seq[k - 1], c = seq[k], y2 = seq[k + 1];
        result = std::max(result, std::fabs(c));
        const bool extremum = (c > 0.0f && c >= y0 && c >= y2) || (c < 0.0f && c <= y0 && c <= y2);
        // d is the second difference, and c - (y0-y2)²/(8d) is the vertex of the parabola through
        // the three points. For example, 0.5, 1, 0 gives d=-1.5 and a vertex of about 1.0208. The
        // d != 0 test skips the collinear case, which has no vertex.
        const float d = y0 - 2.0f * c + y2;
        if (extremum && d != 0.0f) result = std::max(result, std::fabs(c - (y0 - y2) * (y0 - y2) / (8.0f * d)));
    }
    return result;
}

class PlainLimiter {
public:
    using Limiter = fernhollow::dsp::Limiter;

    /// Prepared as the engine is after setSettings(s) and prepare(rate); the interpolator rows are the engine's.
    PlainLimiter(double rate, const Limiter::Settings& s) : settings(s) {
        // This engine is built only to read its interpolator rows.
        const Limiter engine;
        rows = engine.interpolator();
        // The lookahead is 1.5 ms, limited to 40..960 samples; at 48000 Hz it is 72.
        lookahead = static_cast<int>(std::lround(std::clamp(0.0015 * rate, 40.0, 960.0)));
        // This is a one-pole coefficient with a 20 ms time constant, used by the level glide.
        smoothing = 1.0 - std::exp(-1.0 / (0.02 * rate));
        fadeStep = static_cast<float>(1.0 / (0.0025 * rate));
        holdLength = static_cast<int>(std::lround(0.003 * rate));
        slowAttack = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.007)));
        releaseStep = static_cast<float>(16.0 / rate);
        fastHoldLength = static_cast<int>(std::lround(0.002 * rate));
        fastRelease = static_cast<float>(std::exp(-1.0 / (0.01 * rate)));
        windowRelease = static_cast<float>(std::exp(-1.0 / (0.0003 * rate)));
        // a is 0.25 ms, kept between 1 and the lookahead; at 48000 Hz it is 12.
        a = std::min(std::max(static_cast<int>(std::lround(0.00025 * rate)), 1), lookahead);
        // The smoothed levels start at their targets, so the first step does not glide.
        smoothedThreshold = static_cast<double>(settings.threshold);
        smoothedCeiling = static_cast<double>(settings.ceiling);
        gains();
        // length and truePeak must be set before clear(), which derives the window sizes from
        // both.
        length = wanted();
        truePeak = settings.truePeak;
        clear();
        // For the first `length` frames the output uses unity gain while the delay fills.
        warmup = length;
    }

    /// Threshold and ceiling only (the fixtures keep the switches).
    void setLevels(float threshold, float ceiling) {
        settings.threshold = threshold;
        settings.ceiling = ceiling;
    }

    /// One stereo (or mono) sample through the engaged limiter; returns the output pair.
    std::array<float, 2> step(double left, double right, int channels) {
        // 1. Glide.
        const auto threshold = static_cast<double>(settings.threshold);
        const auto ceiling = static_cast<double>(settings.ceiling);
        // Once a level comes within 0.001 it snaps to its target, so the glide ends and gains()
        // stops being recomputed.
        if (smoothedThreshold != threshold || smoothedCeiling != ceiling) {
            smoothedThreshold += (threshold - smoothedThreshold) * smoothing;
            smoothedCeiling += (ceiling - smoothedCeiling) * smoothing;
            if (std::fabs(threshold - smoothedThreshold) <= 0.001) smoothedThreshold = threshold;
            if (std::fabs(ceiling - smoothedCeiling) <= 0.001) smoothedCeiling = ceiling;
            gains();
        }
        // 2. Fade (no reconfiguration in the fixtures).
        if (fadeDelay > 0)
            --fadeDelay;
        else
            fade = std::min(fade + fadeStep, 1.0f);
        // 3. Input.
        position = (position + 1) % Limiter::kRingSize;
        const double inputs[2] = {left, right};
        float m = 0.0f;
        for (int c = 0; c < channels; ++c) {
            float x = static_cast<float>(inputs[c]);
            // A non-finite input is stored as zero, so it never reaches the rings or the
            // histories.
            if (!std::isfinite(x)) x = 0.0f;
            delay[c][position] = x;
            push(history[c], x);
            m = std::max(m, std::fabs(x));
        }
        // 4. Warm-up.
        const int warm = warmup;
        if (warmup > 0) --warmup;
        // 5. Need.
        if (length > 0 && truePeak) {
            m = 0.0f;
            for (int c = 0; c < channels; ++c) m = std::max(m, estimate(history[c], inputCarried[c]));
        }
        const float g = need(m);
        // 6. Slow stage.
        if (g >= held) {
            held = g;
            holdCounter = holdLength;
        } else if (holdCounter > 0) {
            --holdCounter;
        } else {
            held = g;
        }
        const float target = std::max(held - 2.0f, 0.0f);
        // The attack uses two cascaded one-pole filters, pole then slow. The release step shrinks
        // as slow falls; with releaseStep 1/3000 and slow=2, it drops about 0.00017 dB per frame.
        if (target > slow) {
            pole += (target - pole) * slowAttack;
            if (pole >= slow) slow += (pole - slow) * slowAttack;
        } else if (slow > 0.0f) {
            slow -= releaseStep * slow / (2.0f + slow);
            if (slow < std::max(1e-5f, target)) slow = target;
            pole = std::min(pole, slow);
        }
        float e = 0.0f;
        if (length > 0) {
            // 7. Lookahead path.
            float h = 0.0f;
            if (truePeak) {
                // needRing delays g by truePeakDelay frames; when that delay is 0, the read
                // returns the value just written.
                needRing[needCounter % Limiter::kRingSize] = g;
                h = needRing[(needCounter + Limiter::kRingSize - truePeakDelay) % Limiter::kRingSize];
                ++needCounter;
            } else {
                // This index is `a` frames newer than the one at outAt, so the path sees `a`
                // frames ahead of the output.
                const int ahead = (position + a - length + Limiter::kRingSize) % Limiter::kRingSize;
                float largest = 0.0f;
                for (int c = 0; c < channels; ++c) largest = std::max(largest, std::fabs(delay[c][ahead]));
                h = need(largest);
            }
            // Sliding maximum over the window, by brute force over the last windowLength values of h.
            hs[counter % Limiter::kRingSize] = h;
            ++counter;
            float front = h;
            // The k < counter test limits the scan to values that have already been written.
            for (int k = 1; k < windowLength && k < counter; ++k)
                front = std::max(front, hs[(counter - 1 - k) % Limiter::kRingSize]);
            // Rises are taken at once; falls decay toward the front with a 0.3 ms coefficient.
            if (front >= windowStage) {
                windowStage = front;
            } else {
                windowStage = front + (windowStage - front) * windowRelease;
                if (windowStage < 1e-5f) windowStage = 0.0f;
            }
            // The running sum covers the last averageLength window values, and the ring starts at
            // zero. nonZero counts the nonzero values among them; when it reaches zero, sum is
            // reset so rounding left in the double cannot keep e above zero.
            const float old = averageRing[(averageCounter + Limiter::kRingSize - averageLength) % Limiter::kRingSize];
            sum += static_cast<double>(windowStage) - static_cast<double>(old);
            nonZero += static_cast<int>(windowStage != 0.0f) - static_cast<int>(old != 0.0f);
            averageRing[averageCounter % Limiter::kRingSize] = windowStage;
            ++averageCounter;
            if (nonZero == 0) sum = 0.0;
            e = std::max(std::max(static_cast<float>(sum / averageLength), 0.0f), slow);
        } else {
            // 8. Fast stage.
            if (g >= fast) {
                fast = g;
                fastHold = fastHoldLength;
            } else if (fastHold > 0) {
                --fastHold;
            } else {
                fast = g + (fast - g) * fastRelease;
                if (fast < 1e-5f) fast = 0.0f;
            }
            e = std::max(fast, slow);
        }
        // 9. Gain.
        const float gain = warm > 0 ? 1.0f : std::pow(10.0f, -e / 20.0f) * drive;
        // 10. Output.
        const int outAt = (position - length + Limiter::kRingSize) % Limiter::kRingSize;
        std::array<float, 2> out{};
        float overshoot = 0.0f;
        float p = 0.0f;
        for (int c = 0; c < channels; ++c) {
            float y = delay[c][outAt] * gain * fade;
            // An overshoot in dB is added to the reduction meter only on the path without
            // lookahead; y=1.2 against a ceiling of 1 gives about 1.58 dB.
            if (warm <= 0 && std::fabs(y) > ceilingGain) {
                if (length == 0)
                    overshoot = std::max(overshoot, std::max(20.0f * std::log10(std::fabs(y) / ceilingGain), 0.0f));
                y = std::copysign(ceilingGain, y);
                if (y < 0.0f) ++clampedNegative;
            }
            out[c] = y;
            if (truePeak) push(outputHistory[c], y);
            p = std::max(p, std::fabs(y));
        }
        // 11. Meters.
        if (warm <= 0) meterReduction = std::max(meterReduction, e + overshoot);
        if (truePeak && interSampleMetering) {
            for (int c = 0; c < channels; ++c) p = std::max(p, estimate(outputHistory[c], outputCarried[c]));
        }
        meterPeak = std::max(meterPeak, p);
        return out;
    }

    /// Input of `channels` delayed as the output sample just made takes it.
    float delayed(int channel) const {
        return delay[channel][(position - length + Limiter::kRingSize) % Limiter::kRingSize];
    }

    // If length is changed after construction, the window sizes that clear() set are not
    // recomputed.
    int length = 0;
    bool interSampleMetering = false;
    float meterReduction = 0.0f;
    float meterPeak = 0.0f;
    long clampedNegative = 0;  ///< negative output samples the final clamp touched

private:
    struct History {
        std::array<float, Limiter::kTaps> values{};  // oldest first
    };

    // This shifts the array left by one, so values[0] stays the oldest sample.
    static void push(History& h, float x) {
        std::copy(h.values.begin() + 1, h.values.end(), h.values.begin());
        h.values.back() = x;
    }

    int wanted() const { return (settings.lookahead || settings.truePeak) ? lookahead : 0; }

    void gains() {
        // drive = 10^((ceiling-threshold)/20); for threshold -6 and ceiling -0.1 it is about 1.97.
        // reference sits just below ceilingGain.
        drive = std::pow(10.0f, static_cast<float>(smoothedCeiling - smoothedThreshold) * 0.05f);
        ceilingGain = std::pow(10.0f, static_cast<float>(smoothedCeiling) * 0.05f);
        reference = ceilingGain * 0.99994242f;
    }

    // This returns the dB by which the driven level exceeds reference; m=1, drive=2 and
    // reference=1 give about 6.02.
    float need(float m) const { return m * drive > reference ? 20.0f * std::log10(m * drive / reference) : 0.0f; }

    // At 48000 Hz in true-peak mode, length 72 and a 12 give truePeakDelay 28, averageLength 13
    // and windowLength 45; without true peak both lengths are 13.
    void clear() {
        truePeakDelay = 0;
        if (length == 0) {
            windowLength = averageLength = 1;
        } else if (truePeak) {
            truePeakDelay = std::max(length - a - 32, 0);
            averageLength = length - truePeakDelay - 31;
            windowLength = length - truePeakDelay + 1;
        } else {
            windowLength = averageLength = a + 1;
        }
    }

    float estimate(const History& h, float& carried) const { return plainEstimate(rows, h.values.data(), carried); }

    Limiter::Settings settings;
    Rows rows{};
    // These defaults are overwritten in the constructor.
    int lookahead = 72, a = 12, holdLength = 0, fastHoldLength = 0;
    double smoothing = 0.0, smoothedThreshold = 0.0, smoothedCeiling = 0.0;
    float fadeStep = 0.0f, slowAttack = 0.0f, releaseStep = 0.0f, fastRelease = 0.0f, windowRelease = 0.0f;
    float drive = 1.0f, ceilingGain = 1.0f, reference = 1.0f;
    bool truePeak = false;
    float fade = 1.0f;
    int fadeDelay = 0, warmup = 0;
    int windowLength = 1, averageLength = 1, truePeakDelay = 0;
    std::array<std::array<float, Limiter::kRingSize>, 2> delay{};
    int position = 0;
    std::array<History, 2> history{}, outputHistory{};
    std::array<float, 2> inputCarried{}, outputCarried{};
    std::array<float, Limiter::kRingSize> hs{}, averageRing{}, needRing{};
    // The counters only grow, and each is used modulo kRingSize.
    int counter = 0, averageCounter = 0, needCounter = 0, nonZero = 0;
    double sum = 0.0;
    int holdCounter = 0, fastHold = 0;
    float held = 0.0f, pole = 0.0f, slow = 0.0f, windowStage = 0.0f, fast = 0.0f;
};

}  // namespace ovtest
