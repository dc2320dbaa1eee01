// State: the byte chunk, the framework's own reader, and the host framing of getState/setState.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ovtest {

using iplug::IByteChunk;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;

namespace {

// A copy of the chunk's bytes, so streams and chunks can be compared as vectors.
std::vector<char> bytesOf(const IByteChunk& chunk) {
    return std::vector<char>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

// A stream of the framework's own layout: one float64 per parameter, then an int32.
std::vector<char> paramsStream(std::vector<double> values, std::int32_t bypass) {
    IByteChunk chunk;
    for (double v : values) chunk.Put(&v);
    chunk.Put(&bypass);
    return bytesOf(chunk);
}

// A plug-in whose state is a tagged header, its parameters and its own trailing bypass field:
// the reader returns the position of that field, as a plug-in's own layout does.
class TaggedPlug : public TestPlug {
public:
    // A fixed header value that UnserializeState compares against; any other leading int32 is
    // rejected.
    static constexpr std::int32_t kTag = 0x54455354;
    bool SerializeState(IByteChunk& chunk) const override {
        chunk.Put(&kTag);
        SerializeParams(chunk);
        const std::int32_t bypass = GetBypassed() ? 1 : 0;
        chunk.Put(&bypass);
        // The bypass is written into the plug-in's own layout, ahead of anything the host framing
        // adds.
        return chunk.Size() > 0;
    }
    int UnserializeState(const IByteChunk& chunk, int startPos) override {
        std::int32_t tag = 0;
        const int pos = chunk.Get(&tag, startPos);
        // On a wrong tag or a read past the end it returns -1, which makes setState fail.
        if (pos < 0 || tag != kTag) return -1;
        // Returns the position after the parameters, where this layout's own bypass field begins.
        return UnserializeParams(chunk, pos);
    }
};

}  // namespace

TEST(IByteChunk, LittleEndianAndBoundsChecked) {
    IByteChunk chunk;
    const std::int32_t tag = 0x4F565331;
    const double value = -0.30000001192092896;
    // Put returns the new size of the chunk: 4 after the int32, then 12 after the double.
    EXPECT_EQ(chunk.Put(&tag), 4);
    EXPECT_EQ(chunk.Put(&value), 12);
    // The first byte stored is the lowest byte of the tag, which is what little-endian order
    // means.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetData()), 4), "1SVO");

    std::int32_t tagBack = 0;
    double valueBack = 0.0;
    EXPECT_EQ(chunk.Get(&tagBack, 0), 4);
    EXPECT_EQ(chunk.Get(&valueBack, 4), 12);
    EXPECT_EQ(tagBack, tag);
    EXPECT_EQ(valueBack, value);

    // Reads that do not fit return -1 and leave the output alone, also where 32-bit sums wrap.
    for (int pos : {-1, 5, 12, std::numeric_limits<int>::max() - 2}) {
        double untouched = 7.0;
        EXPECT_EQ(chunk.Get(&untouched, pos), -1) << pos;
        EXPECT_EQ(untouched, 7.0);
    }
    char buffer[4];
    EXPECT_EQ(chunk.GetBytes(buffer, -4, 0), -1);
    EXPECT_EQ(chunk.GetBytes(buffer, std::numeric_limits<int>::max(), 8), -1);
    EXPECT_EQ(chunk.PutBytes(buffer, -1), 0);
    EXPECT_EQ(chunk.Size(), 0) << "a failed growth leaves a detectable empty chunk";
}

// Four float64 values give a result of 32, the position just past them.
TEST(UnserializeParams, AppliesAllOrNothingAndDefaultsNonFiniteValues) {
    auto plug = make();
    IByteChunk full;
    for (double v : {1.0, 2.0, 5.0, std::numeric_limits<double>::infinity()}) full.Put(&v);
    plug->GetParam(kWidth)->Set(40.0);
    EXPECT_EQ(plug->UnserializeParams(full, 0), 32);
    EXPECT_EQ(plug->GetParam(kGainOn)->Value(), 1.0);
    EXPECT_EQ(plug->GetParam(kMode)->Value(), 2.0);
    EXPECT_EQ(plug->GetParam(kAttack)->Value(), 5.0);
    // The constructor default for kWidth is 0.0, which replaces the infinity.
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), 0.0) << "a non-finite value gives the default";
    ASSERT_EQ(plug->uiChanges.size(), static_cast<size_t>(kNumParams));
    // One notification per parameter, each marked as a preset recall.
    EXPECT_EQ(plug->uiChanges.front().second, iplug::kPresetRecall);

    // Cut inside the values: nothing changes and nothing is notified.
    plug->uiChanges.clear();
    // 20 bytes hold two whole values and half a third, yet not even the first two are applied.
    IByteChunk cut(full.GetData(), 20);
    plug->GetParam(kGainOn)->Set(0.0);
    EXPECT_EQ(plug->UnserializeParams(cut, 0), -1);
    EXPECT_EQ(plug->GetParam(kGainOn)->Value(), 0.0);
    EXPECT_TRUE(plug->uiChanges.empty());
    // A negative start position is refused outright.
    EXPECT_EQ(plug->UnserializeParams(full, -8), -1);
}

TEST(HostState, GetStateWritesTheChunkThenTheBypassOnceMore) {
    auto plug = make();
    setUp(*plug);
    plug->GetParam(kAttack)->Set(3.25);
    plug->setParamNormalized(iplug::kBypassParamId, 1.0);
    Steinberg::tresult result = Steinberg::kInternalError;
    const std::vector<char> stream = savedState(*plug, &result);
    EXPECT_EQ(result, kResultOk);
    IByteChunk expected;
    // Expected stream: the plug-in's own chunk (here four float64 values, 32 bytes) and then the
    // host framing's extra int32 bypass, 36 bytes in all.
    plug->SerializeState(expected);
    const std::int32_t bypass = 1;
    expected.Put(&bypass);
    EXPECT_EQ(stream, bytesOf(expected));
    EXPECT_EQ(stream.size(), kNumParams * 8u + 4u);
}

TEST(HostState, SetStateReadsInPiecesAndTakesTheBypassWhereTheReaderStopped) {
    struct Case {
        const char* what;
        std::vector<char> bytes;
        Steinberg::int32 maxRead;
        Steinberg::tresult result;
        bool bypass;
        bool shortReadFails = false;
    };
    // The framework's own layout; the reader returns 32, where the int32 follows.
    std::vector<char> bypassOn = paramsStream({1.0, 1.0, 2.5, -20.0}, 1);
    std::vector<char> withTrailingCopy = bypassOn;
    withTrailingCopy.insert(withTrailingCopy.end(), {0, 0, 0, 0});
    std::vector<char> noBypassField(bypassOn.begin(), bypassOn.begin() + 32);
    std::vector<char> cutValues(bypassOn.begin(), bypassOn.begin() + 30);
    // maxRead caps the bytes returned per read; shortReadFails makes the final short read report a
    // failure, which must not fail setState once the data is in.
    const Case cases[] = {
        {"one read", bypassOn, 1 << 30, kResultOk, true},
        {"pieces of 7 bytes", bypassOn, 7, kResultOk, true},
        {"a short last piece reported as a failure", bypassOn, 128, kResultOk, true, true},
        {"the appended copy is not read", withTrailingCopy, 128, kResultOk, true},
        {"no int32 after the values", noBypassField, 128, kResultFalse, false},
        {"cut inside the values", cutValues, 128, kResultFalse, false},
    };
    for (const Case& c : cases) {
        auto plug = make();
        setUp(*plug);
        fakes::MemoryStream stream(c.bytes);
        stream.maxRead = c.maxRead;
        stream.shortReadFails = c.shortReadFails;
        EXPECT_EQ(component(*plug)->setState(&stream), c.result) << c.what;
        EXPECT_EQ(plug->GetBypassed(), c.bypass) << c.what;
        EXPECT_EQ(plug->getParamNormalized(iplug::kBypassParamId), c.bypass ? 1.0 : 0.0) << c.what;
        if (c.result == kResultOk) {
            EXPECT_EQ(plug->GetParam(kAttack)->Value(), 2.5) << c.what;
            EXPECT_EQ(plug->GetParam(kWidth)->Value(), -20.0) << c.what;
        }
    }
}

TEST(HostState, LargeStreamIsReadWholeIn128BytePieces) {
    auto plug = make();
    setUp(*plug);
    std::vector<char> bytes = paramsStream({0.0, 2.0, 1.0, 5.0}, 1);
    bytes.resize(1000, 0);
    fakes::MemoryStream stream(bytes);
    EXPECT_EQ(component(*plug)->setState(&stream), kResultOk);
    // All 1000 bytes are consumed even though the state itself uses only 36.
    EXPECT_EQ(stream.pos, 1000);
    EXPECT_EQ(stream.reads, 9) << "eight pieces of 128 bytes and the read that finds the end";
}

TEST(HostState, FailedReadChangesNoBypass) {
    // A reader result of -1 ends setState at once; nothing is read at a position before the
    // stream and the host bypass stays as it was.
    auto plug = make();
    // Replacing the object runs the Release deleter on the first plug-in.
    plug.reset(new TaggedPlug);
    setUp(*plug);
    plug->setParamNormalized(iplug::kBypassParamId, 0.0);
    std::vector<char> untagged = paramsStream({1.0, 1.0, 2.5, -20.0}, 1);
    fakes::MemoryStream stream(untagged);
    // The untagged stream fails the tag check, so setState returns false and the bypass set before
    // stays off.
    EXPECT_EQ(component(*plug)->setState(&stream), kResultFalse);
    EXPECT_FALSE(plug->GetBypassed());

    // Its own layout round-trips, the bypass coming from its own field.
    plug->setParamNormalized(iplug::kBypassParamId, 1.0);
    plug->GetParam(kMode)->Set(2.0);
    fakes::MemoryStream saved(savedState(*plug));
    // 4 tag bytes, 32 parameter bytes, its own 4-byte bypass field, and the 4 bytes the host
    // framing appends: 44 in all.
    EXPECT_EQ(saved.data.size(), 4u + kNumParams * 8u + 4u + 4u);
    auto other = make();
    other.reset(new TaggedPlug);
    setUp(*other);
    EXPECT_EQ(component(*other)->setState(&saved), kResultOk);
    EXPECT_TRUE(other->GetBypassed());
    EXPECT_EQ(other->GetParam(kMode)->Value(), 2.0);
    // Saving the restored plug-in reproduces the same bytes.
    EXPECT_EQ(savedState(*other), saved.data);
}

TEST(HostState, ControllerStateIsEmptyAndComponentStateIsNotReadTwice) {
    auto plug = make();
    setUp(*plug);
    fakes::MemoryStream controllerState;
    EXPECT_EQ(controller(*plug)->getState(&controllerState), kResultOk);
    EXPECT_TRUE(controllerState.data.empty());

    fakes::MemoryStream state(paramsStream({1.0, 1.0, 2.5, -20.0}, 1));
    EXPECT_EQ(controller(*plug)->setState(&state), kResultOk);
    EXPECT_EQ(controller(*plug)->setComponentState(&state), kResultOk);
    // Neither call reads the stream, and the 1 stored in it does not turn the bypass on.
    EXPECT_EQ(state.reads, 0);
    EXPECT_FALSE(plug->GetBypassed());
}

}  // namespace ovtest
