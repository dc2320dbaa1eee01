#pragma once
// Signals and measurements shared by the Limiter and Width tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace ovtest {

/// Band-limited program with sudden level jumps: eight sines below 0.4 cycles per sample with random
/// phases, under an envelope that steps between quiet and very loud every few thousand samples.
inline std::vector<double> program(std::size_t frames, double rate, std::uint32_t seed, double peak) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Tone {
        double w, phase, amplitude;
    };
    std::vector<Tone> tones;
    for (int k = 0; k < 8; ++k) {
        // Log-spaced between 40 Hz and 0.4 of the rate, so that the high tones cause inter-sample peaks.
        const double hz = 40.0 * std::pow(0.4 * rate / 40.0, unit(random));
        tones.push_back(
            {2.0 * std::numbers::pi * hz / rate, 2.0 * std::numbers::pi * unit(random), 0.2 + unit(random)});
    }
    const double levels[] = {0.05, 1.0, 0.3, 2.0, 0.6, 1.5};
    std::vector<double> x(frames);
    std::size_t segmentEnd = 0;
    double level = 0.0;
    int segment = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (i == segmentEnd) {
            level = levels[segment++ % 6];
            segmentEnd = i + 1500 + static_cast<std::size_t>(unit(random) * 4000.0);
        }
        double v = 0.0;
        for (const Tone& t : tones) v += t.amplitude * std::sin(t.w * static_cast<double>(i) + t.phase);
        x[i] = level * v;
    }
    double largest = 0.0;
    for (double v : x) largest = std::max(largest, std::fabs(v));
    for (double& v : x) v *= peak / largest;
    return x;
}

/// Largest magnitude of a 4x oversampled reconstruction of x[begin, end): the samples themselves and three
/// points between each pair, from a Kaiser-windowed sinc of 96 taps (accurate well past 0.4 cycles per sample).
inline double oversampledPeak(const std::vector<double>& x, std::size_t begin, std::size_t end) {
    constexpr int kHalf = 48;
    constexpr double kBeta = 9.0;
    const auto bessel0 = [](double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k) {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    std::vector<std::vector<double>> taps(3, std::vector<double>(2 * kHalf));
    for (int phase = 0; phase < 3; ++phase) {
        const double f = (phase + 1) / 4.0;
        double sum = 0.0;
        for (int k = 0; k < 2 * kHalf; ++k) {
            const double t = (k - kHalf + 1) - f;  // tap k multiplies x[n + k - kHalf + 1]
            const double r = t / kHalf;
            const double window = std::fabs(r) < 1.0 ? bessel0(kBeta * std::sqrt(1.0 - r * r)) / bessel0(kBeta) : 0.0;
            const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            taps[static_cast<std::size_t>(phase)][static_cast<std::size_t>(k)] = sinc * window;
            sum += sinc * window;
        }
        for (double& v : taps[static_cast<std::size_t>(phase)]) v /= sum;
    }
    double peak = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        peak = std::max(peak, std::fabs(x[n]));
        if (n + kHalf >= x.size() || n < kHalf - 1) continue;
        for (const auto& row : taps) {
            double y = 0.0;
            for (int k = 0; k < 2 * kHalf; ++k)
                y += row[static_cast<std::size_t>(k)] * x[n + static_cast<std::size_t>(k) + 1 - kHalf];
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

/// Pink noise (about -3 dB per octave from 10 Hz up) from a sum of seven first-order filters of white noise,
/// scaled to the given RMS level in dBFS.
inline std::vector<double> pinkNoise(std::size_t frames, std::uint32_t seed, double rmsDb) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    constexpr double kPoles[6] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    constexpr double kGains[6] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
    double state[6] = {};
    double previous = 0.0;
    std::vector<double> x(frames);
    double power = 0.0;
    for (double& v : x) {
        const double w = white(random);
        v = previous + 0.5362 * w;
        for (int k = 0; k < 6; ++k) {
            state[k] = kPoles[k] * state[k] + kGains[k] * w;
            v += state[k];
        }
        previous = 0.115926 * w;
        power += v * v;
    }
    const double scale = dbToGain(rmsDb) / std::sqrt(power / static_cast<double>(frames));
    for (double& v : x) v *= scale;
    return x;
}

}  // namespace ovtest
