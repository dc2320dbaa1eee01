#pragma once
// Shared material for the engine benchmarks: a looped stereo program and host-sized blocks.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/Limiter.h"
#include "tests/dsp/LimiterSignals.h"

#include <xmmintrin.h>

namespace bench {

constexpr double kRate = 48000.0;

/// The output of one block (two channels) and the two rows an engine may write its dry signal to.
class Block {
public:
    explicit Block(int frames) : frames_(frames), data_(4, std::vector<double>(static_cast<std::size_t>(frames), 0.0)) {
        for (std::size_t c = 0; c < 2; ++c) {
            out_[c] = data_[c].data();
            dry_[c] = data_[c + 2].data();
        }
    }
    int frames() const { return frames_; }
    double* const* out() { return out_.data(); }
    double* const* dry() { return dry_.data(); }

private:
    int frames_;
    std::vector<std::vector<double>> data_;
    std::array<double*, 2> out_{};
    std::array<double*, 2> dry_{};
};

/// About eleven seconds of stereo material handed out block by block in a loop; its length is a multiple of
/// every benchmarked block size. Program: loud, partly correlated (beating tones, a pulsing bass, noise).
/// Pink: two independent pink noises at -14 dBFS RMS. Silence: zeros, as a host plays while its transport stands.
class Program {
public:
    static constexpr std::size_t kLength = std::size_t{1} << 19;
    enum Material { kProgram, kPink, kSilence };

    explicit Program(Material material = kProgram) : left_(kLength), right_(kLength) {
        if (material == kSilence) return;
        if (material == kPink) {
            left_ = ovtest::pinkNoise(kLength, 101u, -14.0);
            right_ = ovtest::pinkNoise(kLength, 202u, -14.0);
            return;
        }
        std::uint32_t seed = 12345u;
        const auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        };
        const double w = 2.0 * std::numbers::pi / kRate;
        for (std::size_t i = 0; i < kLength; ++i) {
            const double t = static_cast<double>(i);
            const double pulse = 0.5 + 0.5 * std::sin(w * 2.0 * t);
            const double bass = 0.6 * pulse * std::sin(w * 55.0 * t);
            const double n = 0.15 * noise();
            left_[i] = bass + 0.3 * std::sin(w * 440.0 * t) + 0.2 * std::sin(w * 3150.0 * t) + n;
            right_[i] =
                bass + 0.3 * std::sin(w * 443.0 * t + 1.0) + 0.2 * std::sin(w * 5210.0 * t) + 0.7 * n + 0.1 * noise();
        }
    }

    /// The input channels of the next block.
    const double* const* next(int frames) {
        if (position_ + static_cast<std::size_t>(frames) > kLength) position_ = 0;
        in_ = {left_.data() + position_, right_.data() + position_};
        position_ += static_cast<std::size_t>(frames);
        return in_.data();
    }

private:
    std::vector<double> left_;
    std::vector<double> right_;
    std::array<const double*, 2> in_{};
    std::size_t position_ = 0;
};

/// The Limiter as benchmarked: True Peak and Lookahead on, 6 dB of drive into a ceiling of -0.3 dB.
inline fernhollow::dsp::Limiter::Settings limiting() {
    fernhollow::dsp::Limiter::Settings settings;
    settings.threshold = -6.0f;
    settings.ceiling = -0.3f;
    settings.lookahead = true;
    settings.truePeak = true;
    return settings;
}

/// Flush-to-zero and denormals-are-zero while it lives, as the plug-in sets them around every block.
class FlushDenormals {
public:
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned saved_;
};

/// Seconds of audio processed per second of time: the real-time factor.
inline void reportRealTime(benchmark::State& state, int frames) {
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench
