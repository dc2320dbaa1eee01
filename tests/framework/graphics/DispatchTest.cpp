#include "GraphicsFixture.h"

#include <limits>

namespace ovtest {
namespace {

using Events = std::vector<std::string>;

/// Two side-by-side probes sharing one event log: "a" (param 1) at 0..50, "b" (no param) at 50..100.
struct TwoProbes : ::testing::Test {
    TwoProbes() : s(200, 100, 1.f, false) {
        a = new ProbeControl(IRECT(0, 0, 50, 50), 1, COLOR_TRANSPARENT, &events);
        b = new ProbeControl(IRECT(50, 0, 100, 50), kNoParameter, COLOR_TRANSPARENT, &events);
        a->name = "a:";
        b->name = "b:";
        s.g().AttachControl(a);
        s.g().AttachControl(b);
        s.g().EnableMouseOver(true);
    }
    Surface s;
    Events events;
    ProbeControl* a;
    ProbeControl* b;
};

TEST_F(TwoProbes, HitTestIsTopmostVisibleAndHalfOpen) {
    auto* top = new ProbeControl(IRECT(40, 0, 60, 50), kNoParameter, COLOR_TRANSPARENT, &events);
    top->name = "top:";
    s.g().AttachControl(top);
    s.click(45, 10);
    top->Hide(true);
    s.advance(1000);
    s.click(45, 10);
    top->Hide(false);
    top->SetIgnoreMouse(true);
    s.advance(1000);
    s.click(55, 10);
    s.advance(1000);
    s.click(50, 10);  // the left edge belongs to b, the right edge of a does not
    s.advance(1000);
    s.click(100, 10);  // outside both
    EXPECT_EQ(events, (Events{"top:down 45 10", "top:up", "a:down 45 10", "a:up", "b:down 55 10", "b:up",
                              "b:down 50 10", "b:up"}));
}

TEST_F(TwoProbes, CaptureKeepsDragAndReleaseWithDeltasInPoints) {
    s.g().Resize(200, 100, 2.f, false);  // deltas stay in base points at any scale
    s.down(10, 10);
    s.move(30, 15, IMouseMod(true));
    s.move(150, 90, IMouseMod(true));  // far outside a
    // Capture survives a resize mid-drag, and the next movement is measured from where the pointer
    // is on the screen: (150, 90) at 2x is (200, 120) at 1.5x.
    s.g().Resize(200, 100, 1.5f, false);
    s.move(199, 118, IMouseMod(true));
    s.up(199, 118);
    EXPECT_EQ(events, (Events{"a:down 10 10", "a:drag 20.0 5.0", "a:drag 120.0 75.0", "a:drag -1.0 -2.0", "a:up"}));
    EXPECT_EQ(s.g().GetCapturedControl(), nullptr);
}

TEST_F(TwoProbes, HoverRepeatsOverAndSendsOneOut) {
    s.move(10, 10);
    s.move(12, 10);
    EXPECT_TRUE(a->GetMouseIsOver());
    s.move(60, 10);
    s.move(150, 10);
    s.move(160, 10);
    s.move(60, 10);
    s.g().OnMouseOut();  // left the window
    EXPECT_EQ(events, (Events{"a:over", "a:over", "a:out", "b:over", "b:out", "b:over", "b:out"}));
    EXPECT_FALSE(a->GetMouseIsOver());
}

TEST_F(TwoProbes, NoHoverWhileAButtonIsHeldOrWhenSwitchedOff) {
    s.down(150, 10);  // pressed on empty space: nothing captured
    s.move(10, 10, IMouseMod(true));
    s.up(150, 10);
    s.g().EnableMouseOver(false);
    s.move(10, 10);
    EXPECT_TRUE(events.empty()) << events.front();
}

TEST_F(TwoProbes, SecondQuickPressIsADoubleClick) {
    struct Case {
        double gapMs;
        float dx;
        bool dbl;
    };
    for (const Case c : {Case{200, 0, true}, Case{400, 3, true}, Case{401, 0, false}, Case{100, 5, false}}) {
        SCOPED_TRACE(testing::Message() << "second press after " << c.gapMs << " ms, " << c.dx << " px along");
        events.clear();
        s.advance(5000);
        s.click(60, 10);
        s.advance(c.gapMs);
        s.click(60 + c.dx, 10);
        EXPECT_EQ(events[2], c.dbl ? "b:dbl" : "b:down " + std::to_string(static_cast<int>(60 + c.dx)) + " 10");
        EXPECT_EQ(events[3], "b:up");
    }
    // A third quick press is a plain press again.
    events.clear();
    s.advance(5000);
    s.click(60, 10);
    s.advance(100);
    s.click(60, 10);
    s.advance(100);
    s.click(60, 10);
    EXPECT_EQ(events, (Events{"b:down 60 10", "b:up", "b:dbl", "b:up", "b:down 60 10", "b:up"}));
}

TEST_F(TwoProbes, PressesOnAParameterControlAreHostGestures) {
    a->onDown = [this] {
        a->SetValue(0.25);
        a->SetDirty(true);
    };
    s.down(10, 10);
    s.move(10, 5, IMouseMod(true));
    s.up(10, 5);
    s.click(60, 10);  // no parameter: no gesture
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "perform 1 0.25", "end 1"}));
    // A wheel step opens a gesture only on a control whose wheel sends a value.
    s.delegate.log.clear();
    s.g().OnMouseWheel(10, 10, IMouseMod(), 1.f);
    s.g().OnMouseWheel(60, 10, IMouseMod(), -1.f);
    EXPECT_TRUE(s.delegate.log.empty());
    EXPECT_EQ(events.back(), "b:wheel -1");
    a->wheelOpensGesture = true;
    s.g().OnMouseWheel(10, 10, IMouseMod(), 1.f);
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "end 1"}));
    EXPECT_EQ(events.back(), "a:wheel 1");
    a->wheelOpensGesture = false;

    // A control whose press sends nothing opens no gesture; its press still arrives, and a value it
    // sends in a gesture of its own is all the host sees.
    a->pressOpensGesture = false;
    a->onDown = [this] {
        a->BeginInformHostOfParamChange();
        a->SetValue(0.75);
        a->SetDirty(true);
        a->EndInformHostOfParamChange();
    };
    s.delegate.log.clear();
    events.clear();
    s.click(10, 10);
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "perform 1 0.75", "end 1"}));
    EXPECT_EQ(events, (Events{"a:down 10 10", "a:up"}));
    a->onDown = nullptr;
    s.delegate.log.clear();
    s.advance(1000);
    s.click(10, 10);
    EXPECT_TRUE(s.delegate.log.empty());
}

TEST_F(TwoProbes, RightClickOnAParameterAsksTheHostInsteadOfThePress) {
    s.g().Resize(200, 100, 2.f, false);
    s.click(10, 20, IMouseMod(false, true));
    s.delegate.hostHasContextMenu = false;
    s.advance(1000);
    s.click(10, 20, IMouseMod(false, true));  // no host menu: nothing happens
    s.advance(1000);
    s.click(60, 20, IMouseMod(false, true));  // no parameter: an ordinary press with R
    EXPECT_EQ(s.delegate.log, (Events{"context 1 20 40", "context 1 20 40"}));
    EXPECT_EQ(events, (Events{"b:down 60 20 R", "b:up"}));
}

TEST_F(TwoProbes, HidingOrRemovingTheCapturedControlEndsItsGesture) {
    s.down(10, 10);
    a->Hide(true);
    s.move(20, 20, IMouseMod(true));
    s.up(20, 20);
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "end 1"}));
    EXPECT_EQ(events, (Events{"a:down 10 10"}));

    a->Hide(false);
    s.delegate.log.clear();
    s.advance(1000);
    s.down(10, 10);
    s.g().RemoveAllControls();  // a relayout mid-drag
    s.move(20, 20, IMouseMod(true));
    s.up(20, 20);
    EXPECT_EQ(s.delegate.log, (Events{"begin 1", "end 1"}));
    EXPECT_EQ(s.g().NControls(), 0);
    EXPECT_EQ(s.g().GetMouseOverControl(), nullptr);
}

TEST(Frames, RemoveAllControlsTakesTheBackgroundToo) {
    Surface s(50, 50);
    s.g().AttachPanelBackground(IColor(255, 0, 90, 0));
    s.g().AttachControl(new ProbeControl(IRECT(0, 0, 10, 10)));
    EXPECT_EQ(s.pixelAt(25, 25)[1], 90);
    s.g().RemoveAllControls();
    EXPECT_TRUE(s.g().OnFrame());
    EXPECT_EQ(s.pixelAt(25, 25)[1], 0);
}

TEST_F(TwoProbes, RemovingTheHoveredControlDropsTheHover) {
    s.move(10, 10);
    s.g().RemoveControl(a);
    s.move(12, 10);
    s.move(60, 10);
    EXPECT_EQ(events, (Events{"a:over", "b:over"}));
}

TEST(Frames, EveryControlIsPolledEveryFrameAndOnlyDirtyFramesDraw) {
    Surface s(100, 100);
    auto* first = new ProbeControl(IRECT(0, 0, 10, 10));
    auto* second = new ProbeControl(IRECT(10, 0, 20, 10));
    s.g().AttachControl(first);
    s.g().AttachControl(second);
    EXPECT_TRUE(s.g().OnFrame());   // freshly attached: dirty
    EXPECT_FALSE(s.g().OnFrame());  // nothing changed
    first->SetDirty(false);
    EXPECT_TRUE(s.g().OnFrame());
    EXPECT_FALSE(first->IsDirty());
    // Both were asked on every one of the three frames (plus the checks above), even when the first was dirty.
    EXPECT_EQ(second->polls, 3);
    s.g().SetAllControlsDirty();
    EXPECT_TRUE(second->IsDirty());
}

TEST(Frames, TagsGroupsAndParameters) {
    Surface s(100, 100, 1.f, false);
    auto* tagged = s.g().AttachControl(new ProbeControl(IRECT(), 2), 4, "limiter-shade");
    auto* peer = s.g().AttachControl(new ProbeControl(IRECT(), 2), kNoTag, "limiter-shade");
    s.g().AttachControl(new ProbeControl(IRECT(), 3));
    EXPECT_EQ(s.g().GetControlWithTag(4), tagged);
    EXPECT_EQ(s.g().GetControlWithTag(5), nullptr);
    EXPECT_EQ(s.g().GetControlWithTag(kNoTag), nullptr);
    int inGroup = 0, withParam = 0, none = 0;
    s.g().ForControlInGroup("limiter-shade", [&](IControl*) { ++inGroup; });
    s.g().ForControlWithParam(2, [&](IControl*) { ++withParam; });
    s.g().ForControlInGroup("width-shade", [&](IControl*) { ++none; });
    EXPECT_EQ(inGroup, 2);
    EXPECT_EQ(withParam, 2);
    EXPECT_EQ(none, 0);
    // A user edit reaches the other control of the same parameter; a delegate push does not send.
    tagged->SetValue(0.75);
    tagged->SetDirty(true);
    EXPECT_DOUBLE_EQ(peer->GetValue(), 0.75);
    peer->SetValueFromDelegate(0.5);
    EXPECT_DOUBLE_EQ(tagged->GetValue(), 0.75);
    EXPECT_EQ(s.delegate.log, (std::vector<std::string>{"perform 2 0.75"}));
    EXPECT_EQ(tagged->GetUI(), &s.g());
    EXPECT_EQ(ProbeControl(IRECT()).GetUI(), nullptr);
}

TEST(Frames, ResizeConstrainsAndOnlyAsksTheHostWhenTold) {
    Surface s(880, 628, 1.f);
    s.g().Resize(880, 628, 1.5f, true);
    EXPECT_FLOAT_EQ(s.g().GetDrawScale(), 1.5f);
    s.g().SetPlatformWindowScale(2.f);
    s.g().Resize(880, 628, 0.75f, false);
    s.delegate.maxWidth = 1000;
    s.g().Resize(880, 628, 2.f, true);  // the delegate clamps the window; the scale is kept as given
    EXPECT_EQ(s.delegate.log, (std::vector<std::string>{"resize 1320x942", "resize 1000x2512"}));
    EXPECT_FLOAT_EQ(s.g().GetDrawScale(), 2.f);
    EXPECT_EQ(s.g().Width(), 880);
    s.render();
    EXPECT_EQ(s.pixelWidth(), 3520);
}

TEST(Frames, ScalesThatAreNotPositiveAndFiniteAreRefused) {
    Surface s(880, 628, 1.f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float bad : {inf, -inf, nan, 0.f, -2.f}) {
        s.g().SetPlatformWindowScale(2.f);
        s.g().SetPlatformWindowScale(bad);  // counts as 1
        EXPECT_FLOAT_EQ(s.g().GetPlatformWindowScale(), 1.f) << bad;
        s.g().Resize(880, 628, 1.5f, false);
        s.g().Resize(880, 628, bad, true);  // ignored: the draw scale stays
        EXPECT_FLOAT_EQ(s.g().GetDrawScale(), 1.5f) << bad;
    }
    EXPECT_TRUE(s.delegate.log.empty());
}

}  // namespace
}  // namespace ovtest
