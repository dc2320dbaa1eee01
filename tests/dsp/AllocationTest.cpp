// The engines' audio-thread calls allocate nothing once prepared: the global allocation functions are
// replaced by counting ones, armed only around the calls under test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/Limiter.h"
#include "dsp/Smoother.h"
#include "dsp/Width.h"
#include "tests/dsp/LimiterSignals.h"

namespace ovtest {
namespace {

// While true, every call into allocate() bumps allocations; outside an AllocationCount scope
// allocations still succeed, they just go uncounted, so setup code can allocate freely.
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};

// Counts before allocating, so a failing request is counted too. A zero size becomes 1 so the
// result is a distinct non-null pointer, as operator new requires. Over-aligned requests go to
// std::aligned_alloc, whose size must be a multiple of the alignment: size 100 at alignment 64
// gives (100 + 63) / 64 * 64 = 128.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    // The throwing forms of operator new must report failure by throwing bad_alloc, never by
    // returning null; the nothrow forms below catch this.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

/// Counts the allocations made while it lives.
class AllocationCount {
public:
    // The count is reset before arming, so count() reports only allocations made while this object
    // lives.
    AllocationCount() {
        allocations.store(0);
        armed.store(true);
    }
    // Copying is deleted because a copy's destructor would disarm the shared flag while the
    // original still expects to count.
    ~AllocationCount() { armed.store(false); }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    int count() const { return allocations.load(); }
};

}  // namespace
}  // namespace ovtest

using ovtest::allocate;

// Defining these at global scope replaces the program-wide allocation functions, so library and
// engine allocations alike pass through allocate().
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
// The nothrow form turns the bad_alloc from allocate() into nullptr; the array form forwards to
// it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Both std::malloc and std::aligned_alloc memory is released with std::free, so every delete form,
// sized or aligned, is the same call.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace ovtest {

namespace {

using SmootherType = ombrevallis::dsp::ProductSmoother;
using fernhollow::dsp::Limiter;
using fernhollow::dsp::Width;

// Sizes cycle per chunk index k % 6, mixing a single sample, odd lengths and powers of two so
// block boundaries fall at many offsets.
constexpr int kChunks[] = {1, 37, 64, 256, 255, 128};

// A second of program material per channel and 256-sample dry buffers; all of it is allocated when
// Audio is built, before any AllocationCount is armed.
struct Audio {
    std::vector<double> left = program(48000, 48000.0, 21u, 1.0);
    std::vector<double> right = program(48000, 48000.0, 22u, 0.8);
    std::vector<double> dryLeft = std::vector<double>(256);
    std::vector<double> dryRight = std::vector<double>(256);

    /// Calls step(io, dry, frames) over the whole signal in chunks of varying size.
    template <typename Step>
    void inChunks(Step step) {
        std::size_t at = 0;
        for (int k = 0; at < left.size(); ++k) {
            // The last chunk is clipped to what remains of the 48000 samples.
            const int n = static_cast<int>(std::min<std::size_t>(kChunks[k % 6], left.size() - at));
            double* io[2] = {left.data() + at, right.data() + at};
            // Dry always points at the start of its buffer, which is large enough for the largest
            // chunk; its contents are not checked.
            double* dry[2] = {dryLeft.data(), dryRight.data()};
            step(io, dry, n, k);
            at += static_cast<std::size_t>(n);
        }
    }
};

TEST(EngineAllocation, SmootherProcessAllocatesNothing) {
    // prepare runs before counting starts, so allocating there is allowed.
    auto smoother = std::make_unique<SmootherType>();
    smoother->prepare(48000.0);
    SmootherType::Settings settings;
    settings.depth = 0.8f;
    for (auto& node : settings.nodes) node.threshold = 3.0f;
    Audio audio;
    const AllocationCount counted;
    audio.inChunks([&](double** io, double**, int n, int k) {
        // The detail value flips every 50 chunks, so setSettings is exercised with real changes
        // while counted.
        settings.detail = (k / 50) % 2 == 0 ? 0.6f : 0.3f;  // now and then changed settings
        smoother->setSettings(settings);
        if (k == 300) smoother->reset();
        smoother->process(io, io, 2, n);
    });
    EXPECT_EQ(counted.count(), 0);
    // Guards against a vacuous pass where the engine did no filtering work at all.
    EXPECT_FALSE(smoother->kernelIsIdentity) << "the cut should have been engaged";
}

TEST(EngineAllocation, WidthProcessAllocatesNothing) {
    Width width;
    width.settings.width = 0.7f;
    width.prepare(48000.0);
    Audio audio;
    const AllocationCount counted;
    audio.inChunks([&](double** io, double**, int n, int k) {
        const auto mode = static_cast<Width::Mode>((k / 200) % 3);
        // The mode changes every 200 chunks, and the width sign every 70, each change made while
        // counting.
        if (mode != width.settings.mode) width.clearDecision();
        width.settings.mode = mode;
        width.settings.width = (k / 70) % 2 == 0 ? 0.7f : -0.4f;
        if (k == 100) width.clearFilters();
        if (k == 500) width.reset();
        width.process(io, io, n);
    });
    EXPECT_EQ(counted.count(), 0);
}

TEST(EngineAllocation, LimiterRunAllocatesNothing) {
    Limiter limiter;
    Limiter::Settings settings;
    settings.threshold = -10.0f;
    settings.lookahead = true;
    settings.truePeak = true;
    limiter.setSettings(settings);
    limiter.prepare(48000.0);
    Audio audio;
    const AllocationCount counted;
    audio.inChunks([&](double** io, double** dry, int n, int k) {
        // True peak toggles every 150 chunks and the ceiling every 90, so reconfiguration happens
        // inside the counted region.
        settings.truePeak = (k / 150) % 2 == 0;  // reconfigurations
        settings.ceiling = (k / 90) % 2 == 0 ? -0.3f : -3.0f;
        limiter.setSettings(settings);
        limiter.interSampleMetering = k % 2 == 0;
        if (k == 400) limiter.restart();
        if (k == 700) limiter.clearDetector();
        // Chunks 750 to 999 and every 1000 thereafter run the bypassed form without dry output;
        // the rest run engaged with dry.
        if ((k / 250) % 4 == 3)
            limiter.run<false>(io, io, 2, n, nullptr);
        else
            limiter.run<true>(io, io, 2, n, dry);
        // The meters are zeroed after each chunk, exercising the reset alongside run().
        limiter.meterReduction = 0.0f;
        limiter.meterPeak = 0.0f;
    });
    EXPECT_EQ(counted.count(), 0);
}

// make_unique of a 100-int vector allocates at least the vector object and its buffer, so a count
// of two or more shows the replacements are live and a zero elsewhere means no allocation.
TEST(EngineAllocation, TheCountSeesAllocations) {
    // The counting functions are really the ones in use.
    const AllocationCount counted;
    auto p = std::make_unique<std::vector<int>>(100);
    EXPECT_GE(counted.count(), 2);
}

}  // namespace

}  // namespace ovtest
