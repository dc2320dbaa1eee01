// The built bundle's state through the host's getState/setState: the chunk's bytes, the
// stream's framing, round trips and streams that must change nothing.
#include "tests/support/ExpectedFiles.h"
#include "tests/bundle/BundleHost.h"

#include "framework/graphics/linux/IOffscreenEditorView.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace ovtest {
namespace {

using BundleState = BundleTest;
using Bytes = std::vector<std::uint8_t>;

// This is the host bypass id, apart from the ids 0..44 that the loops below treat as the plug-in's
// own parameters.
constexpr Steinberg::Vst::ParamID kHostBypass = 65536;

// Reads four bytes at `at` as a little-endian int32. Byte at+3 is shifted in first, so it ends up
// most significant; the bytes 01 00 00 00 give 1. b.at throws std::out_of_range past the end, so a
// short stream fails the test instead of reading out of bounds.
std::int32_t int32At(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(v);
}

// Reads eight little-endian bytes the same way and copies the bit pattern into a double with
// memcpy, which mirrors Writer::f64.
double doubleAt(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    double d = 0.0;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

/// Little-endian chunk writing for hand-made states.
struct Writer {
    Bytes bytes;
    // Writes the lowest byte first. The cast to uint32_t makes the shifts well defined for
    // negative values, and returning *this lets the writes chain.
    Writer& i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    // Writes the double's bit pattern lowest byte first, so doubleAt reads back the identical
    // value, including non-short decimals.
    Writer& f64(double d) {
        std::uint64_t v = 0;
        std::memcpy(&v, &d, sizeof v);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Appends the raw characters with no length and no terminator; callers write the length
    // themselves, as stateStream does.
    Writer& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};

std::vector<double> defaults() { return ovtest::expectedDefaults(); }

/// A chunk in the plug-in's own layout, followed by the host's copy of the bypass flag.
Bytes stateStream(int accent, const std::string& name, int modified, const std::vector<double>& values, int bypass,
                  int appendedBypass) {
    Writer w;
    // Offsets follow from this header: tag 0..3, version 4, accent 8, width 12, height 16, name
    // length 20, and the name from 24.
    w.text("1SVO").i32(1).i32(accent).i32(880).i32(628).i32(static_cast<std::int32_t>(name.size())).text(name);
    // With a name of n bytes, the modified flag sits at 24+n, the value count at 28+n and the
    // values from 32+n.
    w.i32(modified).i32(static_cast<std::int32_t>(values.size()));
    for (double v : values) w.f64(v);
    // With an empty name and 45 values, the chunk's bypass is at 392 and the host's copy at 396,
    // for 400 bytes in all.
    w.i32(bypass).i32(appendedBypass);
    return w.bytes;
}

TEST_F(BundleState, FreshInstanceWritesTheDocumentedStream) {
    const auto state = instance().saveState();
    ASSERT_TRUE(state.has_value());
    // 400 bytes is 32 header bytes, plus 45 × 8 value bytes, plus the two bypass ints, for the
    // empty name.
    ASSERT_EQ(state->size(), 400u);
    // The stored chunk of a fresh instance, then the host's copy of the bypass flag.
    Bytes expected = ovtest::expectedBytes("state-fresh.hex");
    // The expected file holds only the chunk, so four zero bytes are appended for the host's copy
    // of the bypass flag, which is off.
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(*state, expected);
    // The same bytes must come out of the hand-built stream: accent 5, an empty name, not
    // modified, the defaults and both flags 0.
    EXPECT_EQ(*state, stateStream(5, "", 0, defaults(), 0, 0));
}

TEST_F(BundleState, HostBypassIsWrittenTwice) {
    auto& instance = this->instance();
    // The third field is the 64-bit sample flag, as RealTime's exercise passes it, so this is a
    // 32-bit, 64-frame stereo setup.
    setup({48000.0, 64, false, Layout::StereoToStereo, false});
    std::vector<float> buffer(64);
    // One silent buffer feeds both input channels; only the queued change matters here.
    const float* in[] = {buffer.data(), buffer.data()};
    std::vector<float> l(64), r(64);
    float* out[] = {l.data(), r.data()};
    instance.queueChange(kHostBypass, 1.0);
    // The queued change reaches the plug-in only through this process call, so it must come before
    // saveState.
    ASSERT_EQ(instance.process(in, out, 64), Steinberg::kResultOk);
    const auto state = instance.saveState();
    ASSERT_TRUE(state.has_value());
    ASSERT_EQ(state->size(), 400u);
    // Bypass is on in both places: the chunk's own flag at 392 and the host's copy at 396.
    EXPECT_EQ(int32At(*state, 392), 1);
    EXPECT_EQ(int32At(*state, 396), 1);
}

TEST(BundleStateRestore, RoundTripIsBitExact) {
    std::string error;
    auto source = openPlugin(error);
    ASSERT_TRUE(source) << error;
    // Values that are not short decimals, from the host's normalised side.
    for (Steinberg::Vst::ParamID id = 0; id < 45; ++id)
        source->instance->setNormalized(id, std::fmod(0.013 + 0.0217 * id * 7.0, 1.0));
    // Values come from fmod(0.013 + 0.1519 × id, 1): id 1 gives 0.1649, and id 7 gives 1.0763,
    // which wraps to 0.0763.
    const auto saved = source->instance->saveState();
    ASSERT_TRUE(saved.has_value());
    // A hand-made stream with a name holding bytes outside ASCII, the modified flag set, and both
    // bypass flags on.
    const auto named = stateStream(2, "Master \xC2\xB7 A", 1, defaults(), 1, 1);

    // Each stream is loaded into a fresh instance and must save back byte for byte, so nothing is
    // normalised or dropped on the way.
    for (const Bytes* bytes : {&*saved, &named}) {
        auto target = openPlugin(error);
        ASSERT_TRUE(target) << error;
        ASSERT_EQ(target->instance->loadState(*bytes), Steinberg::kResultOk);
        const auto again = target->instance->saveState();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *bytes);
    }
    auto target = openPlugin(error);
    ASSERT_TRUE(target) << error;
    ASSERT_EQ(target->instance->loadState(*saved), Steinberg::kResultOk);
    for (Steinberg::Vst::ParamID id = 0; id < 45; ++id)
        EXPECT_EQ(target->instance->normalized(id), source->instance->normalized(id)) << id;
}

TEST(BundleStateRestore, StreamsRestoreOrChangeNothing) {
    auto marked = defaults();
    marked[2] = 33.3;
    marked[40] = -6.0;
    // The marked state moves parameters 2 and 40 and turns both bypass flags on. Each case loads
    // it first, so a stream that changes nothing leaves it visible.
    const Bytes markedState = stateStream(1, "Marked", 0, marked, 1, 1);

    auto loud = defaults();
    loud[2] = 80.0;
    loud[41] = -1.0;
    Bytes ownChunkOnly = stateStream(3, "Loud", 1, loud, 1, 1);
    // Dropping the last four bytes removes the host's copy and leaves the plug-in's chunk alone.
    ownChunkOnly.resize(ownChunkOnly.size() - 4);
    Writer tagless;
    for (double v : loud) tagless.f64(v);
    // This stream is only the 45 doubles and one int32, with no tag or header. The case expects
    // the values to load while the marked header, including its name, stays.
    tagless.i32(1);
    // The values start at 32 + 6 = 38 for the name "Marked", so 200 bytes end 2 bytes into value
    // 20, which spans 198..205.
    const Bytes cutInValues(markedState.begin(), markedState.begin() + 200);
    struct Case {
        const char* name;
        Bytes stream;
        Steinberg::tresult result;
        bool restores;      // the state afterwards is this stream's own
        double hostBypass;  // the host bypass afterwards (the marked state has it on)
    };
    const Case cases[] = {
        {"full stream", stateStream(3, "Loud", 1, loud, 1, 1), Steinberg::kResultOk, true, 1.0},
        {"chunk without the host's copy", ownChunkOnly, Steinberg::kResultOk, true, 1.0},
        {"the chunk's own flag wins", stateStream(3, "Loud", 1, loud, 0, 1), Steinberg::kResultOk, true, 0.0},
        {"values only, then the flag", tagless.bytes, Steinberg::kResultOk, false, 1.0},
        {"cut inside the values", cutInValues, Steinberg::kResultFalse, false, 1.0},
        {"empty", Bytes{}, Steinberg::kResultFalse, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto host = openPlugin(error);
        ASSERT_TRUE(host) << error;
        auto& instance = *host->instance;
        ASSERT_EQ(instance.loadState(markedState), Steinberg::kResultOk);
        const auto before = instance.saveState();
        // The state is saved before and after each load, so a failing load can be checked to leave
        // it byte for byte unchanged.
        EXPECT_EQ(instance.loadState(c.stream), c.result);
        const auto after = instance.saveState();
        ASSERT_TRUE(after.has_value());
        if (c.result != Steinberg::kResultOk) {
            EXPECT_EQ(after, before);
        } else if (c.restores) {
            auto expected =
                stateStream(3, "Loud", 1, loud, static_cast<int>(c.hostBypass), static_cast<int>(c.hostBypass));
            EXPECT_EQ(*after, expected);
        } else {
            for (std::size_t i = 0; i < 45; ++i)
                EXPECT_EQ(doubleAt(*after, 32 + 6 + 8 * i), loud[i]) << "parameter " << i;  // name "Marked"
        }
        // In every case, failing ones included, the host bypass must end up as the case's expected
        // 1.0 or 0.0.
        EXPECT_EQ(instance.normalized(kHostBypass), c.hostBypass);
    }
}

/// The instance's view, its editor opened without a window (as the host opens it, at the size
/// the view asks for) until close() or the end of its scope.
class OffscreenEditor {
public:
    // The default initialisers leave offscreen null and open false until the body runs. open
    // becomes true only when opening was asked for, the interface was found and attachOffscreen
    // succeeded.
    explicit OffscreenEditor(Instance& instance, bool openIt = true)
        : view(instance.controller()->createView(Steinberg::Vst::ViewType::kEditor)) {
        if (view != nullptr)
            view->queryInterface(iplug::IOffscreenEditorView_iid, reinterpret_cast<void**>(&offscreen));
        open = openIt && offscreen != nullptr && offscreen->attachOffscreen() == Steinberg::kResultOk;
    }
    // The editor is closed before its references are released, and each pointer is released only
    // when it was obtained.
    ~OffscreenEditor() {
        close();
        if (offscreen != nullptr) offscreen->release();
        if (view != nullptr) view->release();
    }
    // Copies are deleted because two copies would both remove and release the same view.
    OffscreenEditor(const OffscreenEditor&) = delete;
    OffscreenEditor& operator=(const OffscreenEditor&) = delete;

    // removed is called only for an attached view, and open is cleared so a second close or the
    // destructor does nothing.
    void close() {
        if (open) view->removed();
        open = false;
    }
    Steinberg::ViewRect size() const {
        Steinberg::ViewRect r;
        view->getSize(&r);
        return r;
    }

    Steinberg::IPlugView* view = nullptr;
    iplug::IOffscreenEditorView* offscreen = nullptr;
    bool open = false;
};

TEST(BundleEditorSize, SaveAndReloadKeepTheHostsSizeWithTheEditorOpenOrClosed) {
    struct Size {
        int width, height;
    };
    // Each size keeps the 880:628 ratio, rounded: 1000 × 628 / 880 = 713.6, which gives 714.
    for (const Size size : {Size{1000, 714}, Size{1232, 879}, Size{1700, 1213}}) {
        for (const bool savedOpen : {true, false}) {
            const std::string label = std::to_string(size.width) + " x " + std::to_string(size.height) +
                                      (savedOpen ? ", saved with the editor open" : ", saved after it closed");
            std::string error;
            // The host gives the first instance's window its size.
            auto host = openPlugin(error);
            ASSERT_TRUE(host) << error;
            std::optional<Bytes> saved;
            {
                // The editor lives in its own scope so that, for the closed case, it is removed
                // before the save and released before the reloads.
                OffscreenEditor editor(*host->instance);
                ASSERT_TRUE(editor.open) << label;
                Steinberg::ViewRect hostSize(0, 0, size.width, size.height);
                // checkSizeConstraint may change the rectangle, so the asserts check that the
                // editor keeps the host's size exactly.
                ASSERT_EQ(editor.view->checkSizeConstraint(&hostSize), Steinberg::kResultTrue);
                ASSERT_EQ(hostSize.getWidth(), size.width) << label << ": not a size the editor keeps";
                ASSERT_EQ(hostSize.getHeight(), size.height) << label << ": not a size the editor keeps";
                editor.view->onSize(&hostSize);
                // When savedOpen is false, the save below runs with the view already removed.
                if (!savedOpen) editor.close();
                saved = host->instance->saveState();
            }
            // Each reload opens the editor at the saved size and saves again.
            for (int cycle = 1; cycle <= 10; ++cycle) {
                ASSERT_TRUE(saved.has_value());
                // The saved width is at offset 12 and the height at 16, as in the header layout.
                EXPECT_EQ(int32At(*saved, 12), size.width) << label << ", cycle " << cycle;
                EXPECT_EQ(int32At(*saved, 16), size.height) << label << ", cycle " << cycle;
                // The previous cycle's editor was destroyed at the end of the loop body, so it
                // never outlives the instance being replaced here.
                host = openPlugin(error);
                ASSERT_TRUE(host) << error;
                ASSERT_EQ(host->instance->loadState(*saved), Steinberg::kResultOk);
                // A closed view tells the size its editor will open at.
                OffscreenEditor editor(*host->instance, savedOpen);
                ASSERT_EQ(editor.open, savedOpen);
                EXPECT_EQ(editor.size().getWidth(), size.width) << label << ", cycle " << cycle;
                EXPECT_EQ(editor.size().getHeight(), size.height) << label << ", cycle " << cycle;
                // Saving again on every cycle checks that ten reloads never drift from the host's
                // size.
                saved = host->instance->saveState();
            }
        }
    }
}

}  // namespace
}  // namespace ovtest
