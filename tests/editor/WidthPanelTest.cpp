// The Width Mode switch and the decided-mode readout on the offscreen surface, at their places in
// the editor.

#include "EditorFixture.h"
#include "editor/panels/width/DecidedReadoutControl.h"
#include "editor/panels/width/ModeSwitchControl.h"

#include <gmock/gmock.h>

#include <utility>

namespace ovtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using width_panel::DecidedReadoutControl;
using width_panel::ModeSwitchControl;

// This is the parameter index the switch is bound to.
constexpr int kMode = 0;  // the test's only parameter
constexpr IColor kAccent{255, 0, 255, 0};
constexpr IColor kPanel{255, 20, 20, 20};
// The outline and dim text are near-white drawn at alphas 56 and 107. The checks below turn these
// alphas into expected channel values with over().
constexpr IColor kOutline{56, 250, 250, 250};
constexpr IColor kDim{107, 250, 250, 250};
// The switch is 66 pixels wide and 90 tall, running from 434 to 524.
const IRECT kSwitch(472, 434, 538, 524);
const IText kSwitchText(11.f, IColor(255, 250, 250, 250), "Roboto-Regular");

// One channel of a colour at alpha a over the panel.
int over(int channel, int a) { return (20 * (255 - a) + channel * a + 127) / 255; }

// The fixture puts the enum, a panel background of 20 in each colour channel, and the switch onto
// an 880x628 surface. The switch's selected fill is the accent at alpha 56.
class ModeSwitchTest : public ::testing::Test {
protected:
    ModeSwitchTest() {
        s.delegate.add().InitEnum("Width Mode", 0, {"AUTO", "STEREO", "MONO"});
        s.g().AttachPanelBackground(IPattern(kPanel));
        modes = s.attach(new ModeSwitchControl(kSwitch, kMode, {"AUTO", "STEREO", "MONO"}, kSwitchText, kAccent,
                                               kAccent.WithAlpha(56), kOutline, kDim));
    }

    EditorSurface s{880, 628};
    ModeSwitchControl* modes = nullptr;
};

TEST_F(ModeSwitchTest, SegmentsAreStackedWithGapsOfTheLayoutHeight) {
    // Three segments of 26 pixels with two gaps of 6 fill exactly the 90-pixel switch: 3 * 26 + 2
    // * 6 = 90.
    const float tops[] = {434, 466, 498};
    for (int i = 0; i < 3; ++i) {
        const IRECT r = modes->segment(i);
        EXPECT_FLOAT_EQ(r.T, tops[i]) << i;
        EXPECT_FLOAT_EQ(r.B, tops[i] + 26.f) << i;
        EXPECT_EQ(r.L, kSwitch.L);
        EXPECT_EQ(r.R, kSwitch.R);
    }
}

TEST_F(ModeSwitchTest, PressesSetTheSegmentsValueAsOneHostGesture) {
    struct Row {
        float x, y;
        IMouseMod mod;
        // start is also pushed into the control, so each row begins from a known state.
        double start;  // normalised value before the press
        std::vector<std::string> host;
        double after;
    };
    // The rows pin down the segment edges. y = 466 is the second segment's top and selects it,
    // while y = 460, the first segment's bottom, falls in the gap. x = 538, the right edge, hits
    // nothing. A left press with shift, ctrl and alt held still selects. Host values are logged
    // with three decimals.
    const Row rows[] = {
        {500, 447, IMouseMod(true), 1.0, {"begin 0", "perform 0 0.000", "end 0"}, 0.0},
        {500, 466, IMouseMod(true), 0.0, {"begin 0", "perform 0 0.500", "end 0"}, 0.5},
        {472, 523.5f, IMouseMod(true), 0.5, {"begin 0", "perform 0 1.000", "end 0"}, 1.0},
        {500, 460, IMouseMod(true), 0.0, {}, 0.0},         // the first gap: no gesture without a value
        {500, 495, IMouseMod(true), 1.0, {}, 1.0},         // the second gap
        {538, 470, IMouseMod(true), 0.0, {}, 0.0},         // right of the switch
        {500, 480, IMouseMod(false, true), 0.0, {}, 0.0},  // right-click: the host's menu
        {500, 480, IMouseMod(true, false, true, true, true), 0.0, {"begin 0", "perform 0 0.500", "end 0"}, 0.5},
    };
    for (const Row& row : rows) {
        modes->SetValueFromDelegate(row.start);
        s.delegate.params[kMode]->SetNormalized(row.start);
        // The log is cleared so only this press's host calls are compared.
        s.delegate.log.clear();
        s.click(row.x, row.y, row.mod);
        EXPECT_THAT(s.delegate.log, ElementsAreArray(row.host)) << row.x << "," << row.y;
        EXPECT_DOUBLE_EQ(s.delegate.params[kMode]->GetNormalized(), row.after) << row.x << "," << row.y;
        // The control must agree with the parameter after the press, or keep its value when
        // nothing was sent.
        EXPECT_DOUBLE_EQ(modes->GetValue(), row.after) << row.x << "," << row.y;
    }
}

TEST_F(ModeSwitchTest, DrawsTheChosenSegmentFilledAndOutlinedInTheAccent) {
    // Host automation hands the control STEREO; near the left end of each segment, clear of the
    // labels, only the chosen one is filled, and only its label is white.
    modes->SetValueFromDelegate(0.5);
    s.render();
    for (int i = 0; i < 3; ++i) {
        const IRECT seg = modes->segment(i);
        // This point sits eight pixels in from the left, away from the centred label.
        const auto inside = s.at(seg.L + 8.f, seg.MH());
        // This is a thin strip across the segment's top border at its middle, where only the
        // outline is drawn.
        const auto edge = IRECT(seg.MW() - 4.f, seg.T - 1.f, seg.MW() + 4.f, seg.T + 1.f);
        const IRECT label(seg.L + 14.f, seg.T + 4.f, seg.R - 14.f, seg.B - 4.f);
        if (i == 1) {
            // The green fill at alpha 56 over the panel gives (20 * 199 + 255 * 56 + 127) / 255 =
            // 72, and red gives (20 * 199 + 127) / 255 = 16.
            EXPECT_NEAR(inside[1], over(255, 56), 2);
            EXPECT_NEAR(inside[0], over(0, 56), 2);
            EXPECT_GT(s.maxChannel(edge, 1), 150);
            EXPECT_LT(s.maxChannel(edge, 0), 30);
            EXPECT_GT(s.maxChannel(label, 0), 235);
        } else {
            EXPECT_EQ(inside[0], 20) << i;
            EXPECT_EQ(inside[1], 20) << i;
            // The panel alone is 20, so more red than 40 means an outline was drawn.
            EXPECT_GT(s.maxChannel(edge, 0), 40) << i;  // the grey outline
            // Equal red and green mark the grey outline rather than the accent.
            EXPECT_NEAR(s.maxChannel(edge, 0), s.maxChannel(edge, 1), 2) << i;
            // Dim text at alpha 107 peaks at over(250, 107) = (20 * 148 + 250 * 107 + 127) / 255 =
            // 117. The tolerance allows for antialiasing.
            EXPECT_NEAR(s.maxChannel(label, 0), over(250, 107), 6) << i;
        }
    }
}

// --- Decided-mode readout ------------------------------------------------------------------------

class ReadoutTest : public ::testing::Test {
protected:
    // The readout draws its first text in the dim grey and its second in white. It reads its pair
    // through the lambda on each use, so changing texts changes what it shows.
    ReadoutTest() {
        s.g().AttachPanelBackground(IPattern(kPanel));
        const IText label(11.f, kDim, "Roboto-Regular", EAlign::Near);
        readout = s.attach(new DecidedReadoutControl(kBox, label, label.WithFGColor(IColor(255, 250, 250, 250)),
                                                     [this] { return texts; }));
    }

    // The lit columns of the readout's row: first and last, and the brightest red in each half of
    // the lit span.
    struct Span {
        // A value of -1 marks a row in which nothing is lit.
        float first = -1.f, last = -1.f;
        int leftPeak = 0, rightPeak = 0;
    };
    // This renders, then scans one-pixel columns from 20 pixels left of the box to 20 right of it.
    // A column counts as lit when its red exceeds 40, above the panel's 20. Each half's peak
    // leaves out 2 pixels either side of the middle, so one word's colour does not reach into the
    // other half.
    Span lit() {
        s.render();
        Span span;
        for (float x = kBox.L - 20.f; x < kBox.R + 20.f; x += 1.f)
            if (s.maxChannel(IRECT(x, kBox.T, x + 1.f, kBox.B), 0) > 40) {
                if (span.first < 0.f) span.first = x;
                span.last = x;
            }
        // When nothing is lit, both peaks stay 0.
        if (span.first < 0.f) return span;
        const float mid = 0.5f * (span.first + span.last);
        span.leftPeak = s.maxChannel(IRECT(span.first, kBox.T, mid - 2.f, kBox.B), 0);
        span.rightPeak = s.maxChannel(IRECT(mid + 2.f, kBox.T, span.last + 1.f, kBox.B), 0);
        return span;
    }

    // The box is 98 wide, so its centre is at x = 505.
    const IRECT kBox{456, 532, 554, 546};
    EditorSurface s{880, 628};
    std::pair<std::string, std::string> texts;
    DecidedReadoutControl* readout = nullptr;
};

TEST_F(ReadoutTest, ThePairIsCentredAsAGroupGreyThenWhite) {
    struct Row {
        const char* first;
        const char* second;
    };
    const Row rows[] = {{"chose", "MONO"}, {"listening", ""}, {"", "STEREO"}, {"mono track:", "inert"}};
    for (const Row& row : rows) {
        texts = {row.first, row.second};
        const Span span = lit();
        ASSERT_GE(span.first, kBox.L) << row.first << "|" << row.second;
        // first and last are the left edges of columns, so 1 is added to reach the right edge of
        // the last lit column before halving.
        EXPECT_NEAR(0.5f * (span.first + span.last + 1.f), kBox.MW(), 1.5f) << row.first << "|" << row.second;
        const bool both = *row.first && *row.second;
        const int grey = over(250, 107);
        if (both) {
            // In a pair, the left half must stay near grey (117) while the right half reaches
            // white.
            EXPECT_LT(span.leftPeak, grey + 8) << row.first;
            EXPECT_GT(span.rightPeak, 230) << row.first;
        } else {
            // One word alone has one colour across the whole span.
            const int expected = *row.first ? grey : 250;
            EXPECT_NEAR(span.leftPeak, expected, 12) << row.first << "|" << row.second;
            EXPECT_NEAR(span.rightPeak, expected, 12) << row.first << "|" << row.second;
        }
    }
    texts = {"", ""};
    EXPECT_LT(lit().first, 0.f);  // two empty texts draw nothing
}

TEST_F(ReadoutTest, RedrawsWhenTheStageDecidesAndOnlyThen) {
    texts = {"listening", ""};
    s.render();
    // Only a change of texts may dirty the readout: the same pair makes OnFrame report no redraw.
    EXPECT_FALSE(s.g().OnFrame());
    texts = {"chose", "MONO"};
    EXPECT_TRUE(s.g().OnFrame());
    EXPECT_FALSE(s.g().OnFrame());
    // The readout ignores the mouse.
    EXPECT_TRUE(readout->GetIgnoreMouse());
}

// A press is left open and the editor is then torn down in one of two ways. Either all controls
// are removed before the mouse comes up, or the graphics are deleted while the mouse is still
// down. In both cases the host must see the gesture closed exactly once.
TEST(WidthPanelLifetime, ARemovedOrClosedEditorEndsTheSwitchsGesture) {
    for (const bool close : {false, true}) {
        ParamDelegate delegate;
        delegate.add().InitEnum("Width Mode", 0, {"AUTO", "STEREO", "MONO"});
        // The graphics object is raw and owned here. It is deleted before the delegate goes out of
        // scope.
        IGraphics* g = MakeGraphics(delegate, 880, 628);
        g->AttachControl(new ModeSwitchControl(kSwitch, kMode, {"AUTO", "STEREO", "MONO"}, kSwitchText, kAccent,
                                               kAccent.WithAlpha(56), kOutline, kDim));
        g->AttachControl(new DecidedReadoutControl(IRECT(456, 532, 554, 546), kSwitchText, kSwitchText, [] {
            return std::pair<std::string, std::string>("chose", "MONO");
        }));
        // y = 510 is in the third segment (498 to 524), MONO, so the press performs 1.000.
        g->OnMouseDown(500, 510, IMouseMod(true));
        if (!close) {
            g->RemoveAllControls();
            g->OnMouseUp(500, 510, IMouseMod(true));
        }
        // When close is true, the mouse is still down here, and only the deletion can end the
        // gesture.
        delete g;
        EXPECT_THAT(delegate.log, ElementsAre("begin 0", "perform 0 1.000", "end 0")) << close;
    }
}

}  // namespace
}  // namespace ovtest
