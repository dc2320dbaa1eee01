/*
 * Checks that the plug-in's state chunk is written and read back bit for bit, and that damaged
 * input never half-applies. ChunkBuilder writes a chunk field by field: tag, version, accent,
 * editor width and height, name length, name bytes, modified flag, value count, float64 values and
 * a bypass flag. Any field can be overridden to build damaged or unusual chunks. The serialize and
 * unserialize helpers wrap the plug-in's own calls, and expectStoredChunk compares written bytes
 * with stored hex files. StoredChunksRestore then reads those files back, so a fault shared by
 * writer and reader still shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "PluginHarness.h"
#include "tests/support/ExpectedFiles.h"
#include "framework/core/IByteChunk.h"
#include "plugin/StateChunk.h"

namespace ovtest {

using namespace ombrevallis::plugin;

namespace {

// Collects each parameter's table default in parameter order; tests use it as the fallback a
// missing or rejected value must take.
std::vector<double> defaults(Ombrevallis& p) {
    std::vector<double> v;
    for (int i = 0; i < kParameterCount; ++i) v.push_back(p.GetParam(i)->GetDefault());
    return v;
}

// A chunk of this layout, field by field; any field can be set to a damaged value.
struct ChunkBuilder {
    // The defaults form a valid chunk: accent 2 and the 880 x 628 base editor size, with an
    // 11-byte name.
    std::int32_t accent = 2;
    std::int32_t width = 880;
    std::int32_t height = 628;
    std::string name = "Warm master";
    // Left empty, the written length matches the name; set, it can disagree with the bytes that
    // follow, which the damaged cases rely on.
    std::optional<std::int32_t> nameLength;  // default: the name's length
    std::int32_t modified = 1;
    std::optional<std::int32_t> count;  // default: the number of values
    std::vector<double> values;
    std::int32_t bypass = 1;

    // The six int32 header fields take 24 bytes, so the name starts at offset 24 and the name
    // length sits at offset 20.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b;
        appendInt32(b, kStateTag);
        appendInt32(b, kStateVersion);
        appendInt32(b, accent);
        appendInt32(b, width);
        appendInt32(b, height);
        appendInt32(b, nameLength.value_or(static_cast<std::int32_t>(name.size())));
        b.insert(b.end(), name.begin(), name.end());
        appendInt32(b, modified);
        appendInt32(b, count.value_or(static_cast<std::int32_t>(values.size())));
        for (double v : values) appendFloat64(b, v);
        appendInt32(b, bypass);
        return b;
    }
};

// Values other than the defaults, inside every range, for the 45 parameters.
std::vector<double> soundValues(Ombrevallis& p) {
    // The ceiling value below is the double just beyond -1, so any trip through single precision
    // would show as a mismatch.
    std::vector<double> v = defaults(p);
    v[kBypass] = 1;
    v[kSmootherDepth] = 37.5;
    v[kSmootherAttack] = 3.25;
    v[nodeFreq(2)] = 1234.5;
    v[nodeQ(4)] = 2.75;
    v[kWidth] = -42.125;
    v[kWidthMode] = 2;
    v[kLimiterCeiling] = -1.0000000000000002;
    v[kLimiterLink] = 1;
    return v;
}

// Wraps the bytes in a chunk without copying logic of its own and returns UnserializeState's
// result, which these tests read as the position after the values, or -1 on failure.
int unserialize(Ombrevallis& p, const std::vector<std::uint8_t>& bytes, int start = 0) {
    const iplug::IByteChunk chunk(bytes.data(), static_cast<int>(bytes.size()));
    return p.UnserializeState(chunk, start);
}

// Serialization must report success; the returned vector holds exactly the chunk's bytes.
std::vector<std::uint8_t> serialize(const Ombrevallis& p) {
    iplug::IByteChunk chunk;
    EXPECT_TRUE(p.SerializeState(chunk));
    return {chunk.GetData(), chunk.GetData() + chunk.Size()};
}

// Reads the plug-in's current value for every parameter, not the defaults.
std::vector<double> values(const Ombrevallis& p) {
    std::vector<double> v;
    for (int i = 0; i < kParameterCount; ++i) v.push_back(p.param(i));
    return v;
}

std::vector<std::string> parameterNames() {
    std::vector<std::string> names;
    for (const auto& p : parameterTable()) names.push_back(p.name);
    return names;
}

// The stored chunk `name` of the plug-in's own layout, compared byte for byte with `bytes`.
void expectStoredChunk(const std::string& name, const std::vector<std::uint8_t>& bytes, const std::string& what) {
    // The field annotations are derived from the bytes themselves, using the parameter names for
    // the values.
    expectStoredBytes(name, bytes, "# " + what + "\n# Bytes in file order; \"#\" starts a comment.\n",
                      taggedStateFields(bytes, parameterNames()));
}

// A named, modified sound at accent 3, host bypass off.
void setNamedSound(Instance& source) {
    const auto sound = soundValues(*source);
    for (int i = 0; i < kParameterCount; ++i) source.setParam(i, sound[i]);
    // Accent 3 differs from the builder's 2 and from a fresh instance's accent, so a restore that
    // skips the accent shows.
    source->setAccentIndex(3);
    source->currentPresetName = "Warm master";
    source->modifiedBase = true;
}

}  // namespace

TEST(State, FreshInstanceWritesTheDefaultChunkAndTheHostStreamAddsTheBypass) {
    Instance instance;
    const auto bytes = serialize(*instance);
    expectStoredChunk("state-fresh.hex", bytes, "The state chunk of a fresh instance.");

    // The host's stream: the chunk with its own bypass field, then the host's copy.
    EXPECT_EQ(instance.hostState(), [&] {
        auto stream = bytes;
        // Four zero bytes: the host's copy of the bypass, off for a fresh instance.
        stream.insert(stream.end(), {0, 0, 0, 0});
        return stream;
    }());
    instance.setHostBypass(true);
    const auto stream = instance.hostState();
    // 396 chunk bytes for an empty name plus the host's 4; the last 8 bytes are the chunk's bypass
    // field and the host's copy, both 1 as little-endian int32.
    ASSERT_EQ(stream.size(), 400u);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + 392, stream.end()),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(State, RoundTripRestoresEverythingExactly) {
    Instance source;
    setNamedSound(source);
    const auto sound = soundValues(*source);
    const auto bytes = serialize(*source);
    expectStoredChunk("state-named.hex", bytes, "The state chunk of a named, modified sound at accent 3.");
    // 396 bytes for an empty name, plus the 11 bytes of the name.
    ASSERT_EQ(bytes.size(), 396u + 11u);

    Instance target;
    // The result stops before the 4-byte bypass field: 24 + 11 + 8 + 360 = 403.
    EXPECT_EQ(unserialize(*target, bytes), 392 + 11);
    EXPECT_EQ(values(*target), sound);
    EXPECT_EQ(target->accentIndex.load(), 3);
    EXPECT_EQ(target->currentPresetName, "Warm master");
    EXPECT_TRUE(target->modifiedBase);
    // A restore asks for a new snapshot of the sound.
    EXPECT_TRUE(target->retakeSnapshot.load());
    EXPECT_EQ(serialize(*target), bytes);

    // Through the host's state calls too: bit-exact, host bypass included.
    source.setHostBypass(true);
    const auto stream = source.hostState();
    MemoryStream in(stream);
    ASSERT_EQ(target.setHostState(&in), Steinberg::kResultOk);
    EXPECT_TRUE(target->GetBypassed());
    // Re-serializing after a host restore must reproduce the source's stream byte for byte, host
    // bypass included.
    EXPECT_EQ(target.hostState(), stream);
}

TEST(State, ValueCountsBelowAndAboveFortyFive) {
    Instance instance;
    const auto sound = soundValues(*instance);
    struct Case {
        int count;
        int applied;
    };
    for (const Case c : {Case{40, 40}, Case{45, 45}, Case{50, 45}, Case{0, 0}}) {
        ChunkBuilder b;
        // Up to 45 real values are taken from the sound; for count 50, five extra zeros follow,
        // which are read but never applied.
        b.values.assign(sound.begin(), sound.begin() + std::min(c.count, kParameterCount));
        b.values.resize(static_cast<std::size_t>(c.count), 0.0);
        Instance target;
        // Each value in the chunk is read, even past 45: for count 50 the result is 24 + 11 + 8 +
        // 400 = 443.
        EXPECT_EQ(unserialize(*target, b.bytes()), 24 + 11 + 8 + 8 * c.count) << c.count;
        const auto got = values(*target);
        const auto fallback = defaults(*target);
        for (int i = 0; i < kParameterCount; ++i)
            EXPECT_EQ(got[i], i < c.applied ? sound[i] : fallback[i]) << "count " << c.count << ", parameter " << i;
    }
}

TEST(State, DamagedChunksNeverHalfApplyNorReadOutsideTheBytes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    enum class Outcome { Restored, Unchanged, FellBack };
    struct Case {
        const char* what;
        void (*damage)(ChunkBuilder&, std::vector<std::uint8_t>&);
        Outcome outcome;
        // FellBack's 360 is 45 float64 values read as a bare stream of plain values.
        int result;  // expected return value; 0 = don't care (fallback over garbage)
    };
    const Case cases[] = {
        {"cut inside the values", [](ChunkBuilder&, std::vector<std::uint8_t>& b) { b.resize(24 + 11 + 8 + 8 * 20); },
         Outcome::Unchanged, -1},
        {"cut before the last value",
         [](ChunkBuilder&, std::vector<std::uint8_t>& b) { b.erase(b.end() - 5, b.end()); }, Outcome::Unchanged, -1},
        {"name length near 2^31",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             // The name length is so large that the declared name runs far beyond the bytes.
             c.nameLength = 0x7FFFFFF8;
             b = c.bytes();
         },
         Outcome::FellBack, 360},
        {"negative name length",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             c.nameLength = -8;
             b = c.bytes();
         },
         Outcome::FellBack, 360},
        {"negative count",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             c.count = -1;
             b = c.bytes();
         },
         Outcome::FellBack, 360},
        {"count far beyond the bytes",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             c.count = 0x7FFFFFFF;
             b = c.bytes();
         },
         Outcome::Unchanged, -1},
        {"header cut", [](ChunkBuilder&, std::vector<std::uint8_t>& b) { b.resize(20); }, Outcome::Unchanged, -1},
        {"cut inside the bypass flag",
         [](ChunkBuilder&, std::vector<std::uint8_t>& b) { b.erase(b.end() - 2, b.end()); }, Outcome::Unchanged, -1},
        {"bare values without the bypass flag",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             // Only the 45 raw doubles, with no header and no trailing bypass int32.
             b.assign(8 * c.values.size(), 0);
             for (std::size_t i = 0; i < c.values.size(); ++i) std::memcpy(b.data() + 8 * i, &c.values[i], 8);
         },
         Outcome::Unchanged, -1},
        {"values that are not finite",
         [](ChunkBuilder& c, std::vector<std::uint8_t>& b) {
             c.values[kSmootherDepth] = nan;
             c.values[kWidth] = inf;
             c.values[kLimiterCeiling] = -inf;
             b = c.bytes();
         },
         Outcome::Restored, 24 + 11 + 8 + 8 * 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance target;
        // The target holds a sound of its own that a failed read must leave alone.
        const std::vector<double> before = [&] {
            std::vector<double> v = defaults(*target);
            v[kSmootherRelease] = 123.0;
            v[kWidth] = 12.0;
            return v;
        }();
        for (int i = 0; i < kParameterCount; ++i) target.setParam(i, before[i]);
        target->setAccentIndex(1);
        target->currentPresetName = "Before";
        // Cleared so the case can check that a failed read or the fallback never asks for a
        // relayout.
        target->relayoutRequested.store(false);

        ChunkBuilder builder;
        builder.values = soundValues(*target);
        std::vector<std::uint8_t> bytes = builder.bytes();
        // A case either edits the finished bytes directly or changes a builder field and rebuilds
        // them.
        c.damage(builder, bytes);
        const int result = unserialize(*target, bytes);
        EXPECT_EQ(result, c.result);

        if (c.outcome == Outcome::Restored) {
            // Each value that is not finite takes its parameter's default while the rest of the
            // sound applies.
            auto expected = soundValues(*target);
            expected[kSmootherDepth] = target->GetParam(kSmootherDepth)->GetDefault();
            expected[kWidth] = target->GetParam(kWidth)->GetDefault();
            expected[kLimiterCeiling] = target->GetParam(kLimiterCeiling)->GetDefault();
            EXPECT_EQ(values(*target), expected);
            EXPECT_EQ(target->currentPresetName, "Warm master");
            // The accent comes from the chunk, the builder's 2, not the target's 1.
            EXPECT_EQ(target->accentIndex.load(), 2);
        } else {
            // Neither a failed read nor the plain-values fallback touches accent and name.
            EXPECT_EQ(target->currentPresetName, "Before");
            EXPECT_EQ(target->accentIndex.load(), 1);
            EXPECT_FALSE(target->relayoutRequested.load());
            if (c.outcome == Outcome::Unchanged) {
                // A fallback over garbage leaves values undefined for this test, so only the
                // Unchanged cases compare them.
                EXPECT_EQ(values(*target), before);
            }
        }
    }
}

TEST(State, StoredEditorSizeIsFittedBeforeTheNextEditorOpens) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t width, height;
        float windowScale;
        int storedWidth;
        int editorWidth, editorHeight;  // the delegate's size afterwards
    };
    const Case cases[] = {
        {1000, 500, 1, 880, 880, 628},        // wrong aspect: the base size
        {1232, 879, 1, 1232, 1232, 879},      // scale 1.4 kept
        {2000, 1427, 1, 2000, 1760, 1256},    // clamped to the upper limits
        {1232, 879, 1.4f, 1232, 1725, 1231},  // at a window scale of 1.4
        {1232, 879, nan, 1232, 1232, 879},    // a scale that is not a number counts as 1
        {1232, 879, -2, 1232, 1232, 879},
        {2000000000, 1427000000, 1, 2000000000, 1760, 1256},  // huge: clamped in float
        {0, 628, 1, 0, 1100, 785},                            // not applied
        {880, -5, 1, 880, 1100, 785},
    };
    for (const Case& c : cases) {
        Instance target;
        // Starts away from the base size so that a stored size that is not applied leaves 1100 x
        // 785 in place.
        target->SetEditorSize(1100, 785);
        target->windowScale = c.windowScale;
        ChunkBuilder b;
        b.width = c.width;
        b.height = c.height;
        b.values = defaults(*target);
        ASSERT_GT(unserialize(*target, b.bytes()), 0);
        EXPECT_EQ(target->storedEditorWidth, c.storedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(target->GetEditorWidth(), c.editorWidth) << c.width << " x " << c.height << " at " << c.windowScale;
        EXPECT_EQ(target->GetEditorHeight(), c.editorHeight) << c.width << " x " << c.height << " at " << c.windowScale;
    }
}

TEST(State, AccentOutsideTheTableReadsAsGreen) {
    struct Case {
        std::int32_t stored;
        int before;
        int after;
        bool relayout;
    };
    // Accents 9 and -1 fall outside the table and read as 0; a relayout is requested only when the
    // accent actually changes, so 9 over 0 and 4 over 4 request none.
    for (const Case c :
         {Case{9, 5, 0, true}, Case{-1, 5, 0, true}, Case{9, 0, 0, false}, Case{4, 4, 4, false}, Case{4, 5, 4, true}}) {
        Instance target;
        target->accentIndex.store(c.before);
        target->relayoutRequested.store(false);
        ChunkBuilder b;
        b.accent = c.stored;
        b.values = defaults(*target);
        unserialize(*target, b.bytes());
        EXPECT_EQ(target->accentIndex.load(), c.after) << c.stored;
        EXPECT_EQ(target->relayoutRequested.load(), c.relayout) << c.stored << " over " << c.before;
    }
}

TEST(State, ANameIsCutAtItsFirstZeroByte) {
    Instance instance;
    instance->currentPresetName = std::string("Air\0y", 5);
    const auto bytes = serialize(*instance);
    // Offset 20 is the name length field; the stored name stops at the zero byte, so 3 is written
    // and the chunk grows by 3.
    EXPECT_EQ(readInt32(bytes.data() + 20), 3);
    EXPECT_EQ(bytes.size(), 396u + 3u);

    ChunkBuilder b;
    b.name = std::string("Bass\0Drum", 9);
    b.values = defaults(*instance);
    // The reader consumes all 9 declared name bytes (32 + 9 + 360) but keeps the name only up to
    // the zero byte.
    EXPECT_EQ(unserialize(*instance, b.bytes()), 32 + 9 + 8 * 45);
    EXPECT_EQ(instance->currentPresetName, "Bass");
}

TEST(State, AStreamOfPlainValuesRestoresThroughTheFallbackAndTheHostBypassFollows) {
    // The framework's own layout: the named sound's 45 values, then a host bypass of 1.
    if (regeneratingExpectedFiles()) {
        Instance source;
        setNamedSound(source);
        source.setHostBypass(true);
        const auto chunk = serialize(*source);
        // Skips the 24-byte header, the 11-byte name, and the modified and count fields, leaving
        // the 45 values and the host bypass.
        const std::vector<std::uint8_t> plain(chunk.begin() + 32 + 11, chunk.end());
        expectStoredBytes("state-plain-values.hex", plain,
                          "# A stream of bare values: 45 float64 values and the host bypass.\n"
                          "# Bytes in file order; \"#\" starts a comment.\n",
                          valueFields(plain, 0, kParameterCount, parameterNames()));
        // While regenerating, the file has just been written, so nothing is checked against it.
        return;
    }
    Instance instance;
    const auto sound = soundValues(*instance);
    const auto bytes = expectedBytes("state-plain-values.hex");
    ASSERT_EQ(bytes.size(), 8u * kParameterCount + 4u);
    MemoryStream stream(bytes);
    ASSERT_EQ(instance.setHostState(&stream), Steinberg::kResultOk);
    EXPECT_EQ(values(*instance), sound);
    EXPECT_TRUE(instance->GetBypassed());
    // The fallback restores values and bypass only; the instance's own accent 5 stays.
    EXPECT_EQ(instance->accentIndex.load(), 5);  // the fallback leaves the rest alone
}

TEST(State, StoredChunksRestore) {
    // Read back from the files, so that a fault the writer and reader share still shows.
    Instance fresh;
    const auto defaultsOfTable = expectedDefaults();
    ASSERT_EQ(defaultsOfTable.size(), std::size_t{kParameterCount});
    Instance named;
    const auto freshBytes = expectedBytes("state-fresh.hex");
    const auto namedBytes = expectedBytes("state-named.hex");
    // An empty name: 24 + 8 + 360 = 392.
    EXPECT_EQ(unserialize(*named, freshBytes), 392);
    EXPECT_EQ(values(*named), defaultsOfTable);
    EXPECT_EQ(unserialize(*named, namedBytes), 392 + 11);
    EXPECT_EQ(values(*named), soundValues(*fresh));
    EXPECT_EQ(named->accentIndex.load(), 3);
    EXPECT_EQ(named->currentPresetName, "Warm master");
    EXPECT_TRUE(named->modifiedBase);
}

}  // namespace ovtest
