/*
 * Checks the plain value types of the graphics layer: rectangle containment, size, padding and
 * equality, the channel order and defaults of colours, text styles copied with one field changed,
 * the fixed integers of cursor, message box and "no value" constants, and popup menu item
 * bookkeeping. Each test builds its values directly and compares them, with no shared state.
 */
#include "GraphicsFixture.h"

#include <cmath>
#include <limits>

namespace ovtest {
namespace {

TEST(Rect, ContainmentIsHalfOpen) {
    const IRECT r(10.f, 20.f, 30.f, 40.f);
    struct Case {
        float x, y;
        bool inside;
    };
    // Left and top edges count as inside, right and bottom do not: (10, 20) and (29.99, 39.99) are
    // in, while (30, 25), (15, 40) and (15, 19.99) are out.
    for (const Case c : {Case{10.f, 20.f, true}, Case{29.99f, 39.99f, true}, Case{30.f, 25.f, false},
                         Case{15.f, 40.f, false}, Case{9.99f, 25.f, false}, Case{15.f, 19.99f, false}})
        EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(Rect, GeometryAndComparison) {
    const IRECT r(10.f, 20.f, 30.f, 60.f);
    EXPECT_EQ(r.W(), 20.f);
    EXPECT_EQ(r.H(), 40.f);
    EXPECT_EQ(r.MW(), 20.f);
    EXPECT_EQ(r.MH(), 40.f);
    // Padding by 1 moves each edge outward by one, so the 20 x 40 rectangle becomes 22 x 42.
    EXPECT_EQ(r.GetPadded(1.f), IRECT(9.f, 19.f, 31.f, 61.f));
    EXPECT_EQ(IRECT(), IRECT(0.f, 0.f, 0.f, 0.f));
    EXPECT_TRUE(IRECT().Empty());
    // Any differing coordinate, and NaN, makes rectangles differ.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never compares equal to itself, so a rectangle holding NaN is unequal even to an
    // identical copy.
    EXPECT_FALSE(IRECT(nan, 0.f, 1.f, 1.f) == IRECT(nan, 0.f, 1.f, 1.f));
    EXPECT_FALSE(r == IRECT(10.f, 20.f, 30.f, 61.f));
    // In the 20 x 40 rectangle the square is 20 on a side and centred vertically: its top is 20 +
    // (40 - 20) / 2 = 30 and its bottom is 50.
    EXPECT_EQ(r.GetCentredSquare(), IRECT(10.f, 30.f, 30.f, 50.f));
}

TEST(Colour, AlphaFirstAndDefaults) {
    // The four-argument constructor takes alpha first, then red, green and blue.
    const IColor c(10, 20, 30, 40);
    EXPECT_EQ(c.A, 10);
    EXPECT_EQ(c.R, 20);
    EXPECT_EQ(c.G, 30);
    EXPECT_EQ(c.B, 40);
    // The default colour is opaque black.
    EXPECT_EQ(IColor(), IColor(255, 0, 0, 0));
    EXPECT_EQ(COLOR_TRANSPARENT, IColor(0, 0, 0, 0));
    EXPECT_EQ(c.WithAlpha(99), IColor(99, 20, 30, 40));
}

TEST(TextStyle, CopiesChangeOneField) {
    const IText base(11.5f, IColor(107, 250, 250, 250), "Roboto-Regular", EAlign::Near);
    const IText recoloured = base.WithFGColor(COLOR_WHITE);
    EXPECT_EQ(recoloured.mFGColor, COLOR_WHITE);
    EXPECT_EQ(recoloured.mSize, 11.5f);
    EXPECT_EQ(recoloured.mAlign, EAlign::Near);
    EXPECT_EQ(base.WithSize(10.5f).mSize, 10.5f);
    EXPECT_EQ(base.WithAlign(EAlign::Center).mFont, "Roboto-Regular");
    EXPECT_EQ(base.mVAlign, EVAlign::Middle);
    // A null font name falls back to DEFAULT_FONT.
    EXPECT_EQ(IText(12.f, COLOR_WHITE, nullptr).mFont, DEFAULT_FONT);
}

TEST(Enumerations, NumbersTheEditorPasses) {
    EXPECT_EQ(static_cast<int>(ECursor::ARROW), 0);
    EXPECT_EQ(static_cast<int>(ECursor::SIZENWSE), 5);
    EXPECT_EQ(static_cast<int>(ECursor::HAND), 11);
    EXPECT_EQ(kMB_OK, 0);
    EXPECT_EQ(kMB_YESNO, 4);
    EXPECT_EQ(kOK, 1);
    EXPECT_EQ(kYES, 6);
    EXPECT_EQ(kNO, 7);
    EXPECT_EQ(kNoParameter, -1);
    EXPECT_EQ(kNoTag, -1);
    EXPECT_EQ(kNoValIdx, -1);
}

TEST(PopupMenu, SeparatorsCountAndEachItemKeepsItsFlags) {
    IPopupMenu menu("", 0, false);
    menu.AddItem("Green", -1, IPopupMenu::Item::kChecked);
    menu.AddSeparator();
    menu.AddItem("1x", -1, IPopupMenu::Item::kChecked);
    menu.AddItem("Off", -1, IPopupMenu::Item::kDisabled);
    menu.AddItem("First", 0);
    // AddItem with index 0 puts "First" at the front and shifts the rest up by one, giving Green
    // 1, the separator 2, "1x" 3 and "Off" 4; the separator counts as an item.
    ASSERT_EQ(menu.NItems(), 5);
    EXPECT_STREQ(menu.GetItem(0)->GetText(), "First");
    EXPECT_TRUE(menu.GetItem(2)->GetIsSeparator());
    // A separator reports itself as disabled.
    EXPECT_FALSE(menu.GetItem(2)->GetEnabled());
    // Two checked items at once, despite single check.
    EXPECT_TRUE(menu.GetItem(1)->GetChecked());
    EXPECT_TRUE(menu.GetItem(3)->GetChecked());
    EXPECT_FALSE(menu.GetItem(4)->GetEnabled());
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);
    menu.SetChosenItemIdx(3);
    // Clear removes every item and sets the chosen index back to -1; GetItem past the end then
    // returns null.
    menu.Clear();
    EXPECT_EQ(menu.NItems(), 0);
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);
    EXPECT_EQ(menu.GetItem(0), nullptr);
}

}  // namespace
}  // namespace ovtest
