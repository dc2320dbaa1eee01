/*
 * Renders ready-made controls on a Surface and checks pixels, values and the host calls the
 * delegate logs. The tests cover text and panel backgrounds, caption text built from a parameter's
 * display and label, knob dragging with gearing, fine steps, clamping, the wheel and double click,
 * the angle of the knob's value arc, and a knob frame compared with a golden image. Mouse tests
 * space their presses with advance so that no press is taken as a double click by accident.
 */
#include "GraphicsFixture.h"

#include "GoldenImage.h"

#include <cstdlib>
#include <filesystem>

namespace ovtest {
namespace {

using Events = std::vector<std::string>;

/// Compares the frame with a golden PNG, 1/255 per channel; rewrites it when asked to.
void ExpectGolden(const Surface& s, const std::string& name) {
    // Flattens the frame row by row, with each pixel's channels in the order Surface::pixel
    // returns them.
    const int w = s.pixelWidth(), h = s.pixelHeight();
    std::vector<unsigned char> frame;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c : s.pixel(x, y)) frame.push_back(static_cast<unsigned char>(c));
    ExpectGoldenImage(std::string(FRAMEWORK_TEST_GOLDEN_DIR) + "/" + name, w, h, frame);
}

// With label, value, frame and shadows switched off, only the knob itself draws; the 0.92 widget
// fraction also sets the ring radius used in KnobValueArcRunsFromTheAnchor.
IVStyle KnobStyle() {
    return DEFAULT_STYLE.WithHideCursor(false)
        .WithShowLabel(false)
        .WithShowValue(false)
        .WithDrawFrame(false)
        .WithDrawShadows(false)
        .WithWidgetFrac(0.92f)
        .WithColor(kBG, COLOR_TRANSPARENT)
        .WithColor(kFG, IColor(255, 19, 19, 19))
        .WithColor(kPR, IColor(255, 34, 34, 34))
        .WithColor(kFR, IColor(255, 250, 250, 250))
        .WithColor(kX1, IColor(255, 0, 200, 120));
}

TEST(ReadyMade, TextControlHasNoBackgroundUnlessGivenOne) {
    Surface s(200, 40);
    s.g().AttachPanelBackground(IColor(255, 10, 10, 10));
    auto* title =
        new ITextControl(IRECT(0, 0, 100, 40), "", IText(19.f, COLOR_WHITE, "RobotoCondensed-Bold", EAlign::Near));
    s.g().AttachControl(title);
    s.g().AttachControl(new ITextControl(IRECT(100, 0, 200, 40), "", IText(), IColor(255, 0, 0, 90)));
    s.render();
    // The title was given no background, so the panel's 10 shows through; the second control was
    // given one, and its blue channel reads 90.
    EXPECT_EQ(s.pixel(50, 20)[0], 10);
    EXPECT_EQ(s.pixel(150, 20)[2], 90);
    title->SetStr("SMOOTHER");
    // SetStr marks the control dirty, so the next frame redraws the new text.
    EXPECT_TRUE(title->IsDirty());
    EXPECT_STREQ(title->GetStr(), "SMOOTHER");
    s.render();
    int lit = 0;
    // Counts bright pixels on the middle row: text lights some of the 100 columns but not all of
    // them, so the count lands between 5 and 90.
    for (int x = 0; x < 100; ++x) lit += s.pixel(x, 20)[0] > 128;
    EXPECT_GT(lit, 5);
    EXPECT_LT(lit, 90);
}

TEST(ReadyMade, PanelFillsItsRectangle) {
    Surface s(100, 100);
    s.g().AttachPanelBackground(COLOR_BLACK);
    auto* shade = new IPanelControl(IRECT(20, 20, 60, 60), IColor(255, 20, 120, 20));
    s.g().AttachControl(shade, kNoTag, "smoother-shade");
    EXPECT_EQ(s.pixelAt(40, 40)[1], 120);
    EXPECT_EQ(s.pixel(70, 70)[1], 0);
    shade->SetIgnoreMouse(true);
    // Once the panel is hidden, its rectangle shows the black background again.
    shade->Hide(true);
    EXPECT_EQ(s.pixelAt(40, 40)[1], 0);
}

TEST(ReadyMade, CaptionShowsDisplayTextAndLabelFromItsStyleAtDrawTime) {
    Surface s(200, 40, 1.f, false);
    // With this display function, 0.42 reads as "42 %".
    s.delegate.params[2].display = [](double v) { return std::to_string(static_cast<int>(v * 100)) + " %"; };
    // The subclass only makes the protected CaptionText callable from the test.
    struct Caption : ICaptionControl {
        using ICaptionControl::CaptionText;
        using ICaptionControl::ICaptionControl;
    };
    auto* plain = new Caption(IRECT(0, 0, 100, 20), 2, IText(11.5f), COLOR_TRANSPARENT, true);
    auto* labelled = new Caption(IRECT(0, 20, 100, 40), 3, IText(11.5f), COLOR_TRANSPARENT, true);
    s.g().AttachControl(plain);
    s.g().AttachControl(labelled);
    // The label is set after the control is attached and still appears, because the caption reads
    // it when it builds its text.
    s.delegate.params[3].label = "dB";
    plain->SetValueFromDelegate(0.42);
    labelled->SetValueFromDelegate(0.5);
    EXPECT_EQ(plain->CaptionText(), "42 %");  // an empty label adds nothing
    // Parameter 3 has no display function, so the value shows with two decimals and the label is
    // appended after a space.
    EXPECT_EQ(labelled->CaptionText(), "0.50 dB");
}

TEST(ReadyMade, KnobDragsWithGearingFineStepsWheelAndDoubleClick) {
    Surface s(100, 100, 1.f, false);
    auto* knob = new IVKnobControl(IRECT(0, 0, 60, 60), 1, "", KnobStyle());
    auto* caption = new ICaptionControl(IRECT(0, 60, 60, 80), 1);
    s.g().AttachControl(knob);
    s.g().AttachControl(caption);
    knob->SetValueFromDelegate(0.5);
    // Up by the knob's height: a quarter of the range (gearing 4).
    s.down(30, 30);
    // The first 15 px step: 15 / (60 px × gearing 4) = 0.0625, so the host sees 0.5625, which the
    // log prints as 0.56.
    s.move(30, 15, IMouseMod(true));
    s.move(30, -30, IMouseMod(true));
    s.up(30, -30);
    // 60 px up in total, the knob's height, divided by gearing 4 gives 0.25, so 0.5 becomes 0.75.
    EXPECT_NEAR(knob->GetValue(), 0.75, 1e-9);
    EXPECT_NEAR(caption->GetValue(), 0.75, 1e-9);  // the caption follows every change
    ASSERT_GE(s.delegate.log.size(), 4u);
    EXPECT_EQ(s.delegate.log.front(), "begin 1");
    EXPECT_EQ(s.delegate.log[1], "perform 1 0.56");
    EXPECT_EQ(s.delegate.log.back(), "end 1");
    // Ctrl: a tenth as far.
    s.advance(1000);
    s.down(30, 30);
    s.move(30, -30, IMouseMod(true, false, false, true));
    s.up(30, -30);
    // With Ctrl the same 60 px moves a tenth as far, 0.025, so 0.75 becomes 0.775.
    EXPECT_NEAR(knob->GetValue(), 0.775, 1e-9);
    // Dragging beyond the end clamps.
    s.advance(1000);
    s.down(30, 30);
    s.move(30, -1000, IMouseMod(true));
    s.up(30, -1000);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
    s.delegate.log.clear();
    // Ten wheel steps down lower the value by 0.1, so 1.0 becomes 0.9, all inside one begin/end
    // gesture.
    s.g().OnMouseWheel(30, 30, IMouseMod(), -10.f);
    EXPECT_NEAR(knob->GetValue(), 0.9, 1e-9);
    EXPECT_EQ(s.delegate.log, (std::vector<std::string>{"begin 1", "perform 1 0.90", "end 1"}));
    // Double click: back to the parameter's default (0.5 here), inside a gesture.
    s.delegate.log.clear();
    s.advance(1000);
    s.click(30, 30);
    s.advance(100);
    s.click(30, 30);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
    // The first click opens and closes a gesture without a value; the second is the double click,
    // which sends the default inside its own gesture.
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "end 1", "begin 1", "perform 1 0.50", "end 1"}));
}

TEST(ReadyMade, KnobValueArcRunsFromTheAnchor) {
    // Anchor at the top (the width knob): value 0.75 lights the arc from 0 to +67.5 degrees only.
    Surface s(60, 60);
    s.g().AttachPanelBackground(COLOR_BLACK);
    auto* knob = new IVKnobControl(IRECT(0, 0, 60, 60), 1, "", KnobStyle(), false, false, -135.f, 135.f, 0.f,
                                   EDirection::Vertical, 4.0, 3.f);
    s.g().AttachControl(knob);
    knob->SetValueFromDelegate(0.75);
    s.render();
    // The 30-px half size times the 0.92 widget fraction, less 1.5, so the samples land on the
    // ring.
    const float r = 30.f * 0.92f - 1.5f;
    // Angles run clockwise from the top: sin gives x, and y is minus cos because screen y grows
    // downward.
    auto onRing = [&](float deg) {
        const float rad = deg * 3.14159265f / 180.f;
        return s.pixel(static_cast<int>(30.f + r * std::sin(rad)), static_cast<int>(30.f - r * std::cos(rad)));
    };
    // 30° lies inside the lit span from the anchor to 67.5°; -30° is on the other side of the
    // anchor and 100° is beyond the value, so both stay dark.
    EXPECT_GT(onRing(30.f)[1], 150);
    EXPECT_LT(onRing(-30.f)[1], 60);
    EXPECT_LT(onRing(100.f)[1], 60);
    // The value maps linearly across the 270° sweep: -135 + 0.75 × 270 = 67.5.
    EXPECT_FLOAT_EQ(knob->ValueToAngle(0.75), 67.5f);
}

TEST(ReadyMade, KnobDrawingMatchesGolden) {
    Surface s(48, 48, 2.f);
    s.g().AttachPanelBackground(IColor(255, 20, 20, 20));
    auto* knob = new IVKnobControl(IRECT(4, 4, 44, 44), 1, "", KnobStyle());
    s.g().AttachControl(knob);
    knob->SetValueFromDelegate(0.3);
    s.render();
    ExpectGolden(s, "knob-2x.png");
}

}  // namespace
}  // namespace ovtest
