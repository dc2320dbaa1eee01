// The smoother panel's readouts on the offscreen surface: the node readout and its typed entry, the
// node chips, the cut readout's ballistics and the DELTA latch.

#include "tests/support/DecimalCommaLocale.h"
#include "SmootherPanelFixture.h"
#include "editor/panels/smoother/CutReadoutControl.h"
#include "editor/panels/smoother/LatchButtonControl.h"
#include "editor/panels/smoother/NodeChipsControl.h"
#include "editor/panels/smoother/NodeReadoutControl.h"

#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace ovtest {
namespace {

using smoother_panel::CutReadoutControl;
using smoother_panel::LatchButtonControl;
using smoother_panel::NodeChipsControl;
using smoother_panel::NodeReadoutControl;
using ::testing::ElementsAre;

constexpr IColor kAccent{255, 0, 200, 120};
constexpr IColor kWhite{255, 250, 250, 250};
constexpr IRECT kReadout(168, 112, 440, 132);
constexpr IRECT kChips(28, 536, 322, 560);

class PanelTest : public ::testing::Test {
protected:
    PanelTest() : s(880, 580) { addPluginParameters(s.delegate); }
    iplug::IParam& p(int index) { return *s.delegate.params.at(static_cast<std::size_t>(index)); }

    EditorSurface s;
    int selected = 3;  // node 4: 18 frequency, 19 threshold, 20 Q, 21 on, 33 depth
};

// --- Node readout --------------------------------------------------------------------------------

class ReadoutTest : public PanelTest {
protected:
    ReadoutTest() { readout = s.attach(new NodeReadoutControl(kReadout, 6, selected)); }
    void clickField(float dx) { s.click(kReadout.L + dx, kReadout.MH()); }
    void typeAndCommit(const char* text) {
        s.key(kVK_NONE, text);
        s.key(kVK_RETURN);
    }
    NodeReadoutControl* readout = nullptr;
};

// The texts the readout and the chips show, and the cut readout's, whatever the numeric locale.
TEST_F(ReadoutTest, TextsAcrossTheRangesIgnoreTheLocale) {
    struct Case {
        int row;
        int param;
        double value;
        const char* readoutText;
    };
    const Case cases[] = {
        {0, 18, 20.0, "20 Hz"},       {0, 18, 999.4, "999 Hz"},     {0, 18, 2500.0, "2.50 kHz"},
        {0, 18, 12345.0, "12.3 kHz"}, {0, 18, 20000.0, "20.0 kHz"}, {1, 19, 0.0, "+0.0 dB"},
        {1, 19, 6.5, "+6.5 dB"},      {1, 19, 12.0, "+12.0 dB"},    {2, 20, 0.3, "Q 0.3"},
        {2, 20, 1.0, "Q 1.0"},        {2, 20, 8.0, "Q 8.0"},        {3, 33, 0.0, "0 %"},
        {3, 33, 40.0, "40 %"},        {3, 33, 100.0, "100 %"},
    };
    struct Chip {
        double hz;
        const char* label;
    };
    const Chip chips[] = {{20, "20"},    {100, "100"},   {999.7, "1000"}, {1000, "1k"},  {2500, "2.5k"},
                          {9999, "10k"}, {10000, "10k"}, {12345, "12k"},  {20000, "20k"}};
    struct Cut {
        float db;
        const char* text;
    };
    const Cut cuts[] = {{6.f,
                         "\xE2\x88\x92"
                         "6.0 dB"},
                        {0.06f,
                         "\xE2\x88\x92"
                         "0.1 dB"},
                        {0.05f, "0.0 dB"},
                        {0.f, "0.0 dB"}};

    const auto check = [&](const char* where) {
        for (const Case& c : cases) {
            p(c.param).Set(c.value);
            EXPECT_EQ(readout->shown(3, c.row), c.readoutText) << where << " " << c.value;
        }
        for (const Chip& c : chips) EXPECT_EQ(NodeChipsControl::label(c.hz), c.label) << where << " " << c.hz;
        CutReadoutControl cut(IRECT(0, 0, 88, 30), IText(), IText(), nullptr);
        for (const Cut& c : cuts) {
            cut.shown = c.db;
            EXPECT_EQ(cut.valueString(), c.text) << where << " " << c.db;
        }
    };
    check("C locale");
    DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
    check("decimal comma");
}

TEST_F(ReadoutTest, FieldBoxesAndHover) {
    const float L = kReadout.L, T = kReadout.T, B = kReadout.B;
    struct Case {
        float x;
        float y;
        int row;
    };
    const Case cases[] = {{L + 54, T + 5, 0},   {L + 117.9f, T + 5, 0}, {L + 118, T + 5, -1}, {L + 121.9f, T + 5, -1},
                          {L + 122, T + 5, 1},  {L + 199, T + 5, 2},    {L + 220, T + 5, 3},  {L + 265.9f, T + 5, 3},
                          {L + 266, T + 5, -1}, {L + 60, T + 0.5f, -1}, {L + 60, T + 1, 0},   {L + 60, B - 1, -1},
                          {L + 20, T + 5, -1}};
    for (const Case& c : cases) EXPECT_EQ(readout->typedAt(c.x, c.y), c.row) << c.x - L << " " << c.y - T;

    s.g().EnableMouseOver(true);
    s.g().OnMouseMove(L + 130, T + 10, IMouseMod());
    EXPECT_EQ(readout->hovered, 1);
    s.render();
    const int boxed = s.maxChannel(IRECT(L + 122, T + 1, L + 174, T + 2), 0);  // the outline's top edge
    s.g().OnMouseMove(L + 130, T + 40, IMouseMod());
    EXPECT_EQ(readout->hovered, -1);
    s.render();
    EXPECT_GT(boxed, 25);
    EXPECT_EQ(s.maxChannel(IRECT(L + 122, T + 1, L + 174, T + 2), 0), 0);
}

TEST_F(ReadoutTest, TypedEntriesSetTheSelectedNodesParameters) {
    // Q opens with the bare value: typing a 5 after it gives 1.005.
    clickField(199);
    ASSERT_TRUE(s.g().IsInTextEntry());
    EXPECT_EQ(readout->GetTextEntryLength(), 16);
    s.key(kVK_END);
    typeAndCommit("5");
    EXPECT_NEAR(p(20).Value(), 1.005, 1e-12);
    EXPECT_EQ(readout->editParam, -1);

    // The frequency field opens with its shown text: without the point, 2.50 kHz reads 250 kHz.
    clickField(80);
    s.key(kVK_HOME);
    s.key(kVK_RIGHT);
    s.key(kVK_DELETE);
    s.key(kVK_RETURN);
    EXPECT_DOUBLE_EQ(p(18).Value(), 20000.0);

    // It takes kilo: its whole text is selected and typed over.
    p(18).Set(2500.0);
    s.delegate.log.clear();
    clickField(80);
    typeAndCommit("3.1k");
    EXPECT_NEAR(p(18).Value(), 3100.0, 1e-9);
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 18", perform(s.delegate, 18, 3100.0), "end 18"));

    // Threshold and depth; out-of-range numbers are clamped; another node once selected.
    clickField(130);
    typeAndCommit(
        "\xE2\x88\x92"
        "3");
    EXPECT_DOUBLE_EQ(p(19).Value(), 0.0);
    selected = 0;
    clickField(230);
    typeAndCommit("55,5");
    EXPECT_DOUBLE_EQ(p(30).Value(), 55.5);

    // Letters change nothing and reach no host.
    s.delegate.log.clear();
    clickField(130);
    typeAndCommit("abc");
    EXPECT_TRUE(s.delegate.log.empty());
    EXPECT_DOUBLE_EQ(p(7).Value(), 12.0);
}

TEST_F(ReadoutTest, EntryOpensOnlyForTheLeftButtonOnceAndWiderThanTheQField) {
    s.click(kReadout.L + 199, kReadout.MH(), IMouseMod(false, true));
    EXPECT_FALSE(s.g().IsInTextEntry());

    clickField(199);  // Q: the entry spans L + 167 to L + 231
    ASSERT_TRUE(s.g().IsInTextEntry());
    readout->OnMouseDown(kReadout.L + 80, kReadout.MH(), IMouseMod(true));  // a second press opens nothing
    EXPECT_EQ(readout->editParam, 20);
    s.click(kReadout.L + 168, kReadout.MH());  // inside the entry: it stays open
    EXPECT_TRUE(s.g().IsInTextEntry());
    s.click(kReadout.L + 230.5f, kReadout.MH());
    EXPECT_TRUE(s.g().IsInTextEntry());
    s.click(kReadout.L + 231.5f, kReadout.MH());  // outside: committed
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_DOUBLE_EQ(p(20).Value(), 1.0);
}

TEST_F(ReadoutTest, RemovedOrClosedMidEntryNothingCallsBack) {
    clickField(80);
    ASSERT_TRUE(s.g().IsInTextEntry());
    s.g().RemoveAllControls();
    EXPECT_FALSE(s.g().IsInTextEntry());
    typeAndCommit("3k");
    s.click(kReadout.L + 80, kReadout.MH());
    EXPECT_TRUE(s.delegate.log.empty());
    EXPECT_DOUBLE_EQ(p(18).Value(), 2500.0);

    ParamDelegate delegate;
    addPluginParameters(delegate);
    {
        std::unique_ptr<IGraphics> g(MakeGraphics(delegate, 880, 200));
        g->AttachControl(new NodeReadoutControl(kReadout, 6, selected));
        g->OnMouseDown(kReadout.L + 80, kReadout.MH(), IMouseMod(true));
        ASSERT_TRUE(g->IsInTextEntry());
    }
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(ReadoutTest, DrawsTheNodeLabelAndValues) {
    s.render();
    EXPECT_GT(s.maxChannel(IRECT(kReadout.L, kReadout.T, kReadout.L + 50, kReadout.B), 0), 80);         // NODE 4, dim
    EXPECT_GT(s.maxChannel(IRECT(kReadout.L + 56, kReadout.T, kReadout.L + 118, kReadout.B), 0), 200);  // its frequency
}

// --- Node chips ----------------------------------------------------------------------------------

class ChipsTest : public PanelTest {
protected:
    ChipsTest() {
        chips = s.attach(new NodeChipsControl(kChips, 6, selected, IText(10.5f, kWhite), kAccent,
                                              IColor(56, 250, 250, 250), kWhite, kWhite, IColor(107, 250, 250, 250)));
    }
    NodeChipsControl* chips = nullptr;
};

TEST_F(ChipsTest, FirstClickSelectsASecondSwitchesTheNode) {
    struct Step {
        float x;
        IMouseMod mod;
        int selected;
        double on3;  // node 3's on value afterwards
        std::vector<std::string> log;
    };
    const Step steps[] = {
        {128, IMouseMod(true), 2, 1.0, {}},                                                 // third chip: selects
        {128, IMouseMod(true), 2, 0.0, {"begin 17", "perform 17 0.000", "end 17"}},         // again: off
        {150, IMouseMod(false, true), 2, 1.0, {"begin 17", "perform 17 1.000", "end 17"}},  // a right-click too
        {75, IMouseMod(true), 2, 1.0, {}},                                                  // the gap between chips
        {28, IMouseMod(true), 0, 1.0, {}},                                                  // the left edge counts
    };
    for (const Step& step : steps) {
        s.delegate.log.clear();
        s.click(step.x, 548, step.mod);
        EXPECT_EQ(selected, step.selected) << step.x;
        EXPECT_DOUBLE_EQ(p(17).Value(), step.on3) << step.x;
        EXPECT_EQ(s.delegate.log, step.log) << step.x;
    }
}

TEST_F(ChipsTest, LitChipsAreFilledAndTheSelectedOneOutlined) {
    p(17).Set(0.0);  // node 3 off
    s.render();
    EXPECT_NEAR(s.at(31, 548)[1], 200 * 46 / 255, 3);            // node 1 lit: the accent at alpha 46
    EXPECT_EQ(s.at(131, 548)[1], 0);                             // node 3 unlit: no fill
    EXPECT_GT(s.maxChannel(IRECT(185, 534, 215, 536), 0), 120);  // node 4 selected: white outline
    EXPECT_LT(s.maxChannel(IRECT(85, 534, 115, 537), 0), 30);    // node 2: accent outline only
}

// --- Cut readout ---------------------------------------------------------------------------------

TEST(CutReadout, RisesAtOnceHoldsThenApproachesTheCut) {
    float cut = 0.f;
    CutReadoutControl c(IRECT(560, 108, 648, 138), IText(), IText(), [&cut] { return cut; });
    EXPECT_TRUE(c.GetIgnoreMouse());
    struct Step {
        float cut;
        float dt;
        float shown;
    };
    const Step steps[] = {
        {6.f, 0.016f, 6.f},  // at once
        {0.f, 0.25f, 6.f},
        {0.f, 0.25f, 6.f},
        {0.f, 0.25f, 6.f},
        {0.f, 0.25f, 6.f},
        {0.f, 0.25f, 6.f},
        {0.f, 0.25f, 6.f},  // 1.5 s held
        {0.f, 0.1f, 2.4f},  // then 60 % of the way in a tenth of a second
        {3.f, 0.1f, 3.f},   // a rise during the decay
        {1.f, 5.f, 3.f},    // a late frame counts 0.25 s: five more make the hold
        {1.f, 0.25f, 3.f},
        {1.f, 0.25f, 3.f},
        {1.f, 0.25f, 3.f},
        {1.f, 0.25f, 3.f},
        {1.f, 0.25f, 3.f},
        {1.f, 0.25f, 1.f},                                      // a step of 0.25 s goes all the way
        {std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.f},  // reads as no cut, and does not stick
        {2.f, 0.1f, 2.f},
    };
    for (const Step& step : steps) {
        cut = step.cut;
        c.advance(step.dt);
        EXPECT_NEAR(c.shown, step.shown, 1e-5) << step.cut << " " << step.dt;
    }
}

TEST_F(PanelTest, CutReadoutRunsOnTheFrameClockAndDrawsItsValue) {
    auto t = CutReadoutControl::Clock::now();
    auto* c = s.attach(new CutReadoutControl(IRECT(560, 108, 648, 138), IText(10.5f, IColor(107, 250, 250, 250)),
                                             IText(12.f, kWhite), [] { return 6.f; }));
    c->now = [&t] { return t; };
    c->lastDraw = t;
    t += std::chrono::seconds(1);
    s.render();
    EXPECT_FLOAT_EQ(c->shown, 6.f);
    EXPECT_FLOAT_EQ(c->heldFor, 0.f);
    c->cut = nullptr;  // an empty hook reads 0
    t += std::chrono::seconds(10);
    s.render();
    EXPECT_FLOAT_EQ(c->heldFor, 0.25f);
    EXPECT_GT(s.maxChannel(IRECT(560, 122, 648, 138), 0), 200);
    EXPECT_GT(s.maxChannel(IRECT(560, 108, 648, 121), 0), 60);
}

// --- DELTA latch ---------------------------------------------------------------------------------

TEST_F(PanelTest, LatchFlipsThePluginFlagAndShowsIt) {
    bool latched = false;
    const IRECT r(672, 111, 748, 135);
    const auto make = [&] {
        return new LatchButtonControl(
            r, "DELTA", IText(10.f, kWhite), kAccent, [&latched] { return latched; },
            [&latched](bool b) { latched = b; });
    };
    s.attach(make());
    s.render();
    EXPECT_EQ(s.at(680, 123)[1], 0);
    s.click(700, 123);
    EXPECT_TRUE(latched);
    s.click(700, 123, IMouseMod(false, true));
    EXPECT_FALSE(latched);
    s.click(700, 123);
    EXPECT_TRUE(s.delegate.log.empty());  // nothing reaches the host

    // A new editor draws the latch from the flag.
    s.g().RemoveAllControls();
    s.attach(make());
    s.render();
    EXPECT_NEAR(s.at(680, 123)[1], 200 * 77 / 255, 3);

    // Without its hooks the button draws unlatched and does nothing.
    s.g().RemoveAllControls();
    s.attach(new LatchButtonControl(
        r, "DELTA", IText(10.f, kWhite), kAccent, [&latched] { return latched; }, nullptr));
    s.click(700, 123);
    EXPECT_TRUE(latched);
    s.g().RemoveAllControls();
    s.attach(new LatchButtonControl(r, "DELTA", IText(10.f, kWhite), kAccent, nullptr, nullptr));
    s.render();
    EXPECT_EQ(s.at(680, 123)[1], 0);
}

}  // namespace
}  // namespace ovtest
