#pragma once
// Shared material for the engine benchmarks: a looped stereo program and host-sized blocks.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bench {

constexpr double kRate = 48000.0;

/// One block of two channels processed in place, plus the two rows an engine may write its dry signal to.
class Block {
public:
    explicit Block(int frames)
        : frames_(frames), data_(4, std::vector<double>(static_cast<std::size_t>(frames), 0.0)) {
        for (std::size_t c = 0; c < 2; ++c) {
            out_[c] = data_[c].data();
            dry_[c] = data_[c + 2].data();
        }
    }
    int frames() const { return frames_; }
    const double* const* in() const { return out_.data(); }
    double* const* out() { return out_.data(); }
    double* const* dry() { return dry_.data(); }
    double* channel(std::size_t c) { return out_[c]; }

private:
    int frames_;
    std::vector<std::vector<double>> data_;
    std::array<double*, 2> out_{};
    std::array<double*, 2> dry_{};
};

/// Ten seconds of loud, partly correlated stereo program (beating tones, a pulsing bass, noise), looped.
class Program {
public:
    explicit Program(double rate) : left_(static_cast<std::size_t>(10 * rate)), right_(left_.size()) {
        std::uint32_t seed = 12345u;
        const auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        };
        const double w = 2.0 * std::numbers::pi / rate;
        for (std::size_t i = 0; i < left_.size(); ++i) {
            const double t = static_cast<double>(i);
            const double pulse = 0.5 + 0.5 * std::sin(w * 2.0 * t);
            const double bass = 0.6 * pulse * std::sin(w * 55.0 * t);
            const double n = 0.15 * noise();
            left_[i] = bass + 0.3 * std::sin(w * 440.0 * t) + 0.2 * std::sin(w * 3150.0 * t) + n;
            right_[i] = bass + 0.3 * std::sin(w * 443.0 * t + 1.0) + 0.2 * std::sin(w * 5210.0 * t) + 0.7 * n + 0.1 * noise();
        }
    }

    /// Fills the block with the next stretch of the loop.
    void next(Block& block) {
        for (int i = 0; i < block.frames(); ++i) {
            block.channel(0)[i] = left_[position_];
            block.channel(1)[i] = right_[position_];
            if (++position_ == left_.size()) position_ = 0;
        }
    }

private:
    std::vector<double> left_;
    std::vector<double> right_;
    std::size_t position_ = 0;
};

/// Seconds of audio processed per second of time: the real-time factor.
inline void reportRealTime(benchmark::State& state, int frames) {
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench
