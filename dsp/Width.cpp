#include "dsp/Width.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fernhollow::dsp {

namespace {

constexpr std::array<double, Width::kAllpasses> kAllpassDelaysAt48k{23.0, 53.0, 89.0, 131.0};
constexpr float kAllpassGain = 0.5f;
constexpr float kSnap = 1e-6f;

struct Sanitised {
    float width;
    int mode;
};

Sanitised sanitised(const Width::Settings& s) {
    const float width = std::isfinite(s.width) ? std::clamp(s.width, -1.0f, 1.0f) : 0.0f;
    return {width, std::clamp(s.mode, Width::kAuto, Width::kMono)};
}

// One step of the one-pole toward target. It snaps once within kSnap, and also when the step no longer
// moves the value: near the target a float one-pole with a small coefficient stalls short of it.
float glide(float value, float target, float coefficient) {
    const float next = value + (target - value) * coefficient;
    return (std::fabs(target - next) <= kSnap || next == value) ? target : next;
}

}  // namespace

void Width::prepare(double rate) {
    rate = (rate > 0.0 && std::isfinite(rate)) ? rate : 48000.0;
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
    const int mode = sanitised(settings).mode;
    return mode == kMono || (mode == kAuto && (monoInput || decision == kMono));
}

void Width::targets(float& gainTarget, float& amountTarget) const {
    const float width = sanitised(settings).width;
    if (width <= 0.0f) {
        gainTarget = 1.0f + width;
        amountTarget = 0.0f;
    } else if (monoSource()) {
        gainTarget = 1.0f;
        amountTarget = 0.75f * width;
    } else {
        gainTarget = 1.0f + width;
        amountTarget = 0.375f * width;
    }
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
    decision = 0;
    lastDecision = 0;
    counted = 0;
    silentRun = 0;
    sumMid = 0.0;
    sumSide = 0.0;
}

void Width::reset() {
    clearFilters();
    clearDecision();
    listening = false;
    targets(sideGain, amount);  // the decision is none now, so only mode and monoInput count
}

void Width::listen(float mid, float side) {
    const bool active = decision == 0 || listening;
    const bool silent = gate > std::fabs(mid) && gate > std::fabs(side);
    if (silent) {
        if (counted > 0 || decision != 0) {
            ++silentRun;
            if (silentRun >= restartAfter) {
                // Long silence: listen again; the decision stays in force meanwhile.
                if (decision != 0) lastDecision = decision;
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

    const double m = mid;
    const double s = side;
    sumMid += m * m;
    sumSide += s * s;
    if (++counted < window) return;

    const double ratioDb = 10.0 * std::log10(std::max(sumSide, 1e-30) / std::max(sumMid, 1e-30));
    if (ratioDb < -30.0)
        decision = kMono;
    else if (ratioDb > -20.0)
        decision = kStereo;
    else
        decision = lastDecision != 0 ? lastDecision : kStereo;
    listening = false;
    counted = 0;
}

double Width::built(double mid) {
    // Four Schroeder all-passes (gain 0.5) decorrelate the mid, then the high-pass.
    float x = static_cast<float>(mid);
    const std::int64_t p = position;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        auto& ring = rings[i];
        const float b = ring[static_cast<std::size_t>((p - delays[i]) & (kRingSize - 1))];
        const float v = x + kAllpassGain * b;
        ring[static_cast<std::size_t>(p)] = v;
        x = b - kAllpassGain * v;
    }
    position = (p + 1) & (kRingSize - 1);

    const double in = x;
    const double y = b0 * in + s1;
    s1 = b1 * in - a1 * y + s2;
    s2 = b2 * in - a2 * y;
    return y;
}

template <typename Sample>
void Width::process(const Sample* const* in, Sample* const* out, int frames) {
    const bool autoMode = sanitised(settings).mode == kAuto && !monoInput;
    // L, R: input samples; mid, side: their mid/side pair; d: the change added to L and taken from R.
    for (int i = 0; i < frames; ++i) {
        const double left = static_cast<double>(in[0][i]);
        const double right = static_cast<double>(in[1][i]);
        const double mid = (left + right) * 0.5;
        const double side = (left - right) * 0.5;
        if (autoMode) listen(static_cast<float>(mid), static_cast<float>(side));

        float gainTarget = 0.0f;
        float amountTarget = 0.0f;
        targets(gainTarget, amountTarget);
        sideGain = glide(sideGain, gainTarget, smoothing);
        amount = glide(amount, amountTarget, smoothing);

        double d = side * static_cast<double>(sideGain - 1.0f);
        if (amount > 0.0f) {
            if (!widening) {
                clearSynthesis();
                widening = true;
            }
            d += built(mid) * static_cast<double>(amount);
        } else {
            widening = false;
        }
        out[0][i] = static_cast<Sample>(left + d);
        out[1][i] = static_cast<Sample>(right - d);
    }
}

template void Width::process<double>(const double* const*, double* const*, int);

}  // namespace fernhollow::dsp
