// `process` of the built bundle allocates nothing and takes no lock, over layouts, sample sizes,
// block sizes, automation, stage switches, latency changes and the host bypass.
#include "tests/bundle/AllocationProbe.h"
#include "tests/bundle/BundleHost.h"

#include "framework/graphics/linux/IOffscreenEditorView.h"
#include "tools/vst3host/MemoryStream.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

namespace ovtest {
namespace {

using RealTime = BundleTest;

TEST_F(RealTime, TheProbeSeesAllocationsAndLocksInsideThePlugin) {
    MemoryStream stream;
    stream.reserve(1 << 16);  // the host's side of getState does not allocate
    {
        AllocationProbe probe;
        ASSERT_EQ(host->instance->component()->getState(&stream), Steinberg::kResultOk);
        EXPECT_GT(probe.allocations(), 0) << "the state chunk's buffer is allocated inside the plug-in";
    }
    AllocationProbe probe;
    auto module = Module::load(bundleBinary(), error, kUnload);  // the module entry counts its users under a mutex
    ASSERT_TRUE(module) << error;
    EXPECT_GT(probe.locks(), 0);
}

template <class Sample>
struct Buffers {
    explicit Buffers(std::size_t frames) : in(2, std::vector<Sample>(frames)), out(2, std::vector<Sample>(frames)) {}
    std::vector<std::vector<Sample>> in, out;
    const Sample* inputs[2] = {in[0].data(), in[1].data()};
    Sample* outputs[2] = {out[0].data(), out[1].data()};
};

struct Totals {
    long allocations = 0, locks = 0, blocks = 0;
    std::string firstFault;
};

template <class Sample>
void exercise(Host& host, Layout layout, Totals& totals) {
    auto& instance = *host.instance;
    constexpr int kMaxBlock = 512;
    std::string error;
    ASSERT_TRUE(instance.setup({48000.0, kMaxBlock, sizeof(Sample) == sizeof(double), layout, false}, error)) << error;
    Buffers<Sample> buffers(kMaxBlock);
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int blockSizes[] = {kMaxBlock, 1, 7, 0, 300, 511, 64, 256};
    // Parameters moved every block, and switches flipped now and then: Bypass, the three stages,
    // true peak and lookahead (limiter reconfigurations and latency changes), the host bypass.
    const Steinberg::Vst::ParamID moved[] = {2, 3, 4, 5, 6, 7, 8, 30, 37, 38, 40, 41, 44};
    const Steinberg::Vst::ParamID flipped[] = {0, 1, 36, 39, 42, 43, 65536, 9};
    for (int block = 0; block < 240; ++block) {
        const int frames = blockSizes[static_cast<std::size_t>(block) % std::size(blockSizes)];
        for (auto& c : buffers.in)
            for (auto& v : c) v = static_cast<Sample>(2.0 * unit(random) - 1.0);
        for (auto id : moved)
            instance.queueChange(id, unit(random), frames > 0 ? static_cast<Steinberg::int32>(frames / 2) : 0);
        if (block % 10 == 3)
            instance.queueChange(flipped[static_cast<std::size_t>(block / 10) % std::size(flipped)],
                                 (block / 80) % 2 == 0 ? 1.0 : 0.0);
        const bool noInputs = block % 17 == 5;
        long allocations = 0, locks = 0;
        {
            AllocationProbe probe;
            instance.process(noInputs ? nullptr : buffers.inputs, buffers.outputs, frames);
            allocations = probe.allocations();
            locks = probe.locks();
        }
        totals.allocations += allocations;
        totals.locks += locks;
        ++totals.blocks;
        if ((allocations != 0 || locks != 0) && totals.firstFault.empty())
            totals.firstFault = std::string(layoutName(layout)) + (sizeof(Sample) == 8 ? " 64-bit" : " 32-bit") +
                                " block " + std::to_string(block) + " of " + std::to_string(frames) + " frames";
        // The main thread's share between blocks: idle ticks (latency, resets) and restarts.
        if (block % 4 == 0) {
            host.runLoop.fireTimers();
            instance.applyPendingRestart();
        }
    }
    instance.stop();
}

TEST_F(RealTime, ProcessAllocatesNothingAndTakesNoLock) {
    Totals totals;
    for (Layout layout : {Layout::MonoToMono, Layout::MonoToStereo, Layout::StereoToStereo}) {
        exercise<float>(*host, layout, totals);
        exercise<double>(*host, layout, totals);
    }
    EXPECT_EQ(totals.allocations, 0) << "first at " << totals.firstFault;
    EXPECT_EQ(totals.locks, 0) << "first at " << totals.firstFault;
    EXPECT_EQ(totals.blocks, 6 * 240);
}

TEST_F(RealTime, ProcessAllocatesNothingAndTakesNoLockWithTheEditorOpen) {
    // The editor open offscreen: the analyzer and the meters publish from every block, and the
    // idle ticks between blocks draw them.
    Steinberg::IPlugView* view = host->instance->controller()->createView(Steinberg::Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    iplug::IOffscreenEditorView* offscreen = nullptr;
    ASSERT_EQ(view->queryInterface(iplug::IOffscreenEditorView_iid, reinterpret_cast<void**>(&offscreen)),
              Steinberg::kResultOk);
    ASSERT_EQ(offscreen->attachOffscreen(), Steinberg::kResultOk);
    Totals totals;
    exercise<float>(*host, Layout::StereoToStereo, totals);
    exercise<double>(*host, Layout::MonoToStereo, totals);
    // The frame reads what was published.
    Steinberg::int32 width = 0, height = 0;
    EXPECT_EQ(offscreen->readFrame(nullptr, 0, &width, &height), Steinberg::kResultOk);
    EXPECT_EQ(width, 880);
    view->removed();
    offscreen->release();
    view->release();
    EXPECT_EQ(totals.allocations, 0) << "first at " << totals.firstFault;
    EXPECT_EQ(totals.locks, 0) << "first at " << totals.firstFault;
    EXPECT_EQ(totals.blocks, 2 * 240);
}

}  // namespace
}  // namespace ovtest
