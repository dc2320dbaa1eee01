// The reference count and the interface queries that the framework's COM-style objects share.
#include "framework/core/RefCounted.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ovtest {

namespace {

using namespace Steinberg;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Two interfaces on one object, so that the two answers lie at different addresses.
class Handlers final : public iplug::Implements<Linux::IEventHandler, Linux::ITimerHandler> {
public:
    explicit Handlers(bool& deleted_) : deleted(deleted_) {}
    ~Handlers() override { deleted = true; }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {}
    void PLUGIN_API onTimer() override {}

private:
    bool& deleted;
};
#pragma GCC diagnostic pop

// The count as it stands, read through a pair that leaves it unchanged.
uint32 countOf(FUnknown* object) {
    const uint32 count = object->addRef() - 1;
    object->release();
    return count;
}

TEST(RefCounted, CountStartsAtOneAndTheLastReleaseDeletes) {
    bool deleted = false;
    auto* object = new Handlers(deleted);
    Linux::ITimerHandler* timer = object;
    Linux::IEventHandler* events = object;
    EXPECT_EQ(countOf(timer), 1u);
    EXPECT_EQ(events->addRef(), 2u);
    EXPECT_EQ(timer->addRef(), 3u) << "both interfaces count on one count";

    // Many threads taking and dropping references at once leave the count where it was.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([timer] {
            for (int i = 0; i < 10000; ++i) {
                timer->addRef();
                timer->release();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(countOf(events), 3u);

    EXPECT_EQ(timer->release(), 2u);
    EXPECT_EQ(events->release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(timer->release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST(RefCounted, QueriesAnswerEachListedInterfaceAndFUnknownThroughTheFirst) {
    bool deleted = false;
    auto* object = new Handlers(deleted);
    Linux::IEventHandler* events = object;
    Linux::ITimerHandler* timer = object;
    ASSERT_NE(static_cast<void*>(events), static_cast<void*>(timer));

    struct Case {
        const FUID* iid;
        void* expected;
    };
    for (const Case c : {Case{&Linux::IEventHandler::iid, events}, Case{&Linux::ITimerHandler::iid, timer},
                         Case{&FUnknown::iid, static_cast<FUnknown*>(events)}}) {
        void* obj = nullptr;
        EXPECT_EQ(timer->queryInterface(c.iid->toTUID(), &obj), kResultOk);
        EXPECT_EQ(obj, c.expected);
        EXPECT_EQ(countOf(events), 2u) << "an answered query adds one reference";
        static_cast<FUnknown*>(obj)->release();
    }

    // An interface it does not have: no answer, a null out pointer, no reference.
    for (const FUID* iid : {&IPlugView::iid, &Linux::IRunLoop::iid}) {
        void* obj = events;
        EXPECT_EQ(events->queryInterface(iid->toTUID(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(countOf(events), 1u);
    }
    EXPECT_EQ(events->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(countOf(events), 1u);

    EXPECT_EQ(events->release(), 0u);
    EXPECT_TRUE(deleted);
}

}  // namespace

}  // namespace ovtest
