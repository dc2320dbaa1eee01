// The pill toggle, the ring knob and the typed caption on the offscreen surface.

#include "EditorFixture.h"
#include "editor/Layout.h"
#include "editor/controls/PillToggleControl.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/TypedCaptionControl.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace ovtest {
namespace {

using fernhollow::controls::PillToggleControl;
using fernhollow::controls::RingKnobControl;
using fernhollow::controls::typed_value::TypedCaptionControl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr IColor kAccent{255, 0, 255, 0};
const IText kPillText(10.f, IColor(255, 250, 250, 250), "Roboto-Regular");

// --- Pill toggle ---------------------------------------------------------------------------------

class PillTest : public ::testing::Test {
protected:
    PillTest() {
        s.delegate.add().InitBool("Bypass", false);
        pill = s.attach(
            new PillToggleControl(IRECT(10, 10, 110, 40), 0, "ACTIVE", "BYPASSED", kPillText, 2.f, kAccent, true));
    }
    // The dot's centre: 0.6 r in from the left edge plus half the 10-point dot.
    std::array<int, 4> dotPixel() {
        s.render();
        return s.at(10.f + 0.6f * 15.f + 5.f, 25.f);
    }

    EditorSurface s;
    PillToggleControl* pill = nullptr;
};

TEST_F(PillTest, LitStateAndLabelFollowValueInversionAndHold) {
    struct Case {
        double value;
        bool inverted;
        int held;  // -1 no predicate, 0 predicate false, 1 predicate true
        bool lit;
        const char* label;
    };
    const Case cases[] = {
        {0.0, true, -1, true, "ACTIVE"},  // the bypass pill with Bypass off is lit
        {1.0, true, -1, false, "BYPASSED"},
        {0.0, false, -1, false, "ACTIVE"},  // labels as given: off label while off
        {1.0, false, -1, true, "BYPASSED"},
        {0.0, false, 1, true, "BYPASSED"},  // held: lit (not inverted) with the on label
        {0.0, true, 1, false, "BYPASSED"},
        {1.0, false, 0, true, "BYPASSED"},  // a predicate that returns false holds nothing
    };
    for (const Case& c : cases) {
        pill->SetValue(c.value);
        pill->inverted = c.inverted;
        pill->held = c.held < 0 ? std::function<bool()>() : [h = c.held == 1] { return h; };
        EXPECT_EQ(pill->isLit(), c.lit) << c.value << " " << c.inverted << " " << c.held;
        EXPECT_EQ(pill->shownLabel(), c.label) << c.value << " " << c.inverted << " " << c.held;
    }
}

TEST_F(PillTest, ClickTogglesInsideTheHostGesture) {
    s.click(50, 25);
    EXPECT_DOUBLE_EQ(s.delegate.params[0]->Value(), 1.0);
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 0", "perform 0 1.000", "end 0"));
    s.click(50, 25, IMouseMod(false, true));  // any button toggles; right-click on a parameter goes to the host menu
    s.click(50, 25);
    EXPECT_DOUBLE_EQ(s.delegate.params[0]->Value(), 0.0);
}

TEST_F(PillTest, HeldPillIgnoresClicksUntilReleased) {
    bool holding = true;
    pill->held = [&holding] { return holding; };
    s.click(50, 25);
    EXPECT_DOUBLE_EQ(pill->GetValue(), 0.0);
    EXPECT_THAT(s.delegate.log, IsEmpty());  // not even an empty gesture
    holding = false;
    s.click(50, 25);
    EXPECT_DOUBLE_EQ(pill->GetValue(), 1.0);
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 0", "perform 0 1.000", "end 0"));
}

TEST_F(PillTest, DotShowsAccentWhenLitAndDimsWhileHeld) {
    pill->inverted = false;
    pill->SetValue(1.0);
    const auto lit = dotPixel();
    EXPECT_NEAR(lit[1], 255, 2);
    EXPECT_LE(lit[0], 2);

    pill->SetValue(0.0);
    const auto unlit = dotPixel();  // (56,250,250,250) over the (20,20,20) body
    EXPECT_NEAR(unlit[0], 20 + (250 - 20) * 56 / 255, 3);
    EXPECT_NEAR(unlit[1], unlit[0], 1);

    pill->held = [] { return true; };
    const auto held = dotPixel();  // the accent and the body at 55 % of the blend
    EXPECT_NEAR(held[1], 0.55 * 255 + 0.45 * 0.55 * 20, 4);
    EXPECT_LT(held[1], lit[1]);
}

// --- Ring knob -----------------------------------------------------------------------------------

class RingKnobTest : public ::testing::Test {
protected:
    RingKnobTest() {
        s.delegate.add().InitDouble("Width", 0.0, -100.0, 100.0, 1.0);
        const IVStyle style = ombrevallis::editor::knobStyle(kAccent);
        knob = s.attach(new RingKnobControl(IRECT(20, 20, 80, 80), 0, style, 0.f));
        knob->ringColour = IColor(255, 255, 0, 0);  // opaque red, so the test can tell ring from arc
    }
    // The pixel on the track at an angle (0 at twelve o'clock, clockwise).
    std::array<int, 4> track(float deg) const {
        const float rad = deg * std::numbers::pi_v<float> / 180.f;
        const float r = 0.5f * 60.f * 0.92f - 1.f;  // the widget's edge minus half the 2-point track
        return s.at(50.f + r * std::sin(rad), 50.f - r * std::cos(rad));
    }

    EditorSurface s;
    RingKnobControl* knob = nullptr;
};

TEST_F(RingKnobTest, RingCoversTheWholeSweepUnderAValueArcFromTheAnchor) {
    knob->SetValue(0.75);  // +67.5 degrees
    s.render();
    for (const float deg : {-130.f, -45.f, 100.f, 130.f}) {
        const auto p = track(deg);
        EXPECT_GT(p[0], 200) << deg;
        EXPECT_LT(p[1], 60) << deg;
    }
    for (const float deg : {5.f, 35.f, 60.f}) {
        const auto p = track(deg);
        EXPECT_GT(p[1], 200) << deg;
        EXPECT_LT(p[0], 60) << deg;
    }
    const auto gap = track(180.f);  // below the knob there is no track
    EXPECT_LT(gap[0], 60);
    EXPECT_LT(gap[1], 60);
}

TEST_F(RingKnobTest, TakesTheSweepGearingAndTrackOfTheEditorKnobs) {
    RingKnobControl* bare = s.attach(new RingKnobControl(IRECT(100, 20, 160, 80), 0, DEFAULT_STYLE, -135.f));
    EXPECT_FLOAT_EQ(bare->GetTrackSize(), 2.f);
    EXPECT_FLOAT_EQ(bare->GetAngle1(), -135.f);
    EXPECT_FLOAT_EQ(bare->GetAngle2(), 135.f);
    EXPECT_DOUBLE_EQ(bare->GetGearing(), 4.0);
}

// --- Typed caption -------------------------------------------------------------------------------

class CaptionTest : public ::testing::Test {
protected:
    CaptionTest() {
        s.delegate.add().InitDouble("Limiter Threshold", -6.0, -30.0, 0.0, 0.1, "");
        s.delegate.add().InitDouble("Smoother Depth", 50.0, 0.0, 100.0, 0.1, "");
        const IText captionStyle(11.5f, IColor(107, 250, 250, 250), "Roboto-Regular");
        const IText entryStyle = captionStyle.WithFGColor(IColor(255, 250, 250, 250))
                                     .WithTextEntryColors(IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));
        caption = s.attach(new TypedCaptionControl(IRECT(10, 40, 90, 54), 0, captionStyle, entryStyle));
        other = s.attach(new TypedCaptionControl(IRECT(110, 40, 190, 54), 1, captionStyle, entryStyle));
        knob = s.attach(new RingKnobControl(IRECT(20, 0, 50, 30), 0, DEFAULT_STYLE, -135.f));
        s.g().EnableMouseOver(true);
        for (IControl* c : {static_cast<IControl*>(caption), static_cast<IControl*>(knob)})
            c->SetValueFromDelegate(s.delegate.params[0]->GetNormalized());
        other->SetValueFromDelegate(s.delegate.params[1]->GetNormalized());
    }
    void clear(int n) {
        for (int i = 0; i < n; ++i) s.key(kVK_BACK);
    }

    EditorSurface s;
    TypedCaptionControl* caption = nullptr;
    TypedCaptionControl* other = nullptr;
    RingKnobControl* knob = nullptr;
};

TEST_F(CaptionTest, LeftClickOpensAnEntryWhoseNumberSetsTheParameterAndItsKnob) {
    s.click(50, 47);
    ASSERT_TRUE(s.g().IsInTextEntry());
    EXPECT_EQ(caption->GetTextEntryLength(), 16);
    clear(20);
    s.key(kVK_NONE,
          "\xE2\x88\x92"
          "3,5");
    s.key(kVK_RETURN);
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_DOUBLE_EQ(s.delegate.params[0]->Value(), -3.5);
    // The click opened no gesture of its own: the host sees the typed value's one.
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 0", ::testing::StartsWith("perform 0 "), "end 0"));
    EXPECT_DOUBLE_EQ(knob->GetValue(), s.delegate.params[0]->GetNormalized());
    EXPECT_DOUBLE_EQ(caption->GetValue(), knob->GetValue());
}

TEST_F(CaptionTest, NoEntryWithoutTheLeftButtonOrWhileOneIsOpen) {
    caption->OnMouseDown(50, 47, IMouseMod(false, true));
    caption->OnMouseDown(50, 47, IMouseMod(false, false, true));
    EXPECT_FALSE(s.g().IsInTextEntry());

    other->OnMouseDblClick(150, 47, IMouseMod(true));  // a double click opens it like a press
    ASSERT_TRUE(s.g().IsInTextEntry());
    caption->OnMouseDown(50, 47, IMouseMod(true));  // the open entry stays the other caption's
    clear(20);
    s.key(kVK_NONE, "999");
    s.key(kVK_RETURN);
    EXPECT_DOUBLE_EQ(s.delegate.params[1]->Value(), 100.0);
    EXPECT_DOUBLE_EQ(s.delegate.params[0]->Value(), -6.0);
}

TEST_F(CaptionTest, LettersOrEscapeChangeNothing) {
    s.click(50, 47);
    clear(20);
    s.key(kVK_NONE, "abc");
    s.key(kVK_RETURN);
    s.click(50, 47);
    s.key(kVK_NONE, "1");
    s.key(kVK_ESCAPE);
    EXPECT_DOUBLE_EQ(s.delegate.params[0]->Value(), -6.0);
    EXPECT_THAT(s.delegate.log, IsEmpty());
}

TEST_F(CaptionTest, TextBrightensUnderTheMouse) {
    const IRECT text(10, 40, 90, 54);
    s.render();
    const int idle = s.maxChannel(text, 0);
    s.g().OnMouseMove(50, 47, IMouseMod());
    s.render();
    const int hovered = s.maxChannel(text, 0);
    s.g().OnMouseOut();
    s.render();
    EXPECT_GT(idle, 60);  // the caption draws its display text
    EXPECT_GT(hovered, idle + 60);
    EXPECT_EQ(s.maxChannel(text, 0), idle);
    EXPECT_EQ(caption->GetText().mFGColor, IColor(107, 250, 250, 250));  // the style is restored
}

}  // namespace
}  // namespace ovtest
