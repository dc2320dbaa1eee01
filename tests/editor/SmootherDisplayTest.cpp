// The smoother display on the offscreen surface: its axes, the node gestures the host receives,
// a control removed mid-gesture, and what it draws from synthetic readings.

#include "SmootherPanelFixture.h"
#include "tests/framework/graphics/GoldenImage.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace ovtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Log = std::vector<std::string>;

constexpr IRECT kDisplay(28, 144, 852, 360);
constexpr IColor kAccent{255, 0, 200, 120};
const IText kGridText(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Near);
const IText kNodeText(8.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center);

constexpr int kNode4 = 3;  // 0-based; its parameters: 18 frequency, 19 threshold, 20 Q, 21 on, 33 depth

// Every parameter that was begun was ended as often.
bool balanced(const Log& log) {
    std::map<std::string, int> open;
    for (const std::string& line : log) {
        if (line.rfind("begin ", 0) == 0) ++open[line.substr(6)];
        if (line.rfind("end ", 0) == 0) --open[line.substr(4)];
    }
    for (const auto& [param, n] : open)
        if (n != 0) return false;
    return true;
}

SmootherDisplayControl* makeDisplay(int& selected, Reading* reading = nullptr, bool* delta = nullptr) {
    std::function<Reading()> hook;
    if (reading) hook = [reading] { return *reading; };
    std::function<bool()> deltaHook;
    if (delta) deltaHook = [delta] { return *delta; };
    return new SmootherDisplayControl(kDisplay, 6, kAccent, kGridText, kNodeText, selected, hook, deltaHook);
}

class DisplayTest : public ::testing::Test {
protected:
    DisplayTest() : s(880, 380) {
        addPluginParameters(s.delegate);
        display = s.attach(makeDisplay(selected, &reading, &delta));
    }
    iplug::IParam& p(int index) { return *s.delegate.params.at(static_cast<std::size_t>(index)); }
    float nodeX(int k) { return display->xOfFrequency(static_cast<float>(p(6 + 4 * k).Value())); }
    float nodeY(int k) { return display->yOfLevel(static_cast<float>(p(7 + 4 * k).Value())); }
    std::string perf(int index, double value) { return perform(s.delegate, index, value); }

    EditorSurface s;
    int selected = 3;
    Reading reading;  // not valid until a test says
    bool delta = false;
    SmootherDisplayControl* display = nullptr;
};

// --- Axes and picking ----------------------------------------------------------------------------

TEST_F(DisplayTest, AxesMapCornersCentreAndLimits) {
    const float m = 144.f + 216.f * 0.55f;
    struct Case {
        float hz;
        float x;
    };
    for (const Case& c :
         {Case{20.f, 28.f}, Case{20000.f, 852.f}, Case{632.45553f, 440.f}, Case{2.f, 28.f - 824.f / 3.f}})
        EXPECT_NEAR(display->xOfFrequency(c.hz), c.x, 1e-3) << c.hz;

    struct Level {
        float db;
        float y;
    };
    const Level levels[] = {{15.f, 144.f},
                            {0.f, m},
                            {-30.f, 360.f},
                            {7.5f, (144.f + m) / 2.f},
                            {-15.f, (m + 360.f) / 2.f},
                            {40.f, 144.f},
                            {-100.f, 360.f},
                            {std::numeric_limits<float>::quiet_NaN(), 360.f},
                            {std::numeric_limits<float>::infinity(), 144.f}};
    for (const Level& l : levels) EXPECT_NEAR(display->yOfLevel(l.db), l.y, 1e-3) << l.db;

    // The inverse is not limited to the rectangle.
    for (const Level& l : {Level{15.f, 144.f}, Level{0.f, m}, Level{-30.f, 360.f}, Level{30.f, 144.f - (m - 144.f)},
                           Level{-60.f, 360.f + (360.f - m)}})
        EXPECT_NEAR(display->levelOfY(l.y), l.db, 1e-3) << l.y;
}

TEST_F(DisplayTest, PicksTheNearestNodeWithinEighteenPointsAndPrefersTheSelectedOne) {
    // Nodes 1 and 2 on one spot.
    for (const int k : {0, 1}) {
        p(6 + 4 * k).Set(1000.0);
        p(7 + 4 * k).Set(6.0);
    }
    const float x = nodeX(0), y = nodeY(0);
    EXPECT_EQ(display->nodeAt(x, y), 0);  // the lower number wins a tie
    selected = 1;
    EXPECT_EQ(display->nodeAt(x, y), 1);  // unless the other is selected
    selected = 3;
    EXPECT_EQ(display->nodeAt(x + 17.9f, y), 0);
    EXPECT_EQ(display->nodeAt(x, y - 18.f), -1);  // 18 points away is too far
    EXPECT_EQ(display->nodeAt(nodeX(3) + 12.f, nodeY(3) + 12.f), 3);

    // A press far from every node selects nothing.
    s.click(x + 40.f, y + 60.f);
    EXPECT_EQ(selected, 3);
    EXPECT_TRUE(s.delegate.log.empty());
}

// --- Gestures ------------------------------------------------------------------------------------

struct Move {
    float dx;
    float dy;
};

// Presses at the node's centre plus an offset, moves (relative to the press) with the button held,
// releases; returns what the host received.
Log pressDragRelease(EditorSurface& s, float x0, float y0, IMouseMod mod, const std::vector<Move>& moves) {
    s.delegate.log.clear();
    s.g().OnMouseDown(x0, y0, mod);
    for (const Move& m : moves) s.g().OnMouseMove(x0 + m.dx, y0 + m.dy, mod);
    s.g().OnMouseUp(x0 + (moves.empty() ? 0.f : moves.back().dx), y0 + (moves.empty() ? 0.f : moves.back().dy), mod);
    s.nowMs += 1000.0;
    return s.delegate.log;
}

TEST_F(DisplayTest, DragsReachTheHostAsGesturesWithTheirValues) {
    const IMouseMod plain(true), alt(true, false, false, false, true), ctrl(true, false, false, true),
        altCtrl(true, false, false, true, true), shift(true, false, true);
    const float m = 144.f + 216.f * 0.55f;
    const float y62 = m - 6.2f / 15.f * (m - 144.f);  // 6.2 dB and 6.3 dB below the grab point's level
    const float y63 = m - 6.3f / 15.f * (m - 144.f);
    struct Row {
        const char* what;
        std::function<void()> setup;
        Move grab;  // press point relative to the node's centre
        IMouseMod mod;
        std::vector<Move> moves;
        std::function<Log()> expected;
    };
    const Row rows[] = {
        {"press without leaving the dead zone",
         [] {},
         {0, 0},
         plain,
         {{2.f, -2.9f}},
         [] {
             return Log{"begin 18", "begin 19", "end 18", "end 19"};
         }},
        {"far above the top holds 12 dB",
         [] {},
         {0, 0},
         plain,
         {{0.f, -400.f}},
         [&] { return Log{"begin 18", "begin 19", perf(18, 2500), perf(19, 12), "end 18", "end 19"}; }},
        {"far below the bottom holds 0 dB",
         [] {},
         {0, 0},
         plain,
         {{0.f, 600.f}},
         [&] { return Log{"begin 18", "begin 19", perf(18, 2500), perf(19, 0), "end 18", "end 19"}; }},
        {"past the right edge holds 20 kHz",
         [] {},
         {0, 0},
         plain,
         {{900.f, 0.f}},
         [&] { return Log{"begin 18", "begin 19", perf(18, 20000), perf(19, 12), "end 18", "end 19"}; }},
        {"past the left edge holds 20 Hz",
         [] {},
         {0, 0},
         plain,
         {{-900.f, 0.f}},
         [&] { return Log{"begin 18", "begin 19", perf(18, 20), perf(19, 12), "end 18", "end 19"}; }},
        {"threshold in half-dB steps, grab offset kept",
         [&] { p(19).Set(0.0); },
         {4.f, 3.f},
         plain,
         {{0.f, y62 - m}, {0.f, y63 - m}},
         [&] {
             return Log{"begin 18",     "begin 19",    perf(18, 2500), perf(19, 6.0),
                        perf(18, 2500), perf(19, 6.5), "end 18",       "end 19"};
         }},
        {"alt: 200 points up span Q's range",
         [&] { p(20).Set(0.3); },
         {0, 0},
         alt,
         {{0.f, -100.f}, {0.f, -200.f}, {0.f, -300.f}},
         [] {
             return Log{"begin 20", "perform 20 0.500", "perform 20 1.000", "perform 20 1.000", "end 20"};
         }},
        {"alt and ctrl drag Q",
         [] {},
         {0, 0},
         altCtrl,
         {{0.f, -20.f}},
         [&] {
             return Log{"begin 20", perf(20, 0.3 * std::pow(8.0 / 0.3, p(20).GetNormalized() + 0.1)), "end 20"};
         }},
        {"ctrl drags depth, down decreases",
         [] {},
         {0, 0},
         ctrl,
         {{30.f, 100.f}},
         [] {
             return Log{"begin 33", "perform 33 0.500", "end 33"};
         }},
        {"shift switches the node off",
         [] {},
         {0, 0},
         shift,
         {{0.f, -50.f}},
         [] {
             return Log{"begin 21", "perform 21 0.000", "end 21"};
         }},
        {"shift switches it on again",
         [&] { p(21).Set(0.0); },
         {0, 0},
         shift,
         {},
         [] {
             return Log{"begin 21", "perform 21 1.000", "end 21"};
         }},
    };
    for (const Row& row : rows) {
        for (auto& param : s.delegate.params) param->SetToDefault();  // as before the previous row
        row.setup();
        const float x = nodeX(kNode4), y = nodeY(kNode4);
        const Log expected = row.expected();
        const Log got = pressDragRelease(s, x + row.grab.dx, y + row.grab.dy, row.mod, row.moves);
        EXPECT_THAT(got, ElementsAreArray(expected)) << row.what;
        EXPECT_EQ(display->dragKind, SmootherDisplayControl::Drag::none) << row.what;
    }
}

TEST_F(DisplayTest, WheelStepsQByATenthAsOneGesture) {
    struct Row {
        double q;
        float d;
        double expected;
    };
    for (const Row& row : {Row{1.0, 1.f, 1.1}, Row{1.0, -1.f, 1.0 / 1.1}, Row{7.5, 1.f, 8.0}, Row{0.31, -1.f, 0.3}}) {
        p(20).Set(row.q);
        s.delegate.log.clear();
        s.g().OnMouseWheel(nodeX(kNode4) + 5.f, nodeY(kNode4), IMouseMod(), row.d);
        EXPECT_THAT(s.delegate.log, ElementsAre("begin 20", perf(20, row.expected), "end 20")) << row.q << " " << row.d;
        EXPECT_NEAR(p(20).Value(), row.expected, 1e-9);
    }
    selected = 0;
    s.delegate.log.clear();
    s.g().OnMouseWheel(40.f, 350.f, IMouseMod(), 1.f);  // no node, no card
    EXPECT_TRUE(s.delegate.log.empty());
    s.g().OnMouseWheel(nodeX(kNode4), nodeY(kNode4), IMouseMod(), 1.f);
    EXPECT_EQ(selected, kNode4);
}

TEST_F(DisplayTest, DoubleClickRestoresFrequencyThresholdAndQ) {
    p(18).Set(1000.0);
    p(19).Set(3.0);
    p(20).Set(2.0);
    p(21).Set(0.0);
    p(33).Set(40.0);
    const float x = nodeX(kNode4), y = nodeY(kNode4);
    s.g().OnMouseDown(x, y, IMouseMod(true));
    s.g().OnMouseUp(x, y, IMouseMod(true));
    s.delegate.log.clear();
    s.g().OnMouseDown(x + 1.f, y, IMouseMod(true));  // within the double-click time and distance
    s.g().OnMouseUp(x + 1.f, y, IMouseMod(true));
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 18", perf(18, 2500), "end 18", "begin 19", perf(19, 12), "end 19",
                                            "begin 20", perf(20, 1), "end 20"));
    EXPECT_DOUBLE_EQ(p(21).Value(), 0.0);  // on and depth are left alone
    EXPECT_DOUBLE_EQ(p(33).Value(), 40.0);
}

TEST_F(DisplayTest, RightClickOpensTheCardWhoseSlidersSetQAndDepth) {
    ASSERT_EQ(display->GetParamIdx(), kNoParameter);  // so the surface never offers the host's menu here
    selected = 0;
    const float x = nodeX(kNode4), y = nodeY(kNode4);
    const Log none = pressDragRelease(s, x, y, IMouseMod(false, true), {{30.f, 30.f}});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(selected, kNode4);
    ASSERT_EQ(display->cardNode, kNode4);

    // Near the top the card stays 4 points below the top edge, to the right of the node.
    const IRECT card = display->cardRect();
    EXPECT_NEAR(card.L, x + 16.f, 1e-3);
    EXPECT_FLOAT_EQ(card.T, 148.f);
    EXPECT_FLOAT_EQ(card.W(), 176.f);
    EXPECT_FLOAT_EQ(card.H(), 72.f);

    const float trackL = card.L + 58.f, trackR = card.R - 52.f;
    const float mid = 0.5f * (trackL + trackR);
    EXPECT_THAT(
        pressDragRelease(s, mid, card.T + 36.f + 6.f, IMouseMod(true), {{(trackR - mid) * 0.5f, 40.f}, {200.f, 0.f}}),
        ElementsAre("begin 20", "perform 20 0.500", "perform 20 0.750", "perform 20 1.000", "end 20"));
    EXPECT_THAT(pressDragRelease(s, trackL - 4.f, card.T + 58.f, IMouseMod(true), {}),
                ElementsAre("begin 33", "perform 33 0.000", "end 33"));
    EXPECT_TRUE(pressDragRelease(s, card.L + 20.f, card.T + 12.f, IMouseMod(true), {}).empty());  // the title
    EXPECT_EQ(display->cardNode, kNode4);

    // The wheel inside the card, off any node, steps the card's node.
    s.delegate.log.clear();
    s.g().OnMouseWheel(card.L + 20.f, card.T + 12.f, IMouseMod(), 1.f);
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 20", perf(20, 8.0), "end 20"));

    // A right-click on another node outside the card moves the card there.
    pressDragRelease(s, nodeX(0), nodeY(0), IMouseMod(false, true), {});
    EXPECT_EQ(display->cardNode, 0);
    EXPECT_EQ(selected, 0);

    // A press on empty space only closes it.
    EXPECT_TRUE(pressDragRelease(s, 40.f, 350.f, IMouseMod(true), {}).empty());
    EXPECT_EQ(display->cardNode, -1);
    EXPECT_EQ(selected, 0);

    // Near the right edge the card opens to the left of the node.
    pressDragRelease(s, nodeX(5), nodeY(5), IMouseMod(false, true), {});
    EXPECT_EQ(display->cardNode, 5);
    EXPECT_NEAR(display->cardRect().R, nodeX(5) - 16.f, 1e-3);
}

TEST_F(DisplayTest, APressWhileADragIsOpenEndsTheOldGestureFirst) {
    // A release the window never reported: the next press still leaves the host balanced.
    s.g().OnMouseDown(nodeX(kNode4), nodeY(kNode4), IMouseMod(true));
    display->OnMouseDown(nodeX(0), nodeY(0), IMouseMod(true, false, false, false, true));
    display->OnMouseUp(nodeX(0), nodeY(0), IMouseMod(true));
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 18", "begin 19", "end 18", "end 19", "begin 8", "end 8"));
}

// --- Removed mid-gesture -------------------------------------------------------------------------

TEST_F(DisplayTest, RemovingTheControlsMidDragEndsEveryGestureItBegan) {
    struct Row {
        IMouseMod mod;
        bool card;
    };
    for (const Row& row : {Row{IMouseMod(true), false}, Row{IMouseMod(true, false, false, false, true), false},
                           Row{IMouseMod(true, false, false, true), false}, Row{IMouseMod(true), true}}) {
        // The fixture's display is gone after the first row: this one maps the node.
        display = s.attach(makeDisplay(selected, &reading));
        SmootherDisplayControl* d = display;
        float x = nodeX(kNode4), y = nodeY(kNode4);
        if (row.card) {
            d->cardNode = kNode4;
            x = d->cardRect().L + 70.f;
            y = d->cardRect().T + 36.f;
        }
        s.delegate.log.clear();
        s.g().OnMouseDown(x, y, row.mod);
        s.g().OnMouseMove(x + 10.f, y - 30.f, row.mod);
        ASSERT_NE(d->dragKind, SmootherDisplayControl::Drag::none) << row.card << " " << row.mod.A << row.mod.C;
        s.g().RemoveAllControls();
        s.g().OnMouseMove(x + 20.f, y - 40.f, row.mod);
        s.g().OnMouseUp(x + 20.f, y - 40.f, row.mod);
        EXPECT_TRUE(balanced(s.delegate.log)) << ::testing::PrintToString(s.delegate.log);
        EXPECT_GE(s.delegate.log.size(), 3u);
    }
}

TEST(DisplayClose, ClosingTheEditorMidDragEndsTheGestures) {
    ParamDelegate delegate;
    addPluginParameters(delegate);
    int selected = 3;
    std::unique_ptr<IGraphics> g(MakeGraphics(delegate, 880, 380));
    auto* d = makeDisplay(selected);
    g->AttachControl(d);
    const float x = d->xOfFrequency(2500.f), y = d->yOfLevel(12.f);
    g->OnMouseDown(x, y, IMouseMod(true));
    g->OnMouseMove(x + 30.f, y + 30.f, IMouseMod(true));
    g.reset();
    EXPECT_EQ(delegate.log.front(), "begin 18");
    EXPECT_EQ(delegate.log.back(), "end 19");
    EXPECT_TRUE(balanced(delegate.log));
}

// --- Drawing -------------------------------------------------------------------------------------

class DisplayDrawTest : public DisplayTest {
protected:
    // x of band i, y of a level.
    float bandX(int i) const { return 28.f + 824.f * static_cast<float>(i) / 205.f; }
    float y(float db) const { return display->yOfLevel(db); }
    // The red channel of a pixel after one frame of a reading.
    int redAt(float px, float py) { return s.at(px, py)[0]; }
    void frame(const Reading& r) {
        reading = r;
        s.render();
    }

    // Alpha a of (250,250,250) over the background (15,15,15).
    static int over(int a) { return 15 + (250 - 15) * a / 255; }
};

TEST_F(DisplayDrawTest, SpectrumOfAToneWithItsFallingPeak) {
    const float toneX = bandX(105), floorX = bandX(50);
    frame(toneReading(100, 110, 10.f));
    EXPECT_NEAR(redAt(toneX, y(5.f)), over(23), 3);  // spectrum fill
    EXPECT_NEAR(redAt(floorX, y(5.f)), 15, 2);       // background where the floor lies
    EXPECT_GT(redAt(toneX, y(10.f)), over(60));      // the outline on top of the tone

    // The peak falls 0.6 dB a frame: ten floor frames later it stands at 4 dB.
    for (int i = 0; i < 10; ++i) frame(flatReading(-100.f));
    EXPECT_NEAR(redAt(toneX, y(3.5f)), over(23), 3);
    EXPECT_NEAR(redAt(toneX, y(5.f)), 15, 2);

    // A reading that is not valid draws no spectrum and drops the peak to the floor.
    frame(Reading{});
    EXPECT_NEAR(redAt(toneX, y(3.5f)), 15, 2);
    frame(flatReading(-100.f));
    EXPECT_NEAR(redAt(toneX, y(3.5f)), 15, 2);
}

// A control that, once told, draws beyond its rectangle and over the display's edge, so that the
// partial frame it is dirty in is left to a whole redraw.
class SpillControl : public IControl {
public:
    SpillControl() : IControl(IRECT(100, 200, 110, 210)) {}
    void Draw(IGraphics& g) override {
        g.FillRect(IColor(255, 200, 0, 0), spill ? IRECT(100, 200, 870, 375) : GetRECT());
    }
    bool spill = false;
};

TEST_F(DisplayDrawTest, AFrameRedrawnWholeAfterAPartialPassTakesOneReadingAndOneFall) {
    auto* spill = s.attach(new SpillControl);
    frame(toneReading(100, 110, 10.f));
    EXPECT_FLOAT_EQ(display->peak[105], 10.f);

    reading = flatReading(-100.f);
    spill->spill = true;
    spill->SetDirty(false);
    s.g().OnFrame();  // the display is drawn in its region, then again in the whole redraw
    ASSERT_EQ(s.g().GetLastFrameRegions().size(), 1u);
    EXPECT_EQ(s.g().GetLastFrameRegions()[0], IRECT(0, 0, 880, 380));
    EXPECT_FLOAT_EQ(display->peak[105], 10.f - 0.6f);

    // The next frame falls again, once.
    s.g().OnFrame();
    EXPECT_FLOAT_EQ(display->peak[105], 10.f - 1.2f);
}

TEST_F(DisplayDrawTest, ReductionIsDrawnFromZeroDownUnlessTheLargestCutIsBelowAHundredthOfADecibel) {
    Reading r = flatReading(-100.f);
    for (int i = 100; i <= 110; ++i) r.reduction[static_cast<std::size_t>(i)] = 6.f;
    r.maxReduction = 6.f;
    frame(r);
    EXPECT_NEAR(redAt(bandX(105), y(-3.f)), over(72), 3);
    EXPECT_NEAR(redAt(bandX(50), y(-3.f)), 15, 2);
    EXPECT_GT(redAt(bandX(105), y(-6.f)), over(150));  // the outline
    r.maxReduction = 0.04f;
    frame(r);
    EXPECT_NEAR(redAt(bandX(105), y(-3.f)), 15, 2);
}

TEST_F(DisplayDrawTest, DeltaViewShowsWhatTheSmootherRemoves) {
    delta = true;
    Reading r = toneReading(100, 110, 10.f);
    frame(r);  // no reduction: 100 dB below the peak, at the bottom
    frame(r);
    EXPECT_NEAR(redAt(bandX(105), y(5.f)), 15, 2);
    for (int i = 100; i <= 110; ++i) r.reduction[static_cast<std::size_t>(i)] = 6.f;
    r.maxReduction = 6.f;
    frame(r);  // 10 dB + 20 log10(1 - 10^(-6/20)) = 3.96 dB, in the delta fill
    EXPECT_NEAR(redAt(bandX(105), y(2.f)), over(51), 3);
    EXPECT_NEAR(redAt(bandX(105), y(5.f)), 15, 2);
}

TEST_F(DisplayDrawTest, NonFiniteValuesDrawAsTheFloor) {
    std::vector<std::array<int, 4>> floorFrame, nanFrame;
    const auto sample = [&](std::vector<std::array<int, 4>>& out) {
        for (float py = kDisplay.T; py < kDisplay.B; py += 3.f)
            for (float px = kDisplay.L; px < kDisplay.R; px += 3.f) out.push_back(s.at(px, py));
    };
    frame(flatReading(-100.f));
    sample(floorFrame);
    frame(Reading{});
    frame(nanReading());
    sample(nanFrame);
    EXPECT_EQ(floorFrame, nanFrame);

    std::vector<std::array<int, 4>> infFrame;
    frame(Reading{});
    frame(flatReading(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()));
    sample(infFrame);
    EXPECT_EQ(floorFrame, infFrame);

    // The peak keeps following the reading after a NaN.
    frame(toneReading(100, 110, 10.f));
    EXPECT_NEAR(redAt(bandX(105), y(5.f)), over(23), 3);
}

TEST_F(DisplayDrawTest, CurveNodesAndSelection) {
    p(21).Set(0.0);  // node 4 off
    frame(Reading{});
    const auto curve = s.at(display->xOfFrequency(1500.f), y(12.f));  // every threshold at 12 dB
    EXPECT_GT(curve[1], 150);
    EXPECT_LT(curve[0], 40);

    const auto lit = s.at(nodeX(2) + 4.5f, nodeY(2));
    EXPECT_NEAR(lit[1], 200, 12);
    EXPECT_NEAR(lit[2], 120, 12);
    const auto unlit = s.at(nodeX(kNode4) + 4.f, nodeY(kNode4));
    EXPECT_NEAR(unlit[0], 15, 3);
    EXPECT_NEAR(unlit[1], 15, 3);
    EXPECT_GT(s.at(nodeX(kNode4) + 6.f, nodeY(kNode4))[0], 60);    // its ring
    EXPECT_GT(s.at(nodeX(kNode4) + 10.f, nodeY(kNode4))[0], 120);  // the selection ring
    EXPECT_LT(s.at(nodeX(2) + 10.f, nodeY(2))[0], 40);             // none around an unselected node
    EXPECT_EQ(s.at(40.f, 350.f), (std::array<int, 4>{15, 15, 15, 255}));
}

// The display with a tone, its cut and the card, against a stored image.
TEST_F(DisplayDrawTest, MatchesTheStoredImage) {
    Reading r = toneReading(90, 120, 9.f);
    for (int i = 0; i < 206; ++i)
        r.level[static_cast<std::size_t>(i)] =
            std::max(r.level[static_cast<std::size_t>(i)], -8.f + 4.f * std::sin(0.3f * static_cast<float>(i)));
    for (int i = 95; i <= 115; ++i)
        r.reduction[static_cast<std::size_t>(i)] = 4.f - 0.02f * static_cast<float>((i - 105) * (i - 105));
    r.maxReduction = 4.f;
    p(19).Set(4.0);
    p(25).Set(0.0);  // node 5 off
    display->cardNode = kNode4;
    frame(r);

    int w = 0, h = 0;
    const std::vector<unsigned char> rgba = s.g().ReadPixels(w, h);
    ExpectGoldenImage(std::string(OMBREVALLIS_EDITOR_GOLDEN_DIR) + "/smoother-display.png", w, h, rgba);
}

}  // namespace
}  // namespace ovtest
