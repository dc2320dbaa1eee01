#include "GraphicsFixture.h"

#include "framework/graphics/PopupMenuOverlay.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <algorithm>

namespace ovtest {
namespace {

using Events = std::vector<std::string>;

struct Overlays : ::testing::Test {
    Overlays() : s(400, 300) {
        owner = new ProbeControl(IRECT(10, 10, 110, 30));
        s.g().AttachControl(owner);
        menu.AddItem("Zero");
        menu.AddSeparator();
        menu.AddItem("Two", -1, IPopupMenu::Item::kDisabled);
        menu.AddItem("Three", -1, IPopupMenu::Item::kChecked);
    }
    /// Base-point centre of menu row i (rows 20 high, separators 9, inset 4, opening below the anchor).
    float rowY(int i) const {
        const float tops[] = {0.f, 20.f, 29.f, 49.f};
        return 30.f + PopupMenuOverlay::kPadding + tops[i] + 5.f;
    }
    Surface s;
    ProbeControl* owner;
    IPopupMenu menu;
};

TEST_F(Overlays, MenuChoiceCountsSeparatorsAndSkipsDisabledItems) {
    s.g().CreatePopupMenu(*owner, menu, owner->GetRECT(), 0);
    EXPECT_TRUE(s.g().IsInPopupMenu());
    s.click(50, rowY(2));  // disabled: stays open
    s.click(50, rowY(1));  // separator: stays open
    EXPECT_TRUE(owner->ownEvents.empty());
    s.click(50, rowY(3));
    EXPECT_FALSE(s.g().IsInPopupMenu());
    EXPECT_EQ(owner->ownEvents, (Events{"chose 3 v0"}));
    EXPECT_EQ(menu.GetChosenItemIdx(), 3);
}

TEST_F(Overlays, MenuIsDismissedByEscapeOrAClickOutsideAndKeysChoose) {
    s.g().CreatePopupMenu(*owner, menu, owner->GetRECT(), 2);
    s.key(kVK_ESCAPE);
    s.g().CreatePopupMenu(*owner, menu, owner->GetRECT(), 2);
    s.click(300, 250);
    s.g().CreatePopupMenu(*owner, menu, owner->GetRECT(), 2);
    s.key(kVK_DOWN);
    s.key(kVK_DOWN);  // passes the separator and the disabled item
    s.key(kVK_RETURN);
    EXPECT_EQ(owner->ownEvents, (Events{"dismissed", "dismissed", "chose 3 v2"}));
}

TEST_F(Overlays, MenuOpensAboveWhenThereIsNoRoomAndDrawsOverControls) {
    auto* low = s.g().AttachControl(new ProbeControl(IRECT(10, 270, 110, 290)));
    s.g().AttachPanelBackground(COLOR_BLACK);
    s.g().CreatePopupMenu(*low, menu, low->GetRECT());
    // Four rows (69 points plus insets) do not fit below y = 290: the menu ends at the anchor's top.
    s.click(50, 270 - PopupMenuOverlay::kPadding - 5.f);
    EXPECT_EQ(static_cast<ProbeControl*>(low)->ownEvents, (Events{"chose 3 v0"}));
    s.g().CreatePopupMenu(*owner, menu, owner->GetRECT());
    const auto p = s.pixelAt(60, rowY(0));
    EXPECT_GT(p[0], 20);  // the menu's body, not the black background
}

TEST_F(Overlays, ALongMenuOpensAtItsAnchorStaysOnTheSurfaceAndScrollsToItsLastItem) {
    IPopupMenu presets;
    for (int i = 0; i < 40; ++i) presets.AddItem(("Preset " + std::to_string(i)).c_str());
    // Anchored at the top, below is the larger side: the list runs from the anchor to the bottom.
    const PopupMenuOverlay below(s.g(), *owner, presets, owner->GetRECT(), 0);
    EXPECT_EQ(below.Bounds(), IRECT(10, 30, 110, 300));
    EXPECT_TRUE(below.Scrolls());
    // Anchored low, above is the larger side; with no room on either side it keeps three rows.
    const PopupMenuOverlay above(s.g(), *owner, presets, IRECT(250, 250, 350, 270), 0);
    EXPECT_EQ(above.Bounds(), IRECT(250, 0, 350, 250));
    Surface flat(400, 80);
    const PopupMenuOverlay cramped(flat.g(), *owner, presets, IRECT(10, 30, 110, 50), 0);
    EXPECT_EQ(cramped.Bounds(), IRECT(10, 0, 110, 80));

    // Opaque: a bright control under the list does not show through, and no row is drawn outside it.
    auto* bright = new ProbeControl(IRECT(0, 0, 400, 300), kNoParameter, COLOR_WHITE);
    s.g().AttachControl(bright);
    s.g().CreatePopupMenu(*owner, presets, owner->GetRECT());
    s.render();
    EXPECT_EQ(s.pixel(100, 290)[0], 34) << "the list's own background";
    EXPECT_EQ(s.pixel(200, 100)[0], 255) << "beside the list";
    EXPECT_EQ(s.pixel(50, 31)[0], 34) << "the top strip: nothing above the first row yet";
    EXPECT_GT(s.pixel(60, 294)[0], 150) << "the arrow: more below";

    // The wheel scrolls to the end and no further; the last row sits above the bottom strip.
    for (int i = 0; i < 20; ++i) s.g().OnMouseWheel(50, 150, IMouseMod(), -1.f);
    s.click(50, 300 - PopupMenuOverlay::kArrowHeight - 5.f);
    EXPECT_EQ(owner->ownEvents.back(), "chose 39 v0");

    // Clicks on the arrows scroll and keep the list open; the keys keep the highlighted item in view.
    s.g().CreatePopupMenu(*owner, presets, owner->GetRECT());
    s.click(50, 300 - 3.f);  // the bottom arrow: three rows down
    s.click(50, 30 + PopupMenuOverlay::kArrowHeight + 5.f);
    EXPECT_EQ(owner->ownEvents.back(), "chose 3 v0");
    s.g().CreatePopupMenu(*owner, presets, owner->GetRECT());
    s.key(kVK_UP);  // from nothing to the last item, scrolled into view
    s.key(kVK_RETURN);
    EXPECT_EQ(owner->ownEvents.back(), "chose 39 v0");
    s.g().CreatePopupMenu(*owner, presets, owner->GetRECT());
    for (int i = 0; i < 20; ++i) s.key(kVK_DOWN);
    s.click(50, 300 - PopupMenuOverlay::kArrowHeight - 5.f);  // the highlighted item is the lowest shown
    EXPECT_EQ(owner->ownEvents.back(), "chose 19 v0");
}

TEST_F(Overlays, ItemsWiderThanTheListAreCutAtAWholeCharacterWithAnEllipsis) {
    IPopupMenu wide;
    wide.AddItem("Short");
    const std::string huge = "\xC3\xA9" + std::string(600000, 'w');  // about 600 kB
    wide.AddItem(huge.c_str());
    s.render();
    const PopupMenuOverlay overlay(s.g(), *owner, wide, owner->GetRECT(), 0);
    // The list grows to half the surface at most.
    EXPECT_EQ(overlay.Bounds().W(), 200.f);
    EXPECT_EQ(overlay.ShownText(s.g(), 0), "Short");
    const std::string cut = overlay.ShownText(s.g(), 1);
    ASSERT_TRUE(cut.ends_with("\xE2\x80\xA6"));
    EXPECT_EQ(huge.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0);
    IRECT box;
    const IText text(PopupMenuOverlay::kTextSize);
    const float room = 200.f - 20.f - 16.f;
    EXPECT_LE(s.g().MeasureText(text, cut.c_str(), box), room);
    EXPECT_GT(s.g().MeasureText(text, (cut.substr(0, cut.size() - 3) + "w\xE2\x80\xA6").c_str(), box), room)
        << "as much as fits";
}

TEST_F(Overlays, EntryCommitsOnEnterAndCancelsSilentlyOnEscape) {
    owner->SetTextEntryLength(16);
    s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 10, 110, 28), "-3.0 dB", kNoValIdx);
    EXPECT_TRUE(s.g().IsInTextEntry());
    EXPECT_TRUE(s.platform().HasKeyboardFocus());
    s.type("\xE2\x88\x92");  // the initial text is selected: typing replaces it (U+2212)
    s.type("3,5");
    s.key(kVK_RETURN);
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_FALSE(s.platform().HasKeyboardFocus());
    s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 10, 110, 28), "abc", 0);
    s.key(kVK_ESCAPE);
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_EQ(owner->ownEvents, (Events{"entry \xE2\x88\x92"
                                        "3,5 v-1"}));
}

TEST_F(Overlays, EntryEditingKeysAndTheLengthLimit) {
    struct Case {
        const char* initial;
        int limit;
        std::vector<IKeyPress> keys;
        const char* result;
    };
    auto k = [](int vk, const char* text = "") {
        IKeyPress p;
        p.VK = vk;
        p.utf8 = text;
        return p;
    };
    const Case cases[] = {
        {"abc", 16, {k(kVK_END), k(kVK_BACK), k(kVK_NONE, "x")}, "abx"},
        {"a\xC3\xA9", 16, {k(kVK_END), k(kVK_BACK)}, "a"},  // whole code points are erased
        {"abc", 16, {k(kVK_HOME), k(kVK_DELETE), k(kVK_RIGHT), k(kVK_NONE, "-")}, "b-c"},
        {"", 4, {k(kVK_NONE, "12345678")}, "1234"},
        {"", 2, {k(kVK_NONE, "\xC3\xA9\xC3\xA9\xC3\xA9")}, "\xC3\xA9\xC3\xA9"},
        {"ab", 16, {k(kVK_LEFT), k(kVK_NONE, "\t\x7F")}, "ab"},  // control characters never land
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.initial << "\" limited to " << c.limit << ", expecting \""
                                        << c.result << "\"");
        owner->ownEvents.clear();
        owner->SetTextEntryLength(c.limit);
        s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 10, 110, 28), c.initial, 0);
        for (const IKeyPress& key : c.keys) s.g().OnKeyDown(key);
        s.key(kVK_RETURN);
        EXPECT_EQ(owner->ownEvents, (Events{std::string("entry ") + c.result + " v0"}));
    }
}

TEST_F(Overlays, ALongTextScrollsInsideTheEntryWithTheCaretInView) {
    // Neighbours on both sides, as the arrows and buttons stand beside the preset bar's entry.
    const IColor neighbour(255, 0, 0, 255);
    s.g().AttachControl(new ProbeControl(IRECT(60, 40, 100, 58), kNoParameter, neighbour));
    s.g().AttachControl(new ProbeControl(IRECT(200, 40, 240, 58), kNoParameter, neighbour));
    const IRECT entry(100, 40, 200, 58);
    const IRECT inner = entry.GetPadded(-3.f);  // where the caret may stand
    const IText style(12.f, COLOR_WHITE, DEFAULT_FONT, EAlign::Center);
    const std::string initial = "A preset name far longer than its entry is wide";
    owner->SetTextEntryLength(80);
    s.g().CreateTextEntry(*owner, style, entry, initial.c_str(), 0);

    const auto width = [&](const std::string& t) {
        IRECT box;
        return s.g().MeasureText(style.WithAlign(EAlign::Near), t.c_str(), box);
    };
    // After each step: the caret between the entry's inner edges, the text scrolled no further than
    // it reaches, and not one pixel of the neighbours drawn over.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const TextEntryOverlay* e = s.g().GetTextEntry();
        ASSERT_NE(e, nullptr);
        const float full = width(e->Text());
        const float caretX = inner.L - e->Scroll() + width(e->Text().substr(0, e->Caret()));
        EXPECT_GE(caretX, inner.L - 0.01f);
        EXPECT_LE(caretX, inner.R + 0.01f);
        EXPECT_GE(e->Scroll(), 0.f);
        EXPECT_LE(e->Scroll(), std::max(0.f, full - inner.W()) + 0.01f);
        s.render();
        for (const float x : {61.f, 80.f, 99.f, 201.f, 220.f, 239.f})
            for (const float y : {41.f, 45.f, 49.f, 53.f, 57.f})
                EXPECT_EQ(s.pixel(int(x), int(y)), (std::array<int, 4>{0, 0, 255, 255})) << x << "," << y;
    };
    check("opened: the end shows");
    EXPECT_GT(s.g().GetTextEntry()->Scroll(), 0.f);
    s.key(kVK_HOME);
    check("home");
    EXPECT_EQ(s.g().GetTextEntry()->Scroll(), 0.f);
    for (int i = 0; i < 30; ++i) s.key(kVK_RIGHT);
    check("thirty to the right");
    // A click places the caret where it was clicked in the scrolled text.
    const float clickX = inner.L + 40.f;
    s.click(clickX, 49.f);
    const TextEntryOverlay* e = s.g().GetTextEntry();
    const float caretX = inner.L - e->Scroll() + width(e->Text().substr(0, e->Caret()));
    EXPECT_NEAR(caretX, clickX, 5.f);
    check("clicked");
    s.key(kVK_END);
    for (int i = 0; i < 40; ++i) s.key(kVK_BACK);
    check("erased to a text that fits");
    EXPECT_EQ(s.g().GetTextEntry()->Scroll(), 0.f);
}

TEST_F(Overlays, OneEntryAtATimeAndAClickOutsideCommits) {
    auto* other = new ProbeControl(IRECT(200, 10, 300, 30));
    s.g().AttachControl(other);
    s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 10, 110, 28), "1", -1);
    s.g().CreateTextEntry(*other, IText(12.f), IRECT(200, 10, 300, 28), "2", -1);
    s.click(250, 20);  // commits the first entry; the press goes no further
    EXPECT_EQ(owner->ownEvents, (Events{"entry 1 v-1"}));
    EXPECT_TRUE(other->ownEvents.empty());
}

TEST_F(Overlays, RemovingControlsOrClosingNeverCallsBack) {
    s.g().CreateTextEntry(*owner, IText(12.f), IRECT(10, 10, 110, 28), "1", -1);
    Events log;
    owner->events = &log;
    s.g().RemoveAllControls();
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_FALSE(s.platform().HasKeyboardFocus());
    s.key(kVK_RETURN);
    EXPECT_TRUE(log.empty());

    auto* again = new ProbeControl(IRECT(10, 10, 110, 30), kNoParameter, COLOR_TRANSPARENT, &log);
    s.g().AttachControl(again);
    s.g().CreatePopupMenu(*again, menu, again->GetRECT());
    s.g().RemoveControl(again);
    EXPECT_FALSE(s.g().IsInPopupMenu());
    s.key(kVK_ESCAPE);
    EXPECT_TRUE(log.empty());

    // Closing the editor with a menu open: the surface goes away without a callback.
    auto closing = std::make_unique<Surface>(100, 100, 1.f, false);
    auto* last = new ProbeControl(IRECT(0, 0, 10, 10), kNoParameter, COLOR_TRANSPARENT, &log);
    closing->g().AttachControl(last);
    closing->g().CreatePopupMenu(*last, menu, last->GetRECT());
    closing.reset();
    EXPECT_TRUE(log.empty());
}

TEST_F(Overlays, UrlsAreRecordedAndTheCursorSet) {
    EXPECT_TRUE(s.g().OpenURL("https://example.invalid/page"));
    EXPECT_EQ(s.platform().GetOpenedURLs(), (std::vector<std::string>{"https://example.invalid/page"}));
    EXPECT_EQ(s.g().SetMouseCursor(ECursor::SIZENWSE), ECursor::ARROW);
    EXPECT_EQ(s.g().SetMouseCursor(ECursor::ARROW), ECursor::SIZENWSE);
    EXPECT_EQ(s.platform().GetCursor(), ECursor::ARROW);

    Surface bare(10, 10, 1.f, false);  // no platform: nothing opens
    EXPECT_FALSE(bare.g().OpenURL("https://example.invalid"));
}

}  // namespace
}  // namespace ovtest
