// The update worker: ticks after its first delay and then periodically, stops at once from any
// wait, and keeps the update check alive while it runs. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/TempFolder.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateWorker.h"

namespace ovtest {

namespace {

using namespace std::chrono_literals;
using fernhollow::updates::Config;
using fernhollow::updates::UpdateCheck;
using fernhollow::updates::UpdateWorker;

// Polls until done() or the deadline; the deadline only bounds a failing run.
template <typename Done>
bool eventually(Done done) {
    // The deadline is far longer than any passing run needs, so it only ends a hung test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(UpdateWorker, TicksRepeatedlyUntilStopped) {
    std::atomic<int> ticks{0};
    UpdateWorker worker;
    // The first delay and the period are both 1ms, so three ticks show that the worker keeps
    // ticking after its first tick.
    worker.start([&ticks] { ++ticks; }, 1ms, 1ms);
    EXPECT_TRUE(eventually([&] { return ticks.load() >= 3; }));
    worker.stop();
    // Takes a snapshot after stop returns, then waits 20ms so that any tick still running or
    // queued would show up as a changed count.
    const int stopped = ticks.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), stopped) << "ticked after stop";
    worker.stop();  // twice is harmless
}

TEST(UpdateWorker, StopWakesEveryWaitAtOnce) {
    struct Case {
        std::chrono::milliseconds firstDelay;
        int ticksBeforeStop;
    };
    // With a 1h first delay, stop must interrupt the first wait before any tick. With a 1ms first
    // delay, one tick runs and stop must interrupt the 1h period wait.
    for (const Case c : {Case{1h, 0}, Case{1ms, 1}}) {
        std::atomic<int> ticks{0};
        UpdateWorker worker;
        worker.start([&ticks] { ++ticks; }, c.firstDelay, 1h);
        ASSERT_TRUE(eventually([&] { return ticks.load() >= c.ticksBeforeStop; }));
        const auto start = std::chrono::steady_clock::now();
        worker.stop();
        // A 5s bound is far below the 1h waits, so passing means stop did not sleep through either
        // wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "stop waited out the delay";
        // Exact equality also catches stop running an extra tick as it wakes the worker.
        EXPECT_EQ(ticks.load(), c.ticksBeforeStop);
    }
    UpdateWorker never;
    never.stop();  // nothing started: nothing to do
}

TEST(UpdateWorker, TickKeepsTheCheckAliveUntilStopped) {
    ovtest::TempFolder temp;
    Config config;
    config.product = "ombrevallis";
    config.currentVersion = "0.4.11";
    config.directory = temp.path();
    config.feedUrl = "http://127.0.0.1:9/updates.json";
    config.mayUseNetwork = [] { return false; };  // this check never fetches
    auto check = std::make_shared<UpdateCheck>(std::move(config));
    // The weak_ptr watches the check's lifetime without keeping it alive.
    const std::weak_ptr<UpdateCheck> watch = check;

    UpdateWorker worker;
    worker.start(fernhollow::updates::updateTickHook(check), 1h, 1h);
    // Drops the test's own reference, so only the tick hook still holds the check.
    check.reset();
    EXPECT_FALSE(watch.expired());
    worker.stop();
    EXPECT_TRUE(watch.expired()) << "stop drops the tick and the check it holds";
}

// The worker's ticks race the main thread's switch and reads of the published notice.
TEST(UpdateWorker, TicksAndTheMainThreadShareTheCheckSafely) {
    ovtest::TempFolder temp;
    auto clock = std::make_shared<std::atomic<long long>>(1'000'000);
    auto fetches = std::make_shared<std::atomic<int>>(0);
    Config config;
    config.product = "ombrevallis";
    config.currentVersion = "0.4.11";
    config.directory = temp.path();
    config.feedUrl = "http://127.0.0.1:9/updates.json";
    // Each call advances the shared clock by 600, read atomically because ticks call it from the
    // worker thread.
    config.now = [clock] { return clock->fetch_add(600); };  // every tick is due
    config.fetch = [fetches](const std::string&) {
        // The count alternates the version between 0.4.13 (n=1) and 0.4.12 (n=2), so consecutive
        // fetches return different feeds.
        const int n = ++*fetches;
        return fernhollow::platform::HttpResult{
            200, R"({"ombrevallis":{"version":"0.4.)" + std::to_string(12 + n % 2) + R"(","page":"/downloads"}})", 0};
    };
    config.mayUseNetwork = [] { return true; };
    auto check = std::make_shared<UpdateCheck>(std::move(config));

    UpdateWorker worker;
    // Zero delays make ticks run back to back, which maximises overlap with the loop below.
    worker.start(fernhollow::updates::updateTickHook(check), 0ms, 0ms);
    int lastGeneration = -1;
    for (int i = 0; i < 200; ++i) {
        // Toggles at i=25 (off), 75 (on), 125 (off) and 175 (on), so switching races the ticks in
        // both directions.
        if (i % 50 == 25) check->setEnabled(i % 100 != 25);
        const int generation = check->currentGeneration();
        // The generation must never go backwards, even while a tick publishes concurrently.
        EXPECT_GE(generation, lastGeneration);
        lastGeneration = generation;
        if (const auto notice = check->currentNotice()) {
            // Compares the last 10 characters, the length of "/downloads", so every published
            // notice must carry the feed's page.
            EXPECT_EQ(notice->url.substr(notice->url.size() - 10), "/downloads");
        }
        std::this_thread::sleep_for(100us);
    }
    check->setEnabled(true);
    EXPECT_TRUE(eventually([&] { return fetches->load() >= 3; }));
    worker.stop();
    // After the worker has stopped, a reload must still report the check as enabled and a notice
    // as present.
    check->reload();
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(check->currentNotice());
}

}  // namespace

}  // namespace ovtest
