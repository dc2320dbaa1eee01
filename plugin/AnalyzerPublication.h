#pragma once
// Hands the analyzer's band levels and the Smoother's kernel from the audio thread to the editor
// without a lock: every value is a relaxed atomic, and a sequence counter tells the reader that a
// publication was under way while it copied, so it copies again. The writer never waits.

#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/BandMap.h"

namespace ombrevallis::plugin {

inline constexpr int kKernelTaps = 512;

class AnalyzerPublication {
public:
    using Levels = std::array<float, kBandCount>;
    using Kernel = std::array<float, kKernelTaps>;

    /// Audio thread: one publication. A null kernel means the identity: the flag turns off and the
    /// previous copy stays unused.
    void publish(const Levels& levels, const float* kernel);

    /// Main thread: copies the latest publication. After a few attempts that all overlapped a
    /// publication it keeps the last copy, which may mix two consecutive publications.
    void read(Levels& levels, Kernel& kernel, bool& kernelPublished) const;

    /// Any thread: a count that changes with every publication begun, so that a reader can tell
    /// cheaply whether there may be a new one.
    std::uint32_t publications() const { return sequence.load(std::memory_order_acquire); }

private:
    static constexpr int kReadAttempts = 4;

    std::atomic<std::uint32_t> sequence{0};  // odd while a publication is being written
    std::array<std::atomic<float>, kBandCount> publishedLevels{};
    std::array<std::atomic<float>, kKernelTaps> publishedKernel{};
    std::atomic<bool> kernelPublished{false};
};

}  // namespace ombrevallis::plugin
