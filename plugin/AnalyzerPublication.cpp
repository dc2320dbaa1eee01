/*
 * The writer makes the count odd, stores the values and then makes it even again. The reader keeps
 * a copy only when the count was even and unchanged around it.
 */
#include "plugin/AnalyzerPublication.h"

namespace ombrevallis::plugin {

void AnalyzerPublication::publish(const Levels& levels, const float* kernel) {
    const std::uint32_t s = sequence.load(std::memory_order_relaxed);
    // Only the audio thread publishes, so a relaxed load and store serve as the increment.
    sequence.store(s + 1, std::memory_order_relaxed);
    // The odd count becomes visible before any of the values below.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < levels.size(); ++i) publishedLevels[i].store(levels[i], std::memory_order_relaxed);
    if (kernel != nullptr)
        for (std::size_t i = 0; i < publishedKernel.size(); ++i)
            publishedKernel[i].store(kernel[i], std::memory_order_relaxed);
    // The flag is stored on every publication, so a null kernel clears it while the old taps stay
    // in place.
    kernelPublished.store(kernel != nullptr, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
}

void AnalyzerPublication::read(Levels& levels, Kernel& kernel, bool& published) const {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = publishedLevels[i].load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < kernel.size(); ++i) kernel[i] = publishedKernel[i].load(std::memory_order_relaxed);
        published = kernelPublished.load(std::memory_order_relaxed);
        // The values above are read before the count is read again.
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint32_t after = sequence.load(std::memory_order_relaxed);
        // An odd or changed count means a write overlapped the copy. After kReadAttempts tries,
        // the last copy stays.
        if (before == after && (before & 1u) == 0) return;
    }
}

}  // namespace ombrevallis::plugin
