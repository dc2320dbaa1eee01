// The limiter panel's link lock and meters on the offscreen surface, at their places in the editor:
// ballistics over fed values and elapsed time, readout texts, pixels, and host gestures.

#include "tests/support/DecimalCommaLocale.h"
#include "EditorFixture.h"
#include "editor/panels/limiter/LinkLockControl.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"

#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace ovtest {
namespace {

using fernhollow::controls::limiter_panel::feedReductionMeter;
using fernhollow::controls::limiter_panel::LinkLockControl;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr IColor kAccent{255, 0, 255, 0};
constexpr IColor kPanel{255, 20, 20, 20};
const IRECT kGrBounds(782, 422, 810, 560);
const IRECT kGrBar(790, 426, 802, 531);
const IRECT kOutBounds(805, 422, 866, 560);
const IRECT kOutBar(836, 426, 850, 531);
const IText kDimLabel(10.5f, IColor(107, 250, 250, 250), "Roboto-Regular");
const IText kSmallValue(10.5f, IColor(255, 250, 250, 250), "Roboto-Regular");
const IText kTick(9.f, IColor(82, 250, 250, 250), "Roboto-Regular", EAlign::Far);

// One channel of a colour at alpha a over the panel, or over what lies beneath.
int over(int channel, int a, int beneath = 20) { return (beneath * (255 - a) + channel * a + 127) / 255; }
// The meters' empty bar: (18,250,250,250) over the panel; their bars and bands lie on it.
const int kUnlit = over(250, 18);

Clock::duration ms(double t) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(t));
}

class LimiterPanelTest : public ::testing::Test {
protected:
    LimiterPanelTest() {
        s.delegate.add().InitBool("Limiter Link", false);
        s.g().AttachPanelBackground(IPattern(kPanel));
        gr = s.attach(new ReductionMeterControl(kGrBounds, kGrBar, kDimLabel, kSmallValue, {"GR", 0.f, 0.f, IColor()}));
        out = s.attach(new OutputMeterControl(kOutBounds, kOutBar, kAccent, kDimLabel, kSmallValue, kTick,
                                              [this] { return ceilingDb; }));
        lock = s.attach(new LinkLockControl(IRECT(652, 440, 684, 468), 0, kAccent));
        gr->lastTick = out->lastTick = out->lastRmsTick = t0;
    }

    EditorSurface s{880, 628};
    ReductionMeterControl* gr = nullptr;
    OutputMeterControl* out = nullptr;
    LinkLockControl* lock = nullptr;
    float ceilingDb = -0.3f;
    Clock::time_point t0 = Clock::now();
};

// --- Ballistics ----------------------------------------------------------------------------------

struct Step {
    double afterMs;  // since the previous update
    float input;     // GR: dB of reduction; OUT: linear peak
    float level, held;
    bool redraw;
    const char* readout;
};

TEST_F(LimiterPanelTest, ReductionFallsAt30DbPerSecondAndHoldsItsPeakFor1500Ms) {
    const Step steps[] = {
        {20, 6.f, 6.f, 6.f, true,
         "\xE2\x88\x92"
         "6.0"},  // half the 12 dB bar at once
        {100, 0.f, 3.f, 6.f, true,
         "\xE2\x88\x92"
         "6.0"},
        {100, kNaN, 0.f, 6.f, true,
         "\xE2\x88\x92"
         "6.0"},  // empty 0.2 s later; NaN counts as none
        {3000, -4.f, 0.f, 6.f, false,
         "\xE2\x88\x92"
         "6.0"},  // a stall counts as 1 s; negative as none
        {300, 0.f, 0.f, 6.f, false,
         "\xE2\x88\x92"
         "6.0"},                                 // 1.5 s held: not yet over
        {20, 0.f, 0.f, 0.f, true, "0.0"},        // then the line drops to the bar
        {20, 0.f, 0.f, 0.f, false, "0.0"},       // silence redraws nothing
        {20, 0.04f, 0.04f, 0.04f, true, "0.0"},  // below 0.05 dB reads 0.0
        {20, 20.f, 20.f, 20.f, true,
         "\xE2\x88\x92"
         "20.0"},  // beyond the scale: the true value
        {20, 19.995f, 19.995f, 20.f, false,
         "\xE2\x88\x92"
         "20.0"},  // a move of 0.005 dB: no redraw
    };
    Clock::time_point now = t0;
    for (const Step& st : steps) {
        now += ms(st.afterMs);
        gr->SetClean();
        feedReductionMeter(*gr, st.input, now);
        EXPECT_NEAR(gr->level, st.level, 1e-3) << st.afterMs << " " << st.input;
        EXPECT_NEAR(gr->held, st.held, 1e-3) << st.afterMs << " " << st.input;
        EXPECT_EQ(gr->IsDirty(), st.redraw) << st.afterMs << " " << st.input;
        EXPECT_EQ(gr->valueReadout(), st.readout) << st.afterMs << " " << st.input;
    }
}

TEST_F(LimiterPanelTest, OutputFallsAt20DbPerSecondAndHoldsItsPeakFor1500Ms) {
    const Step steps[] = {
        {20, 1.f, 0.f, 0.f, true, "0.0"},
        {500, 0.f, -10.f, 0.f, true, "0.0"},
        {1000, 0.f, -30.f, 0.f, true, "0.0"},  // at the bottom of the 30 dB bar 1.5 s later
        {20, 0.f, -30.4f, -30.4f, true,
         "\xE2\x88\x92"
         "30.4"},  // the hold has run out
        {5000, 1e-7f, -50.4f, -50.4f, true,
         "\xE2\x88\x92"
         "50.4"},                                  // a stall falls 1 s at most
        {1000, kNaN, -60.f, -60.f, true, "-inf"},  // not a number counts as silence
        {20, kInf, -60.f, -60.f, false, "-inf"},   // so does an infinite peak; nothing moved
        {20, 0.966f, -0.3f, -0.3f, true,
         "\xE2\x88\x92"
         "0.3"},
        {20, 0.995f, -0.0436f, -0.0436f, true, "0.0"},  // from -0.05 dB up: floored at 0
        {20, 1.1885f, 1.5f, 1.5f, true, "1.5"},
        {20, std::pow(10.f, -59.6f / 20.f), 1.1f, 1.5f, true, "1.5"},
    };
    Clock::time_point now = t0;
    for (const Step& st : steps) {
        now += ms(st.afterMs);
        out->SetClean();
        out->setLevels(st.input, -1.f, now);
        EXPECT_NEAR(out->level, st.level, 2e-3) << st.afterMs << " " << st.input;
        EXPECT_NEAR(out->held, st.held, 2e-3) << st.afterMs << " " << st.input;
        EXPECT_EQ(out->IsDirty(), st.redraw) << st.afterMs << " " << st.input;
        EXPECT_EQ(out->valueReadout(), st.readout) << st.afterMs << " " << st.input;
    }
    out->held = -59.5f;
    EXPECT_EQ(out->valueReadout(), "-inf");
    out->held = -59.4f;
    EXPECT_EQ(out->valueReadout(),
              "\xE2\x88\x92"
              "59.4");
}

TEST_F(LimiterPanelTest, OutputRedrawsForACeilingMoveWithoutAudioButNotForAStuckNaN) {
    Clock::time_point now = t0;
    const auto update = [&] {
        now += ms(20);
        out->SetClean();
        out->setLevels(0.f, -1.f, now);
        return out->IsDirty();
    };
    EXPECT_TRUE(update());  // the first update sees the ceiling for the first time
    EXPECT_FALSE(update());
    ceilingDb = -6.f;
    EXPECT_TRUE(update());
    EXPECT_FLOAT_EQ(out->lastCeiling, -6.f);
    EXPECT_FALSE(update());
    ceilingDb = kNaN;
    EXPECT_TRUE(update());
    EXPECT_FALSE(update());
}

TEST_F(LimiterPanelTest, RmsBarSmoothsTheMeanSquareWithA300MsTimeConstant) {
    out->options.showRms = true;
    Clock::time_point now = t0;
    now += ms(300);
    out->setLevels(0.5f, 0.25f, now);  // one time constant: 1 - 1/e of the way
    EXPECT_NEAR(out->meanSquare, 0.25f * (1.f - std::exp(-1.f)), 1e-4);
    out->setLevels(0.5f, kNaN, now + ms(20));  // not a measure: kept
    out->setLevels(0.5f, -1.f, now + ms(40));
    EXPECT_NEAR(out->meanSquare, 0.25f * (1.f - std::exp(-1.f)), 1e-4);
    out->setLevels(0.5f, 0.25f, now + ms(5040));  // at most 1 s of smoothing per update
    EXPECT_NEAR(out->meanSquare, 0.25f - 0.25f * std::exp(-1.f) * std::exp(-1.f / 0.3f), 1e-4);
}

// --- Readout texts -------------------------------------------------------------------------------

TEST_F(LimiterPanelTest, ReadoutsAreTheSameUnderADecimalCommaLocale) {
    const float grHeld[] = {0.f, 0.049f, 0.05f, 6.f, 12.34f, 40.f, kNaN, 1e30f};
    const float outHeld[] = {-60.f, -59.5f, -59.4f, -12.25f, -0.3f, -0.05f, 0.f, 1.5f, kNaN};
    std::vector<std::string> before;
    const auto texts = [&] {
        std::vector<std::string> all;
        for (float h : grHeld) {
            gr->held = h;
            all.push_back(gr->valueReadout());
        }
        for (float h : outHeld) {
            out->held = h;
            all.push_back(out->valueReadout());
        }
        for (int t : {0, -12, -24, std::numeric_limits<int>::min()}) all.push_back(OutputMeterControl::tickLabel(t));
        return all;
    };
    before = texts();
    const std::string m = "\xE2\x88\x92";
    EXPECT_THAT(before, ElementsAre("0.0", "0.0", m + "0.1", m + "6.0", m + "12.3", m + "40.0", "0.0",
                                    m + "1000000015047", "-inf", "-inf", m + "59.4", m + "12.2", m + "0.3", "0.0",
                                    "0.0", "1.5", "-inf", "0", m + "12", m + "24", m + "2147483648"));

    std::vector<std::string> after;
    {
        DecimalCommaLocale comma;
        ASSERT_TRUE(comma.active()) << "no decimal-comma locale";
        after = texts();
    }
    EXPECT_EQ(after, before);
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(LimiterPanelTest, ReductionBarGrowsDownWithAHeldLineAndNaNDrawsAnEmptyMeter) {
    const int unlit = kUnlit;
    const int lit = over(250, 209, kUnlit);
    const float cx = kGrBar.MW();
    gr->level = 3.f;  // a quarter of the bar
    gr->held = 6.f;   // the held line at half height, 2 points thick
    s.render();
    EXPECT_NEAR(s.at(cx, kGrBar.T + 2.f)[0], lit, 2);
    EXPECT_NEAR(s.at(cx, kGrBar.T + 0.25f * kGrBar.H() - 2.f)[0], lit, 2);
    EXPECT_NEAR(s.at(cx, kGrBar.T + 0.25f * kGrBar.H() + 2.f)[0], unlit, 2);
    EXPECT_NEAR(s.at(cx, kGrBar.B - 2.f)[0], unlit, 2);
    const float yHeld = kGrBar.T + 0.5f * kGrBar.H();
    EXPECT_GE(s.at(cx, yHeld)[0], 250);
    EXPECT_GE(s.at(kGrBar.L - 1.5f, yHeld)[0], 250);  // 2 points wider than the bar on each side
    EXPECT_EQ(s.at(kGrBar.L - 3.f, yHeld)[0], 20);
    EXPECT_GT(s.maxChannel(IRECT(cx - 20, kGrBar.B + 17, cx + 20, kGrBar.B + 29), 0), 200);  // "−6.0"

    gr->level = 30.f;  // beyond the scale: the bar is full
    gr->held = 0.02f;  // up to 0.024 dB there is no held line
    s.render();
    EXPECT_NEAR(s.at(cx, kGrBar.B - 1.f)[0], lit, 2);
    EXPECT_LT(s.maxChannel(IRECT(kGrBar.L - 2.f, kGrBar.T - 1.f, kGrBar.L, kGrBar.T + 3.f), 0), 25);

    gr->level = kNaN;
    gr->held = kNaN;
    s.render();
    EXPECT_NEAR(s.at(cx, kGrBar.T + 1.f)[0], unlit, 2);
    EXPECT_LT(s.maxChannel(IRECT(kGrBar.L - 2.f, kGrBar.T, kGrBar.L, kGrBar.B), 0), 25);
}

TEST_F(LimiterPanelTest, OutputBarHeldLineTicksAndDashedCeilingAtTheirLevels) {
    const float cx = kOutBar.MW();
    const int unlit = kUnlit;
    out->level = -15.f;             // half of the 30 dB bar
    out->held = -26.5f * 30 / 105;  // 26.5 points down: one pixel row, 452
    ceilingDb = -3.f;               // a tenth down: y = 436.5, a line over one pixel row
    s.render();
    const float yHalf = kOutBar.T + 0.5f * kOutBar.H();
    EXPECT_NEAR(s.at(cx, yHalf + 2.f)[1], over(255, 229, kUnlit), 2);
    EXPECT_NEAR(s.at(cx, yHalf - 2.f)[1], unlit, 2);
    EXPECT_GE(s.at(cx, 452.5f)[0], 249);
    EXPECT_NEAR(s.at(cx, 451.5f)[0], unlit, 2);
    EXPECT_NEAR(s.at(cx, 453.5f)[0], unlit, 2);

    // Dashes of 2 on, 2 off, from 4 left of the bar to 4 right of it, in (255,157,46).
    const float y = 436.f;
    for (const float x : {kOutBar.L - 4.f, kOutBar.L, kOutBar.L + 8.f, kOutBar.R + 2.f}) {
        const auto p = s.at(x + 0.5f, y);
        EXPECT_GE(p[0], 250) << x;
        EXPECT_NEAR(p[1], 157, 3) << x;
    }
    for (const float x : {kOutBar.L - 2.f, kOutBar.L + 2.f, kOutBar.R + 4.f}) EXPECT_LT(s.at(x + 0.5f, y)[0], 80) << x;
    EXPECT_EQ(s.at(kOutBar.L - 5.f + 0.5f, y)[0], 20);

    // Tick labels sit left of the bar at 0, -12 and -24 dB.
    for (const float db : {0.f, -12.f, -24.f}) {
        const float yt = kOutBar.T + kOutBar.H() * (-db / 30.f);
        EXPECT_GT(s.maxChannel(IRECT(kOutBar.L - 30.f, yt - 5.f, kOutBar.L - 6.f, yt + 5.f), 0), 60) << db;
    }
    EXPECT_LT(s.maxChannel(IRECT(kOutBar.L - 30.f, kOutBar.T + 20.f, kOutBar.L - 6.f, kOutBar.T + 30.f), 0), 25);

    // Not a number, fed or hooked, draws the floor: no bar, no held line, the ceiling at the bottom.
    out->setLevels(kNaN, kNaN, t0 + ms(20));
    out->level = kNaN;
    out->held = kNaN;
    ceilingDb = kNaN;
    s.render();
    EXPECT_NEAR(s.at(cx, kOutBar.T + 2.f)[1], unlit, 2);
    EXPECT_NEAR(s.at(cx, kOutBar.B - 3.f)[1], unlit, 2);
    EXPECT_LT(s.at(kOutBar.L - 3.5f, 436.f)[0], 30);
    EXPECT_GT(s.maxChannel(IRECT(kOutBar.L - 4.f, kOutBar.B - 1.f, kOutBar.L - 2.f, kOutBar.B + 1.f), 0), 120);
}

TEST_F(LimiterPanelTest, ZonesDrawABandAndABracketRightOfTheBar) {
    out->options.zone = [] { return OutputMeterControl::Zone{{-12.f, -6.f}}; };
    out->setLevels(0.f, -1.f, t0 + ms(20));
    gr->options.zoneLowDb = 3.f;  // reductions grow downwards: the band lies a quarter to half down
    gr->options.zoneHighDb = 6.f;
    gr->options.zoneColour = IColor(255, 255, 0, 0);
    s.render();
    struct Probe {
        IRECT bar;
        float inside, outside;  // y within the band and y clear of it
        int channel, full;
    };
    const Probe probes[] = {{kOutBar, kOutBar.T + kOutBar.H() * 0.3f, kOutBar.T + kOutBar.H() * 0.1f, 1, 255},
                            {kGrBar, kGrBar.T + kGrBar.H() * 0.375f, kGrBar.T + kGrBar.H() * 0.1f, 0, 255}};
    for (const Probe& p : probes) {
        EXPECT_NEAR(s.at(p.bar.MW(), p.inside)[p.channel], over(p.full, 61, kUnlit), 2) << p.bar.L;
        EXPECT_NEAR(s.at(p.bar.MW(), p.outside)[p.channel], kUnlit, 2) << p.bar.L;
        EXPECT_GE(s.at(p.bar.R + 7.f, p.inside)[p.channel], 250) << p.bar.L;  // the bracket's spine
        EXPECT_EQ(s.at(p.bar.R + 4.f, p.inside)[p.channel], 20) << p.bar.L;   // open between its ends
        EXPECT_EQ(s.at(p.bar.R + 7.f, p.outside)[p.channel], 20) << p.bar.L;
    }
}

// --- Link lock -----------------------------------------------------------------------------------

TEST_F(LimiterPanelTest, LockTogglesLinkInsideTheHostGestureWithAnyButtonButTheHostMenu) {
    s.click(668, 454);
    EXPECT_TRUE(lock->isLinked());
    s.click(668, 454, IMouseMod(false, false, true));  // a press without a button flag still toggles
    EXPECT_FALSE(lock->isLinked());
    s.click(668, 454, IMouseMod(false, true));  // right-click: the host's parameter menu
    EXPECT_THAT(s.delegate.log,
                ElementsAre("begin 0", "perform 0 1.000", "end 0", "begin 0", "perform 0 0.000", "end 0"));
}

TEST_F(LimiterPanelTest, LockBrightensOnHoverOnlyWhileUnlinkedAndShowsLinkLines) {
    s.g().EnableMouseOver(true);
    const IRECT bodyEdge(660, 453, 663, 463);  // the left side of the body
    const IRECT linkLine(652, 456, 659, 459);  // the left link line at cy + 3.5
    const auto peak = [&](const IRECT& r) {
        s.render();
        return s.maxChannel(r, 0);
    };
    const int idle = peak(bodyEdge);
    s.g().OnMouseMove(668, 454, IMouseMod());
    const int hovered = peak(bodyEdge);
    EXPECT_EQ(lock->shownColour(), IColor(190, 250, 250, 250));
    EXPECT_GT(hovered, idle + 30);
    EXPECT_LT(peak(linkLine), 25);

    lock->SetValueFromDelegate(1.0);
    EXPECT_EQ(lock->shownColour(), kAccent);  // hover is ignored while linked
    EXPECT_LT(peak(linkLine), 25);            // no red: the line is in the accent at alpha 153
    EXPECT_GT(s.maxChannel(linkLine, 1), over(255, 153) - 10);
    EXPECT_GT(s.maxChannel(bodyEdge, 1), 240);  // the filled body
    s.g().OnMouseOut();
    EXPECT_EQ(lock->shownColour(), kAccent);
    lock->SetValueFromDelegate(0.0);
    EXPECT_EQ(lock->shownColour(), IColor(107, 250, 250, 250));
}

// --- Through the surface: a relayout or an editor close in mid-press --------------------------------

TEST(LimiterPanelLifetime, ARemovedOrClosedEditorEndsTheLocksGesture) {
    for (const bool close : {false, true}) {
        ParamDelegate delegate;
        delegate.add().InitBool("Limiter Link", false);
        IGraphics* g = MakeGraphics(delegate, 880, 628);
        g->AttachControl(new LinkLockControl(IRECT(652, 440, 684, 468), 0, kAccent));
        g->AttachControl(
            new OutputMeterControl(kOutBounds, kOutBar, kAccent, kDimLabel, kSmallValue, kTick, [] { return 0.f; }));
        g->OnMouseDown(668, 454, IMouseMod(true));
        g->OnMouseMove(670, 470, IMouseMod(true));
        if (close) {
            delete g;
        } else {
            g->RemoveAllControls();
            g->OnMouseUp(670, 470, IMouseMod(true));  // the release reaches no control
            delete g;
        }
        EXPECT_THAT(delegate.log, ElementsAre("begin 0", "perform 0 1.000", "end 0")) << close;
    }
}

}  // namespace
}  // namespace ovtest
