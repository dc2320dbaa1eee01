#include "dsp/Width.h"

#include "dsp/SampleRate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fernhollow::dsp {

namespace {

constexpr std::array<double, Width::kAllpasses> kAllpassDelaysAt48k{23.0, 53.0, 89.0, 131.0};
constexpr float kAllpassGain = 0.5f;
constexpr float kSnap = 1e-6f;

using Mode = Width::Mode;
using Decision = Width::Decision;

struct Sanitised {
    float width;
    Mode mode;
};

Sanitised sanitised(const Width::Settings& s) {
    const float width = std::isfinite(s.width) ? std::clamp(s.width, -1.0f, 1.0f) : 0.0f;
    const int mode = std::clamp(static_cast<int>(s.mode), static_cast<int>(Mode::kAuto), static_cast<int>(Mode::kMono));
    return {width, static_cast<Mode>(mode)};
}

// One step of the one-pole toward target. It snaps once within kSnap, and also when the step no longer
// moves the value: near the target a float one-pole with a small coefficient stalls short of it.
float glide(float value, float target, float coefficient) {
    const float next = value + (target - value) * coefficient;
    return (std::fabs(target - next) <= kSnap || next == value) ? target : next;
}

struct Targets {
    float gain;    // of the existing side signal
    float amount;  // of synthesised side
};

Targets targetsFor(float width, bool monoSource) {
    if (width <= 0.0f) return {1.0f + width, 0.0f};
    if (monoSource) return {1.0f, 0.75f * width};
    return {1.0f + width, 0.375f * width};
}

}  // namespace

void Width::prepare(double rate) {
    rate = usableRate(rate);
    sampleRate = rate;
    smoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * rate)));
    gate = 0.001f;
    window = std::lround(0.5 * rate);
    restartAfter = std::lround(2.0 * rate);

    // Second-order Butterworth high-pass keeps the synthesised side out of the bass.
    const double fc = std::min(120.0, 0.49 * rate);
    const double w = 2.0 * std::numbers::pi * fc / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double a0 = 1.0 + alpha;
    const double cosw = std::cos(w);
    b0 = (1.0 + cosw) / (2.0 * a0);
    b2 = b0;
    b1 = -(1.0 + cosw) / a0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;

    for (std::size_t i = 0; i < delays.size(); ++i)
        delays[i] = std::clamp<std::int64_t>(std::lround(kAllpassDelaysAt48k[i] * rate / 48000.0), 1, kRingSize - 1);

    reset();
}

bool Width::monoSource() const {
    const Mode mode = sanitised(settings).mode;
    return mode == Mode::kMono || (mode == Mode::kAuto && (monoInput || decision == Decision::kMono));
}

Width::Decision Width::workingMode() const {
    switch (sanitised(settings).mode) {
        case Mode::kStereo:
            return Decision::kStereo;
        case Mode::kMono:
            return Decision::kMono;
        case Mode::kAuto:
            break;
    }
    return monoInput ? Decision::kMono : decision;
}

void Width::clearSynthesis() {
    for (auto& ring : rings) ring.fill(0.0f);
    position = 0;
    s1 = 0.0;
    s2 = 0.0;
}

void Width::clearFilters() {
    clearSynthesis();
    widening = false;
}

void Width::clearDecision() {
    decision = Decision::kUndecided;
    lastDecision = Decision::kUndecided;
    counted = 0;
    silentRun = 0;
    sumMid = 0.0;
    sumSide = 0.0;
}

void Width::reset() {
    clearFilters();
    clearDecision();
    listening = false;
    const Targets start = targetsFor(sanitised(settings).width, monoSource());  // no decision now: mode and input
    sideGain = start.gain;
    amount = start.amount;
}

void Width::listen(float mid, float side) {
    const bool active = decision == Decision::kUndecided || listening;
    const bool silent = gate > std::fabs(mid) && gate > std::fabs(side);
    if (silent) {
        if (counted > 0 || decision != Decision::kUndecided) {
            ++silentRun;
            if (silentRun >= restartAfter) {
                // Long silence: listen again; the decision stays in force meanwhile.
                if (decision != Decision::kUndecided) lastDecision = decision;
                counted = 0;
                silentRun = 0;
                sumMid = 0.0;
                sumSide = 0.0;
                listening = true;
                return;
            }
        }
        if (!(counted > 0 && active)) return;
    } else {
        silentRun = 0;
        if (!active) return;
    }

    const auto m = static_cast<double>(mid);
    const auto s = static_cast<double>(side);
    sumMid += m * m;
    sumSide += s * s;
    if (++counted < window) return;

    const double ratioDb = 10.0 * std::log10(std::max(sumSide, 1e-30) / std::max(sumMid, 1e-30));
    if (ratioDb < -30.0)
        decision = Decision::kMono;
    else if (ratioDb > -20.0)
        decision = Decision::kStereo;
    else
        decision = lastDecision != Decision::kUndecided ? lastDecision : Decision::kStereo;
    listening = false;
    counted = 0;
}

double Width::built(double mid) { return synthesise(static_cast<float>(mid), position, s1, s2); }

inline double Width::synthesise(float x, std::int64_t& p, double& z1, double& z2) {
    // Four Schroeder all-passes (gain 0.5) decorrelate the mid, then the high-pass keeps it out of the bass.
    for (std::size_t i = 0; i < rings.size(); ++i) {
        auto& ring = rings[i];
        const float b = ring[static_cast<std::size_t>((p - delays[i]) & (kRingSize - 1))];
        const float v = x + kAllpassGain * b;
        ring[static_cast<std::size_t>(p)] = v;
        x = b - kAllpassGain * v;
    }
    p = (p + 1) & (kRingSize - 1);

    const auto in = static_cast<double>(x);
    const double y = b0 * in + z1;
    z1 = b1 * in - a1 * y + z2;
    z2 = b2 * in - a2 * y;
    return y;
}

template <typename Sample>
void Width::process(const Sample* const* in, Sample* const* out, int frames) {
    const Sanitised now = sanitised(settings);
    const bool listens = now.mode == Mode::kAuto && !monoInput;
    const bool alwaysMono = now.mode == Mode::kMono || (now.mode == Mode::kAuto && monoInput);
    const bool monoWhenDecided = now.mode == Mode::kAuto;
    // Which targets hold can change with each AUTO decision.
    const Targets stereo = targetsFor(now.width, false);
    const Targets mono = targetsFor(now.width, true);

    // The synthesis state lives in locals through the loop (the output stores could alias the members).
    float gain = sideGain;
    float synthAmount = amount;
    std::int64_t p = position;
    double z1 = s1;
    double z2 = s2;

    // L, R: input samples; mid, side: their mid/side pair; d: the change added to L and taken from R.
    for (int i = 0; i < frames; ++i) {
        // A non-finite sample counts as silence: it would stay in the filter and the decision sums for good.
        const auto clean = [](Sample x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; };
        const double left = clean(in[0][i]);
        const double right = clean(in[1][i]);
        const double mid = (left + right) * 0.5;
        const double side = (left - right) * 0.5;
        if (listens) {
            const auto m = static_cast<float>(mid);
            const auto sd = static_cast<float>(side);
            // Sound while a decision stands and nobody listens only ends a silent run; the rest is listen's.
            if (decision != Decision::kUndecided && !listening && !(gate > std::fabs(m) && gate > std::fabs(sd)))
                silentRun = 0;
            else
                listen(m, sd);
        }

        const Targets& target = (alwaysMono || (monoWhenDecided && decision == Decision::kMono)) ? mono : stereo;
        gain = glide(gain, target.gain, smoothing);
        synthAmount = glide(synthAmount, target.amount, smoothing);

        double d = side * static_cast<double>(gain - 1.0f);
        if (synthAmount > 0.0f) {
            if (!widening) {
                clearSynthesis();
                p = 0;
                z1 = 0.0;
                z2 = 0.0;
                widening = true;
            }
            d += synthesise(static_cast<float>(mid), p, z1, z2) * static_cast<double>(synthAmount);
        } else {
            widening = false;
        }
        out[0][i] = static_cast<Sample>(left + d);
        out[1][i] = static_cast<Sample>(right - d);
    }

    sideGain = gain;
    amount = synthAmount;
    position = p;
    s1 = z1;
    s2 = z2;
}

template void Width::process<double>(const double* const*, double* const*, int);

}  // namespace fernhollow::dsp
