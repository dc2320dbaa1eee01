// The built bundle processing on one thread while another restores states, moves parameters,
// runs idle ticks and reads the gain reduction, as hosts do. Run under ThreadSanitizer in CI.
#include "tests/bundle/BundleHost.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace ovtest {
namespace {

using Threads = BundleTest;

TEST_F(Threads, ProcessingWhileTheMainThreadChangesStateParametersAndLatency) {
    auto& instance = this->instance();
    setup({48000.0, 128, false, Layout::StereoToStereo, false});
    const auto fresh = instance.saveState();
    ASSERT_TRUE(fresh.has_value());

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> inL(128), inR(128), outL(128), outR(128);
        const float* in[] = {inL.data(), inR.data()};
        float* out[] = {outL.data(), outR.data()};
        std::mt19937 random(1);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (int block = 0; block < 600; ++block) {
            for (std::size_t i = 0; i < 128; ++i) {
                inL[i] = sample(random);
                inR[i] = sample(random);
            }
            instance.queueChange(40, (block % 50) / 50.0);
            if (block % 40 == 0) instance.queueChange(65536, (block / 40) % 2 == 1 ? 1.0 : 0.0);
            instance.process(in, out, 128);
        }
        done = true;
    });

    // Main thread: the controller side, state, idle ticks (latency changes resize the host-bypass
    // delay while blocks run) and the gain-reduction query.
    std::mt19937 random(2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int round = 0;
    while (!done) {
        instance.setNormalized(static_cast<Steinberg::Vst::ParamID>(round % 45), unit(random));
        instance.setNormalized(43, round % 2 == 0 ? 1.0 : 0.0);
        host->runLoop.fireTimers();
        (void)instance.gainReductionDb();
        if (round % 8 == 0) {
            const auto saved = instance.saveState();
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(instance.loadState(round % 16 == 0 ? *fresh : *saved), Steinberg::kResultOk);
        }
        ++round;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(round, 0);
}

TEST_F(Threads, GainReductionQueriesWhileTheMainThreadCreatesViewsAndQueriesInterfaces) {
    auto& instance = this->instance();
    setup({48000.0, 128, false, Layout::StereoToStereo, false});

    Steinberg::FUnknown* object = instance.component();
    const Steinberg::uint32 held = object->addRef() - 1;  // the host's own references
    object->release();

    // The host's gain-reduction thread asks through its own interface pointer each time, as hosts
    // do; every ask adds and drops a reference on the object the main thread is counting too.
    std::atomic<bool> done{false};
    std::atomic<int> asks{0};
    std::thread reduction([&] {
        while (!done.load()) {
            const auto db = instance.gainReductionDb();
            EXPECT_TRUE(db.has_value());
            ++asks;
        }
    });

    while (asks.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        Steinberg::IPlugView* view = instance.controller()->createView(Steinberg::Vst::ViewType::kEditor);
        EXPECT_NE(view, nullptr);
        if (view != nullptr) view->release();
        for (const auto* iid : {&Steinberg::Vst::IComponent::iid, &Steinberg::Vst::IAudioProcessor::iid,
                                &Steinberg::Vst::IEditController::iid, &Steinberg::Vst::IConnectionPoint::iid,
                                &Steinberg::FUnknown::iid}) {
            void* obj = nullptr;
            EXPECT_EQ(object->queryInterface(*iid, &obj), Steinberg::kResultOk);
            if (obj != nullptr) static_cast<Steinberg::FUnknown*>(obj)->release();
        }
    }
    done = true;
    reduction.join();

    // Every reference taken was given back.
    EXPECT_EQ(object->addRef(), held + 1);
    EXPECT_EQ(object->release(), held);
}

TEST(ThreadsCreation, TwoInstancesCreatedAtOnceAreCompleteAndIndependent) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.open(bundleFolder(), false, error, kUnload)) << error;
    ClassDescription effect;
    ASSERT_TRUE(host.module->findAudioEffect(effect));
    // Each thread brings its own run loop and context, as two hosts in one process would.
    struct Side {
        RunLoop runLoop;
        HostContext context{runLoop};
        std::unique_ptr<Instance> instance;
        std::string error;
        std::optional<std::vector<std::uint8_t>> state;
    };
    Side sides[2];
    std::atomic<int> ready{0};
    auto create = [&](Side& side) {
        ++ready;
        while (ready < 2) {
        }
        side.instance = Instance::create(*host.module, side.context, effect.cid, side.error);
        if (side.instance) side.state = side.instance->saveState();
    };
    std::thread a(create, std::ref(sides[0]));
    std::thread b(create, std::ref(sides[1]));
    a.join();
    b.join();
    for (auto& side : sides) {
        ASSERT_TRUE(side.instance) << side.error;
        ASSERT_TRUE(side.state.has_value());
        EXPECT_EQ(side.state->size(), 400u);
        EXPECT_EQ(side.instance->parameters().size(), 46u);
    }
    EXPECT_EQ(*sides[0].state, *sides[1].state);
    sides[0].instance->setNormalized(2, 0.5);
    EXPECT_NE(sides[1].instance->normalized(2), 0.5);
    for (auto& side : sides) {
        side.instance.reset();
        side.runLoop.releaseAll();
    }
}

}  // namespace
}  // namespace ovtest
