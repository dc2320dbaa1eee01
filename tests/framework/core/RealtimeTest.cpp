// process allocates nothing: every kind of block (32- and 64-bit, parameter changes, bypass with
// a latency, 0 frames, blocks longer than the prepared size) runs with operator new counted.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace ovtest {
namespace {

// Only allocations made while this flag is set are counted, so setup and the fakes may allocate
// freely.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

}  // namespace
}  // namespace ovtest

// Replaces the global operator new for the whole test binary; a size of 0 is raised to 1 so malloc
// returns a usable pointer.
void* operator new(std::size_t size) {
    using namespace ovtest;
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms free with free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ovtest {

namespace V = Steinberg::Vst;

TEST(Realtime, ProcessAllocatesNothing) {
    auto plug = make();
    // A prepared size of 128 makes the 500-frame blocks longer than the size the plug-in set up
    // for.
    setUp(*plug, nullptr, 128);
    plug->IPlugProcessor::SetLatency(300);

    fakes::ParameterChanges changes;
    changes.add(kWidth, {{0, 0.2}, {7, 0.9}});
    changes.add(kGainOn, {{0, 1.0}});
    fakes::ParameterChanges bypassOn;
    bypassOn.add(iplug::kBypassParamId, {{0, 1.0}});
    fakes::ParameterChanges bypassOff;
    bypassOff.add(iplug::kBypassParamId, {{0, 0.0}});

    Block<float> block32(2, 2, 500);
    Block<double> block64(1, 2, 500);
    Block<float> empty(2, 2, 0);

    // Counting starts only after every block and parameter queue has been built.
    counting = true;
    for (fakes::ParameterChanges* c : {&changes, &bypassOn, &bypassOff}) {
        block32.data.inputParameterChanges = c;
        block64.data.inputParameterChanges = c;
        processor(*plug)->process(block32.data);
        processor(*plug)->process(block64.data);
        processor(*plug)->process(empty.data);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // At least one ProcessBlock ran, so a count of 0 does not just mean that nothing was
    // processed.
    EXPECT_GT(plug->blocks, 0);
}

}  // namespace ovtest
