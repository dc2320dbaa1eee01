// A popup menu as a list popup: it opens at its current item, the keys move the highlight (arrows,
// Home, End, Page Up and Down, type-ahead), the highlight follows the pointer after a scroll, and
// the platform holds a grab exactly while a menu is open.

#include "GraphicsFixture.h"

#include "framework/graphics/PopupMenuOverlay.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ovtest {
namespace {

using Events = std::vector<std::string>;

// The list opens below the owner (10..110 x 10..30) on a 400 x 300 surface: a long one scrolls
// from y 30 to 300, its rows between the arrow strips at 42 and 288 (12 rows a page).
struct MenuNavigation : ::testing::Test {
    MenuNavigation() : s(400, 300) {
        owner = new ProbeControl(IRECT(10, 10, 110, 30));
        s.g().AttachControl(owner);
        for (int i = 0; i < 40; ++i) presets.AddItem(("Preset " + std::to_string(i)).c_str());
        small.AddItem("Zero");
        small.AddSeparator();
        small.AddItem("Two", -1, IPopupMenu::Item::kDisabled);
        small.AddItem("Three");
    }
    void open(IPopupMenu& menu, int current = -1) {
        menu.SetCurrentItemIdx(current);
        s.g().CreatePopupMenu(*owner, menu, owner->GetRECT(), 0);
    }
    /// The first and one past the last pixel row drawn in the highlight's colour in the list's check
    /// column; (-1, -1) when none is.
    std::pair<int, int> highlightedRows() {
        s.render();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < s.pixelHeight(); ++y) {
            const auto p = s.pixel(14, y);
            if (p[0] == 64 && p[1] == 64 && p[2] == 64) {
                if (top < 0) top = y;
                bottom = y + 1;
            }
        }
        return {top, bottom};
    }
    std::string last() const { return owner->ownEvents.empty() ? "" : owner->ownEvents.back(); }
    Surface s;
    ProbeControl* owner;
    IPopupMenu presets;
    IPopupMenu small;  // an item, a separator, a disabled item, an item
};

TEST_F(MenuNavigation, KeysMoveTheHighlightWhichShowsWholeAndIsWhatAClickThereChooses) {
    struct Case {
        bool smallMenu;
        int current;
        std::vector<int> keys;
        int highlighted;
    };
    const Case cases[] = {
        {false, 20, {}, 20},  // opens at its current item
        {false, -1, {kVK_HOME}, 0},  {false, -1, {kVK_END}, 39},
        {false, 20, {kVK_HOME}, 0},  {false, 20, {kVK_END}, 39},
        {false, 20, {kVK_NEXT}, 32},                                         // a page: the 12 rows that show
        {false, 20, {kVK_PRIOR}, 8}, {false, 20, {kVK_NEXT, kVK_NEXT}, 39},  // no further than the last
        {false, 3, {kVK_PRIOR}, 0},  {false, 39, {kVK_PRIOR}, 27},
        {false, -1, {kVK_NEXT}, 12},  // from the first row in view
        {false, -1, {kVK_PRIOR}, 0}, {false, 20, {kVK_DOWN}, 21},
        {false, 20, {kVK_UP}, 19},   {false, 39, {kVK_DOWN}, 0},  // the arrows wrap
        {true, -1, {kVK_END}, 3},    {true, 3, {kVK_HOME}, 0},
        {true, 0, {kVK_NEXT}, 3},                        // three rows a page, past the disabled item
        {true, 3, {kVK_PRIOR}, 0},   {true, 2, {}, -1},  // a disabled current item is not highlighted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.smallMenu ? "small" : "presets") << " from " << c.current << ", "
                                          << c.keys.size() << " keys");
        open(c.smallMenu ? small : presets, c.current);
        for (const int k : c.keys) s.key(k);
        const auto [top, bottom] = highlightedRows();
        if (c.highlighted < 0) {
            EXPECT_EQ(top, -1);
            s.key(kVK_RETURN);
            EXPECT_EQ(last(), "dismissed");
            continue;
        }
        // One whole row, inside the rows' area.
        ASSERT_GE(top, c.smallMenu ? 34 : 42);
        EXPECT_LE(bottom, c.smallMenu ? 300 : 288);
        EXPECT_EQ(bottom - top, 20);
        s.click(50, 0.5f * float(top + bottom));
        EXPECT_EQ(last(), "chose " + std::to_string(c.highlighted) + " v0");
    }
}

TEST_F(MenuNavigation, OpensWithItsCurrentItemInTheMiddleWhereTheListAllows) {
    const struct {
        int current;
        int top;  // where its row shows
    } cases[] = {
        {20, 42 + 123 - 10},  // the middle of the rows
        {0, 42},              // the top: no scrolling above the first
        {39, 288 - 20},       // the bottom: no scrolling below the last
        {-1, -1},             // none: the top of the list, nothing highlighted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        open(presets, c.current);
        EXPECT_EQ(highlightedRows().first, c.top);
        s.key(kVK_ESCAPE);
    }
    open(presets, -1);
    s.click(50, 42 + 5);
    EXPECT_EQ(last(), "chose 0 v0");

    // The pointer moving off the list (from the anchor it was opened with) keeps the highlight; a
    // press there still chooses nothing.
    open(presets, 20);
    s.move(60, 20);
    s.move(300, 250);
    s.key(kVK_RETURN);
    EXPECT_EQ(last(), "chose 20 v0");
    open(presets, 20);
    s.move(300, 250);
    s.click(300, 250);
    EXPECT_EQ(last(), "dismissed");
    // A highlight the pointer made goes when the pointer leaves the list.
    open(presets, 20);
    s.move(50, 100);
    s.move(300, 250);
    s.key(kVK_RETURN);
    EXPECT_EQ(last(), "dismissed");
}

TEST_F(MenuNavigation, TypedLettersMoveToTheNextItemStartingWithThem) {
    IPopupMenu names;
    for (const char* name : {"Alpha", "beta", "Bad", "Bravo", "Charlie", "Delta", "bongo"})
        names.AddItem(name, -1, std::string(name) == "Bad" ? IPopupMenu::Item::kDisabled : 0);
    struct Case {
        int current;
        std::vector<std::pair<const char*, double>> typed;  // text, milliseconds before it
        int highlighted;                                    // -1: none
    };
    const Case cases[] = {
        {-1, {{"b", 0}}, 1},                                      // any case; the next from the top
        {-1, {{"B", 0}}, 1},                                      //
        {-1, {{"b", 0}, {"r", 100}}, 3},                          // the prefix grows: "br"
        {-1, {{"b", 0}, {"o", 900}}, 6},                          // still within the pause
        {-1, {{"b", 0}, {"b", 100}}, 3},                          // the same letter again steps on
        {-1, {{"b", 0}, {"b", 100}, {"b", 100}}, 6},              // past the disabled "Bad"
        {-1, {{"b", 0}, {"b", 100}, {"b", 100}, {"b", 100}}, 1},  // and round
        {-1, {{"b", 0}, {"d", 1500}}, 5},                         // after a pause a new prefix
        {-1, {{"b", 0}, {"d", 100}}, 1},                          // "bd": nothing, the highlight stays
        {3, {{"b", 0}}, 6},                                       // the next after the current one
        {5, {{"d", 0}}, 5},                                       // the only one: itself
        {5, {{"d", 0}, {"e", 100}}, 5},                           // a longer prefix keeps a matching item
        {-1, {{"x", 0}}, -1},                                     // no match, nothing highlighted
        {-1, {{"c", 0}, {"h", 100}, {"a", 100}, {"r", 100}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.current << ", " << c.typed.size() << " typed");
        s.advance(5000);  // the last case's prefix is long gone
        open(names, c.current);
        for (const auto& [text, ms] : c.typed) {
            s.advance(ms);
            s.type(text);
        }
        s.key(kVK_RETURN);
        EXPECT_EQ(last(),
                  c.highlighted < 0 ? std::string("dismissed") : "chose " + std::to_string(c.highlighted) + " v0");
    }

    // A long list scrolls the item found into view; Ctrl and Alt chords type nothing.
    open(presets, -1);
    s.type("p");
    s.advance(100);
    s.type("reset 3");
    s.advance(100);
    s.type("7");
    IKeyPress chord;
    chord.utf8 = "p";
    chord.C = true;
    s.g().OnKeyDown(chord);
    const auto [top, bottom] = highlightedRows();
    ASSERT_GE(top, 42);
    EXPECT_LE(bottom, 288);
    s.click(50, 0.5f * float(top + bottom));
    EXPECT_EQ(last(), "chose 37 v0");
}

TEST_F(MenuNavigation, AfterAScrollTheHighlightIsTheRowUnderThePointerAndAClickChoosesIt) {
    // Row 2 lies under y 100 before any scrolling (rows from 42, 20 high); a wheel step is 3 rows.
    open(presets, -1);
    s.move(50, 100);
    s.g().OnMouseWheel(50, 100, IMouseMod(), -1.f);
    EXPECT_EQ(highlightedRows(), std::make_pair(82, 102)) << "row 5, under the pointer";
    s.key(kVK_RETURN);
    EXPECT_EQ(last(), "chose 5 v0");

    // Opened at item 20 (scrolled by 287), the pointer held still over another row: three steps
    // down and one up bring row 28 under y 200, highlighted, and the click there takes it.
    open(presets, 20);
    for (int step = 0; step < 4; ++step) s.g().OnMouseWheel(50, 200, IMouseMod(), step < 3 ? -1.f : 1.f);
    EXPECT_EQ(highlightedRows(), std::make_pair(195, 215));
    s.click(50, 200);
    EXPECT_EQ(last(), "chose 28 v0");

    // A click on an arrow strip scrolls with the pointer on no row: nothing is highlighted.
    open(presets, 20);
    s.click(50, 300 - 3.f);
    EXPECT_EQ(highlightedRows().first, -1);
    s.key(kVK_RETURN);
    EXPECT_EQ(last(), "dismissed");
}

/// Logs, at each choice, whether the platform still held the menu's grab.
class GrabProbe : public ProbeControl {
public:
    GrabProbe(const IRECT& r, OffscreenPlatform& platform_) : ProbeControl(r), platform(platform_) {}
    void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override {
        log(platform.HasMenuGrab() ? "grab held" : "grab free");
        ProbeControl::OnPopupMenuSelection(menu, valIdx);
    }
    OffscreenPlatform& platform;
};

TEST_F(MenuNavigation, ThePlatformHoldsTheGrabWhileAMenuIsOpenAndNeverAtACallback) {
    auto* probe = new GrabProbe(IRECT(200, 10, 300, 30), s.platform());
    s.g().AttachControl(probe);
    const std::vector<bool>& calls = s.platform().GetMenuGrabCalls();
    const auto openProbe = [&] { s.g().CreatePopupMenu(*probe, small, probe->GetRECT(), 0); };
    // Every way a menu closes: Escape, Return, a click on an item, a click outside, replaced by
    // another menu, a text entry, its control removed, every control removed.
    const std::vector<std::function<void()>> closes = {
        [&] { s.key(kVK_ESCAPE); },
        [&] {
            s.key(kVK_DOWN);
            s.key(kVK_RETURN);
        },
        [&] { s.click(250, 30 + 4 + 5); },
        [&] { s.click(390, 290); },
        [&] { s.g().CreatePopupMenu(*owner, small, owner->GetRECT(), 0); },
        [&] { s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 250, 110, 270), "", 0); },
    };
    for (std::size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE(i);
        openProbe();
        EXPECT_TRUE(s.platform().HasMenuGrab());
        closes[i]();
        if (s.g().IsInPopupMenu()) s.key(kVK_ESCAPE);  // the replacing menu
        if (s.g().IsInTextEntry()) s.key(kVK_ESCAPE);
        EXPECT_FALSE(s.platform().HasMenuGrab());
    }
    EXPECT_EQ(std::count(probe->ownEvents.begin(), probe->ownEvents.end(), "grab held"), 0);
    EXPECT_EQ(std::count(probe->ownEvents.begin(), probe->ownEvents.end(), "grab free"), 5);
    // Opened and closed in pairs, never taken twice in a row.
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0) << i;

    openProbe();
    s.g().RemoveControl(probe);
    EXPECT_FALSE(s.platform().HasMenuGrab());
    open(small);
    s.g().RemoveAllControls();
    EXPECT_FALSE(s.platform().HasMenuGrab());
}

}  // namespace
}  // namespace ovtest
