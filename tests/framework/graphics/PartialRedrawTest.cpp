// A frame that redraws only what the dirty controls cover must give the pixels of a whole redraw of
// the same state. Two surfaces are built alike and driven through the same frames: one draws its
// frames with OnFrame, the other redraws everything every frame.
#include "GraphicsFixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ovtest {
namespace {

/// What the scene's controls show; one copy is shared by both surfaces' controls.
struct Scene {
    int frame = 0;
    bool cardOpen = false;
};

/// Dirty on every frame, like a meter: a bar of moving height, a moving dot and a number.
class MeterControl : public IControl {
public:
    MeterControl(const IRECT& r, const Scene& s) : IControl(r), scene(s) {}
    bool IsDirty() override { return true; }
    void Draw(IGraphics& g) override {
        const float level = 0.5f + 0.45f * std::sin(0.7f * static_cast<float>(scene.frame));
        g.FillRoundRect(IColor(255, 40, 40, 40), mRECT, 3.f);
        g.FillRoundRect(IColor(220, 90, 200, 120),
                        IRECT(mRECT.L + 3.3f, mRECT.B - level * mRECT.H(), mRECT.R - 3.3f, mRECT.B), 2.f);
        g.FillCircle(COLOR_WHITE, mRECT.MW(), mRECT.B - level * mRECT.H(), 4.4f);
        char text[16];
        std::snprintf(text, sizeof text, "%d", scene.frame * 7 % 100);
        g.DrawText(IText(11.f, COLOR_WHITE), text, IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + 14.f));
    }
    const Scene& scene;
};

/// Draws a card well beyond its rectangle while the scene says so (as a node card does).
class CardControl : public IControl {
public:
    CardControl(const IRECT& r, const Scene& s) : IControl(r), scene(s) {}
    void Draw(IGraphics& g) override {
        g.FillCircle(IColor(255, 200, 120, 40), mRECT.MW(), mRECT.MH(), 0.5f * mRECT.W());
        if (!scene.cardOpen) return;
        const IRECT card(mRECT.L - 60.5f, mRECT.B + 4.f, mRECT.L + 30.f, mRECT.B + 50.25f);
        g.FillRoundRect(IColor(235, 30, 30, 30), card, 6.f);
        g.DrawRoundRect(IColor(120, 250, 250, 250), card, 6.f, nullptr, 1.f);
        g.DrawText(IText(10.f, COLOR_WHITE), "CARD", card);
    }
    const Scene& scene;
};

/// Never dirty of itself: a translucent veil with a stroke, lying over the meter.
class VeilControl : public IControl {
public:
    using IControl::IControl;
    void Draw(IGraphics& g) override {
        g.FillRect(IColor(90, 120, 160, 250), mRECT);
        g.DrawLine(COLOR_WHITE, mRECT.L, mRECT.T, mRECT.R, mRECT.B, nullptr, 1.5f);
    }
};

struct Editor {
    Editor(float scale, const Scene& scene, const IColor& background) : surface(240, 160, scale) {
        IGraphics& g = surface.g();
        g.AttachPanelBackground(background);
        g.AttachControl(new ProbeControl(IRECT(8, 8, 232, 152), kNoParameter, IColor(255, 22, 22, 22)));
        // Text beneath the meter and the veil: it must come back wherever they are redrawn.
        g.AttachControl(new ITextControl(IRECT(10, 40, 200, 60), "beneath the meter", IText(14.f, COLOR_LIGHT_GRAY)));
        meter = g.AttachControl(new MeterControl(IRECT(30.5f, 20.25f, 52.5f, 120.75f), scene));
        g.AttachControl(new VeilControl(IRECT(20, 70, 90, 100)));
        card = g.AttachControl(new CardControl(IRECT(150, 20, 170, 40), scene));
        mover = g.AttachControl(new ProbeControl(IRECT(120, 120, 140, 135), kNoParameter, IColor(255, 60, 90, 220)));
        owner = g.AttachControl(new ProbeControl(IRECT(180, 60, 220, 80)));
    }
    Surface surface;
    IControl* meter;
    IControl* card;
    IControl* mover;
    IControl* owner;
    IPopupMenu menu;
};

std::vector<std::uint8_t> Frame(IGraphics& g) {
    int w = 0, h = 0;
    return g.ReadPixels(w, h);
}

TEST(PartialRedraw, EveryFrameMatchesAWholeRedrawOfTheSameState) {
    struct Case {
        float scale;
        IColor background;
    };
    const Case cases[] = {
        {1.f, IColor(255, 10, 10, 10)}, {1.5f, IColor(255, 10, 10, 10)}, {2.f, IColor(160, 80, 10, 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << "x, background alpha " << c.background.A);
        Scene scene;
        Editor partial(c.scale, scene, c.background);
        Editor whole(c.scale, scene, c.background);
        whole.surface.g().SetPartialRedraw(false);
        partial.menu.AddItem("one");
        partial.menu.AddItem("two");
        whole.menu.AddItem("one");
        whole.menu.AddItem("two");
        partial.surface.g().OnFrame();
        whole.surface.g().OnFrame();
        const int pixels = partial.surface.g().WindowWidthPixels() * partial.surface.g().WindowHeightPixels();
        int partialFrames = 0;
        for (int f = 1; f <= 14; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            scene.frame = f;
            for (Editor* e : {&partial, &whole}) {
                if (f == 3 || f == 6) {  // the card opens, then closes
                    scene.cardOpen = f == 3;
                    e->card->SetDirty(false);
                }
                if (f == 8) e->mover->SetRECT(IRECT(100, 124, 126, 140));  // leaves its old place
                if (f == 10)
                    e->surface.g().CreatePopupMenu(*e->owner, e->menu, IRECT(26, 30, 80, 40));  // over the meter
                if (f == 13) {
                    IKeyPress escape;
                    escape.VK = kVK_ESCAPE;
                    e->surface.g().OnKeyDown(escape);
                }
                e->surface.g().OnFrame();
            }
            const std::vector<std::uint8_t> a = Frame(partial.surface.g());
            const std::vector<std::uint8_t> b = Frame(whole.surface.g());
            ASSERT_EQ(a.size(), b.size());
            std::size_t worst = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (std::abs(a[i] - b[i]) > std::abs(a[worst] - b[worst])) worst = i;
            const int w = partial.surface.g().WindowWidthPixels();
            EXPECT_LE(std::abs(a[worst] - b[worst]), 1)
                << "at pixel (" << (worst / 4) % static_cast<std::size_t>(w) << ", "
                << worst / 4 / static_cast<std::size_t>(w) << ") channel " << worst % 4;
            float drawn = 0.f;
            for (const IRECT& r : partial.surface.g().GetLastFrameRegions()) drawn += r.W() * r.H();
            if (drawn < 0.5f * static_cast<float>(pixels)) ++partialFrames;
        }
        // The frames with only the meter changing (and the card's and the mover's own) stay partial.
        EXPECT_GE(partialFrames, 8);
    }
}

TEST(PartialRedraw, OnlyTheDirtyControlsRegionIsRedrawn) {
    Scene scene;
    Editor e(1.f, scene, IColor(255, 10, 10, 10));
    IGraphics& g = e.surface.g();
    g.OnFrame();
    ASSERT_EQ(g.GetLastFrameRegions().size(), 1u);
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(0, 0, 240, 160));
    // Only the meter: what it covers (its rectangle and half a pixel of antialiasing beyond the
    // top and bottom edges) rounded out to whole pixels, with one to spare.
    g.OnFrame();
    ASSERT_EQ(g.GetLastFrameRegions().size(), 1u);
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(29, 18, 54, 123));
    // Two controls far apart are two regions.
    e.mover->SetDirty(false);
    g.OnFrame();
    EXPECT_EQ(g.GetLastFrameRegions().size(), 2u);
    // A control without a rectangle on the surface may draw anywhere: everything is redrawn.
    IControl* loose = g.AttachControl(new ProbeControl(IRECT(300, 10, 300, 20)));
    g.OnFrame();
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(0, 0, 240, 160));
    g.RemoveControl(loose);
    // A new background, and a new scale, redraw everything.
    g.AttachPanelBackground(IColor(255, 0, 0, 0));
    g.OnFrame();
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(0, 0, 240, 160));
    g.SetPlatformWindowScale(2.f);
    g.OnFrame();
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(0, 0, 480, 320));
}

/// Dirty on every frame; its outline pokes out of the rectangle by turns above and below (as a
/// spectrum's joins do).
class WobbleControl : public IControl {
public:
    using IControl::IControl;
    bool IsDirty() override { return true; }
    void Draw(IGraphics& g) override {
        const float y = ++frames % 2 ? mRECT.T - 3.f : mRECT.B + 3.f;
        g.DrawLine(COLOR_WHITE, mRECT.L, mRECT.MH(), mRECT.R, y, nullptr, 1.f);
    }
    int frames = 0;
};

TEST(PartialRedraw, ADrawingThatMovesBeyondItsRectangleSettlesIntoPartialFrames) {
    Surface surface(240, 160, 1.f);
    IGraphics& g = surface.g();
    g.AttachPanelBackground(IColor(255, 10, 10, 10));
    IControl* wobble = g.AttachControl(new WobbleControl(IRECT(40, 40, 100, 80)));
    g.OnFrame();  // the first frame, whole
    g.OnFrame();  // reaches below, where it never drew before: whole again
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        g.OnFrame();
        ASSERT_EQ(g.GetLastFrameRegions().size(), 1u);
        EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(38, 34, 102, 86));
    }
    // Moved, it is redrawn where it was and where it is, then only where it is.
    wobble->SetRECT(IRECT(140, 40, 200, 80));
    g.OnFrame();
    g.OnFrame();
    g.OnFrame();
    ASSERT_EQ(g.GetLastFrameRegions().size(), 1u);
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(138, 34, 202, 86));
}

/// Counts the surface's calls; optionally dirty on every frame, and drawing well beyond its
/// rectangle on request (so that a partial pass is left to a whole redraw).
class CountingControl : public IControl {
public:
    CountingControl(const IRECT& r, bool everyFrame_) : IControl(r), everyFrame(everyFrame_) {}
    bool IsDirty() override { return everyFrame || IControl::IsDirty(); }
    void OnFrameBegin() override { ++begins; }
    void Draw(IGraphics& g) override {
        ++draws;
        g.FillRect(IColor(255, 90, 90, 90), spill ? IRECT(0, 0, 240, 160) : mRECT);
    }
    void SetClean() override {
        ++cleans;
        IControl::SetClean();
    }
    void reset() { begins = draws = cleans = 0; }

    bool everyFrame;
    bool spill = false;
    int begins = 0, draws = 0, cleans = 0;
};

// Draw may run more than once in a frame; OnFrameBegin runs once, before the first, on the
// controls the frame draws, and SetClean once at its end on every control, drawn or not.
TEST(PartialRedraw, EachDrawnControlBeginsAFrameOnceHoweverOftenItIsDrawn) {
    Surface surface(240, 160, 1.f);
    IGraphics& g = surface.g();
    g.AttachPanelBackground(IColor(255, 10, 10, 10));
    auto* under = static_cast<CountingControl*>(g.AttachControl(new CountingControl(IRECT(0, 0, 240, 160), false)));
    auto* left = static_cast<CountingControl*>(g.AttachControl(new CountingControl(IRECT(10, 10, 30, 30), true)));
    auto* right = static_cast<CountingControl*>(g.AttachControl(new CountingControl(IRECT(200, 120, 230, 150), true)));
    auto* hidden = static_cast<CountingControl*>(g.AttachControl(new CountingControl(IRECT(100, 60, 120, 80), true)));
    hidden->Hide(true);
    CountingControl* const all[] = {under, left, right, hidden};
    const auto frame = [&] {
        for (CountingControl* c : all) c->reset();
        return g.OnFrame();
    };
    struct Counts {
        int begins, draws, cleans;
    };
    const auto expect = [&](const Counts(&counts)[4]) {
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "control " << i);
            EXPECT_EQ(all[i]->begins, counts[i].begins);
            EXPECT_EQ(all[i]->draws, counts[i].draws);
            EXPECT_EQ(all[i]->cleans, counts[i].cleans);
        }
    };

    ASSERT_TRUE(frame());  // the first frame, whole
    expect({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}});

    // Two regions, both over the control beneath: drawn twice, begun once.
    ASSERT_TRUE(frame());
    ASSERT_EQ(g.GetLastFrameRegions().size(), 2u);
    expect({{1, 2, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}});

    // The left one reaches beyond its region: the partial pass is abandoned for a whole redraw,
    // which draws it and the control beneath again in the same frame.
    left->spill = true;
    ASSERT_TRUE(frame());
    ASSERT_EQ(g.GetLastFrameRegions().size(), 1u);
    EXPECT_EQ(g.GetLastFrameRegions()[0], IRECT(0, 0, 240, 160));
    expect({{1, 2, 1}, {1, 2, 1}, {1, 1, 1}, {0, 0, 1}});

    // A frame with nothing dirty draws, begins and cleans nothing.
    left->everyFrame = right->everyFrame = hidden->everyFrame = false;
    left->spill = false;
    left->SetDirty(false);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(frame());
    expect({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

}  // namespace
}  // namespace ovtest
