// The host's own parts, without a plug-in: state stream, parameter queues, run loop, text.
#include "tools/vst3host/MemoryStream.h"
#include "tools/vst3host/ParameterChanges.h"
#include "tools/vst3host/RunLoop.h"
#include "tools/vst3host/Strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace ovtest {

using namespace ombrevallis::vst3host;
namespace {

using namespace Steinberg;

TEST(MemoryStream, SeekRefusesPositionsBeforeTheStartAndReadsStopAtTheEnd) {
    MemoryStream stream({1, 2, 3, 4, 5});
    struct Case {
        int64 pos;
        int32 mode;
        tresult result;
        int64 position;
    };
    // Each case starts from the position the one before it left, so the rows form a trace on the
    // 5-byte stream: set to 2; -1 from the start is refused and 2 stays; -1 from the end gives 4;
    // -5 from 4 would be -1 and is refused; 10 is allowed past the end; adding the int64 maximum
    // to 10 would overflow and is refused; mode 7 is not a seek mode.
    const Case cases[] = {
        {2, IBStream::kIBSeekSet, kResultOk, 2},
        {-1, IBStream::kIBSeekSet, kInvalidArgument, 2},  // a reader's -1 must not land anywhere
        {-1, IBStream::kIBSeekEnd, kResultOk, 4},
        {-5, IBStream::kIBSeekCur, kInvalidArgument, 4},
        {10, IBStream::kIBSeekSet, kResultOk, 10},
        {std::numeric_limits<int64>::max(), IBStream::kIBSeekCur, kInvalidArgument, 10},
        {0, 7, kInvalidArgument, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream.seek(c.pos, c.mode, nullptr), c.result) << c.pos << " mode " << c.mode;
        EXPECT_EQ(stream.tellPosition(), c.position) << c.pos << " mode " << c.mode;
    }
    std::uint8_t buffer[8] = {};
    int32 read = -1;
    // The position is still 10, past the 5-byte end, so the read succeeds with nothing read.
    EXPECT_EQ(stream.read(buffer, 4, &read), kResultOk);  // past the end
    EXPECT_EQ(read, 0);
    stream.seek(3, IBStream::kIBSeekSet, nullptr);
    // From position 3, a request for 8 bytes gets only the two that are left, 4 and 5.
    EXPECT_EQ(stream.read(buffer, 8, &read), kResultOk);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
}

TEST(MemoryStream, WritesGrowAndOverwrite) {
    MemoryStream stream;
    std::uint8_t bytes[] = {9, 8, 7};
    int32 written = 0;
    stream.write(bytes, 3, &written);
    stream.seek(1, IBStream::kIBSeekSet, nullptr);
    // Writing 9, 8, 7 again from position 1 overwrites two bytes and appends one, so the stream
    // becomes 9, 9, 8, 7.
    stream.write(bytes, 3, &written);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{9, 9, 8, 7}));
}

TEST(ParameterChanges, QueuesKeepPointsOrderedAndOneQueuePerParameter) {
    ParameterChanges changes;
    ASSERT_TRUE(changes.add(7, 30, 0.3));
    ASSERT_TRUE(changes.add(5, 0, 1.0));
    ASSERT_TRUE(changes.add(7, 10, 0.1));
    // Points stay sorted by offset, so offset 10 comes before 30, and a second point at offset 30
    // replaces 0.3 with 0.4, which leaves 2 points.
    ASSERT_TRUE(changes.add(7, 30, 0.4));  // same offset: replaces
    ASSERT_EQ(changes.getParameterCount(), 2);
    // Index 0 is parameter 7, the first one added.
    auto* queue = changes.getParameterData(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->getParameterId(), 7u);
    ASSERT_EQ(queue->getPointCount(), 2);
    int32 offset = -1;
    Vst::ParamValue value = -1.0;
    queue->getPoint(0, offset, value);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(value, 0.1);
    queue->getPoint(1, offset, value);
    EXPECT_EQ(offset, 30);
    EXPECT_EQ(value, 0.4);
    EXPECT_EQ(queue->getPoint(2, offset, value), kInvalidArgument);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
}

TEST(ParameterChanges, FullStorageRefusesInsteadOfGrowing) {
    ParameterChanges changes;
    for (int i = 0; i < ParamValueQueue::kMaxPoints; ++i) ASSERT_TRUE(changes.add(1, i, 0.5));
    EXPECT_FALSE(changes.add(1, ParamValueQueue::kMaxPoints, 0.5));
    // The count starts at 1 because parameter 1 already holds a queue, so this fills all
    // kMaxParameters queues and 9999 would be one too many.
    for (int i = 1; i < ParameterChanges::kMaxParameters; ++i)
        ASSERT_TRUE(changes.add(static_cast<Vst::ParamID>(100 + i), 0, 0.5));
    EXPECT_FALSE(changes.add(9999, 0, 0.5));
}

// Counts its ticks and runs an optional action inside each tick, so a test can change the
// registrations while the loop is firing.
class CountingTimer final : public HostObject<Linux::ITimerHandler> {
public:
    void PLUGIN_API onTimer() override {
        ++fired;
        if (action) action();
    }
    int fired = 0;
    std::function<void()> action;
};

TEST(RunLoop, TimersMayUnregisterThemselvesAndOthersDuringATick) {
    RunLoop loop;
    CountingTimer a, b, c;
    ASSERT_EQ(loop.registerTimer(&a, 20), kResultOk);
    ASSERT_EQ(loop.registerTimer(&b, 20), kResultOk);
    // An interval of 0 is refused.
    EXPECT_EQ(loop.registerTimer(&c, 0), kInvalidArgument);
    // a removes itself and b before b's turn comes, so b never fires in this tick. c is added
    // during the tick and fires only on the next one.
    a.action = [&] {
        loop.unregisterTimer(&a);
        loop.unregisterTimer(&b);
        loop.registerTimer(&c, 20);  // waits for the next tick
    };
    loop.fireTimers();
    EXPECT_EQ(a.fired, 1);
    EXPECT_EQ(b.fired, 0);
    EXPECT_EQ(c.fired, 0);
    EXPECT_EQ(loop.timerCount(), 1u);
    // The unregistration released the reference the loop held on a.
    EXPECT_EQ(a.referencesHeld(), 0u);
    loop.fireTimers();
    EXPECT_EQ(c.fired, 1);
    // a is no longer registered, so a second unregistration is refused.
    EXPECT_EQ(loop.unregisterTimer(&a), kInvalidArgument);
    loop.releaseAll();
    EXPECT_EQ(c.referencesHeld(), 0u);
}

TEST(RunLoop, RunForFiresDueTimersWithoutBursts) {
    // A timer's ticks fall due an interval apart from its registration, as in a host's loop that
    // runs all the time. Ticks that fell due while the loop did not run (the tool runs it only now
    // and then) do not pile up: one tick for them all, then the next an interval later.
    using Clock = RunLoop::Clock;
    constexpr auto kInterval = std::chrono::milliseconds(10);
    RunLoop loop;
    CountingTimer t;
    std::vector<Clock::time_point> ticks;
    t.action = [&] { ticks.push_back(Clock::now()); };
    const auto registered = Clock::now();
    ASSERT_EQ(loop.registerTimer(&t, Linux::TimerInterval(kInterval.count())), kResultOk);
    loop.runFor(std::chrono::milliseconds(55));
    ASSERT_GE(ticks.size(), 1u);
    // Tick k may not come earlier than k+1 intervals after registration; for example, tick 2 must
    // come at least 30 ms after it.
    for (std::size_t k = 0; k < ticks.size(); ++k)
        EXPECT_GE(ticks[k] - registered, kInterval * int(k + 1)) << "tick " << k << " came early";

    // Ten intervals in which the loop does not run; then a run again.
    std::this_thread::sleep_for(kInterval * 10);
    const std::size_t before = ticks.size();
    const auto start = Clock::now();
    loop.runFor(std::chrono::milliseconds(55));
    const auto ran = Clock::now() - start;
    const std::size_t inRun = ticks.size() - before;
    EXPECT_GE(inRun, 1u);
    // One tick makes up for all the missed ones, and after that at most one tick per whole
    // interval of the run; a 55 ms run allows at most 6.
    EXPECT_LE(inRun, 1u + std::size_t(ran / kInterval)) << "a burst to catch up with the missed ticks";
    loop.unregisterTimer(&t);
}

TEST(Strings, Utf16RoundTripsAndCutsToTheBuffer) {
    const std::string texts[] = {"", "Bypass",
                                 "\xC2\xB7 10.0 kHz \xE2\x88\x92"
                                 "3",
                                 "\xF0\x9F\x8E\xB5"};
    // The texts cover empty text, ASCII, 2- and 3-byte UTF-8 sequences, and a 4-byte character
    // that needs a UTF-16 surrogate pair.
    for (const auto& text : texts) {
        char16 wide[128];
        toUtf16(text, wide, 128);
        EXPECT_EQ(toUtf8(wide, 128), text);
    }
    char16 small[4];
    // A 4-unit buffer keeps only three characters.
    toUtf16("abcdef", small, 4);
    EXPECT_EQ(toUtf8(small, 4), "abc");
    // The pair would not fit in the three units kept after "ab", so it is dropped rather than
    // split into a lone surrogate.
    toUtf16("ab\xF0\x9F\x8E\xB5", small, 4);  // a pair that does not fit is left out whole
    EXPECT_EQ(toUtf8(small, 4), "ab");
    char16 cut[8];
    // The cut-off 3-byte sequence comes back as U+FFFD, the replacement character, which is EF BF
    // BD in UTF-8.
    toUtf16("a\xE2\x88", cut, 8);
    EXPECT_EQ(toUtf8(cut, 8), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ovtest
