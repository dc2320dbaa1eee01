// The preset bar on the offscreen surface, through injected mouse and keys: its regions, what each
// click asks of the hooks, the list and the "Save as" entry, the Delete arming, the fitted name
// with its mark, and the bar closed under an open list or entry.

#include "EditorFixture.h"
#include "editor/controls/PresetBarControl.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>

#include "tools/snapshot/Snapshot.h"

namespace ovtest {
namespace {

using fernhollow::controls::PresetBarControl;
using fernhollow::controls::PresetHooks;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bar = PresetBarControl;

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Hooks over an in-memory list of names that log every call but "current" and "modified".
struct FakePresets {
    std::vector<std::string> presets;
    std::string current;
    bool modified = false;
    std::vector<std::string> log;

    PresetHooks hooks() {
        return {[this] {
                    log.push_back("names");
                    return presets;
                },
                [this] { return current; },
                [this](const std::string& n) { log.push_back("load " + n); },
                [this](const std::string& n) { log.push_back("save " + n); },
                [this](const std::string& n) { log.push_back("remove " + n); },
                [this] { return modified; }};
    }
    /// The log without the "names" entries.
    std::vector<std::string> actions() const {
        std::vector<std::string> a;
        for (const auto& entry : log)
            if (entry != "names") a.push_back(entry);
        return a;
    }
};

// The editor's bar (0, 0, 880, 32) on a surface tall enough for the list below it.
class PresetBarTest : public ::testing::Test {
protected:
    PresetBarTest() : s(880, 300) { s.g().EnableMouseOver(true); }

    Bar* attach(Bar::Style style = {}, bool withMenu = true) {
        std::function<void(const IRECT&)> menu;
        if (withMenu) menu = [this](const IRECT& r) { menuOpenedAt = r; };
        bar = s.attach(new Bar(IRECT(0, 0, 880, 32), std::move(style), fake.hooks(), std::move(menu)));
        return bar;
    }
    /// Centre of a region.
    void clickRegion(int region) {
        const IRECT r = rectOf(region);
        s.click(r.MW(), r.MH());
    }
    IRECT rectOf(int region) const {
        const Bar::Layout l = bar->layout();
        const IRECT rects[] = {IRECT(), l.previous, l.name, l.next, l.save, l.saveAs, l.remove, l.menu};
        return rects[region];
    }
    void type(const std::string& text) {
        for (char c : text) s.key(kVK_NONE, std::string(1, c).c_str());
    }

    EditorSurface s;
    FakePresets fake;
    Bar* bar = nullptr;
    std::optional<IRECT> menuOpenedAt;
};

void expectRect(const IRECT& r, float l, float t, float rr, float b) {
    EXPECT_NEAR(r.L, l, 0.01f);
    EXPECT_NEAR(r.T, t, 0.01f);
    EXPECT_NEAR(r.R, rr, 0.01f);
    EXPECT_NEAR(r.B, b, 0.01f);
}

TEST_F(PresetBarTest, RegionsOfTheEditorsBarAndHowALabelOrNoMenuMovesThem) {
    attach();
    const Bar::Layout l = bar->layout();
    expectRect(l.previous, 22.27f, 5.76f, 42.75f, 26.24f);
    expectRect(l.name, 42.75f, 5.76f, 252.75f, 26.24f);
    expectRect(l.next, 252.75f, 5.76f, 273.23f, 26.24f);
    expectRect(l.save, 283.47f, 5.76f, 353.10f, 26.24f);
    expectRect(l.saveAs, 356.37f, 5.76f, 426.01f, 26.24f);
    expectRect(l.remove, 429.28f, 5.76f, 498.92f, 26.24f);
    expectRect(l.menu, 837.05f, 5.76f, 857.53f, 26.24f);

    // Half-open rectangles, in the order previous, name, next, buttons, menu.
    struct Probe {
        float x, y;
        int region;
    };
    for (const Probe p :
         {Probe{22.27f, 10, Bar::kPrevious}, Probe{42.75f, 10, Bar::kName}, Probe{252.7f, 10, Bar::kName},
          Probe{252.75f, 10, Bar::kNext}, Probe{280, 10, Bar::kNone}, Probe{300, 26.23f, Bar::kSave},
          Probe{300, 26.24f, Bar::kNone}, Probe{400, 5.76f, Bar::kSaveAs}, Probe{450, 20, Bar::kDelete},
          Probe{850, 15, Bar::kMenu}, Probe{860, 15, Bar::kNone}, Probe{10, 15, Bar::kNone}})
        EXPECT_EQ(bar->regionAt(p.x, p.y), p.region) << p.x << "," << p.y;

    // Without the menu hook: no menu rectangle, never hit; the box may grow to 210 x scale.
    s.g().RemoveAllControls();
    Bar::Style wide;
    wide.scale = 2.f;
    attach(wide, false);
    EXPECT_TRUE(bar->layout().menu.Empty());
    EXPECT_EQ(bar->regionAt(850, 15), Bar::kNone);
    EXPECT_NEAR(bar->layout().name.W(), 420.f, 0.01f);

    // A label moves everything right by 120 x scale.
    s.g().RemoveAllControls();
    Bar::Style labelled;
    labelled.label = "PRESET";
    attach(labelled);
    EXPECT_NEAR(bar->layout().previous.L, 142.27f, 0.01f);
    EXPECT_NEAR(bar->layout().remove.R, 618.92f, 0.01f);
}

// (presets, current, clicked region) -> hook calls other than names.
TEST_F(PresetBarTest, ClicksAskTheHooksForWhatTheRegionDoes) {
    struct Case {
        std::vector<std::string> presets;
        std::string current;
        int region;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {{}, "", Bar::kPrevious, {}},
        {{}, "", Bar::kNext, {}},
        {{}, "", Bar::kSave, {}},
        {{}, "", Bar::kDelete, {}},
        {{"A", "B", "C"}, "B", Bar::kPrevious, {"load A"}},
        {{"A", "B", "C"}, "B", Bar::kNext, {"load C"}},
        {{"A", "B", "C"}, "A", Bar::kPrevious, {"load C"}},  // wraps to the last
        {{"A", "B", "C"}, "C", Bar::kNext, {"load A"}},      // wraps to the first
        {{"A", "B", "C"}, "X", Bar::kNext, {"load A"}},      // not in the list
        {{"A", "B", "C"}, "X", Bar::kPrevious, {"load C"}},
        {{"A", "B", "C"}, "", Bar::kNext, {"load A"}},
        {{"Only"}, "Only", Bar::kPrevious, {"load Only"}},  // one preset: loaded again
        {{"Only"}, "Only", Bar::kNext, {"load Only"}},
        {{"A"}, "A", Bar::kSave, {"save A"}},
        {{"A"}, "A", Bar::kDelete, {}},  // armed only
        {{"A"}, "A", Bar::kNone, {}},
    };
    attach();
    for (const Case& c : cases) {
        fake.presets = c.presets;
        fake.current = c.current;
        fake.log.clear();
        bar->armedName.clear();
        clickRegion(c.region);
        EXPECT_EQ(fake.actions(), c.actions) << c.current << " region " << c.region;
    }
    EXPECT_FALSE(s.g().IsInPopupMenu());
    EXPECT_FALSE(menuOpenedAt.has_value());

    clickRegion(Bar::kMenu);
    ASSERT_TRUE(menuOpenedAt.has_value());
    expectRect(*menuOpenedAt, 837.05f, 5.76f, 857.53f, 26.24f);

    // With no presets the name box opens no list.
    fake.presets.clear();
    clickRegion(Bar::kName);
    EXPECT_FALSE(s.g().IsInPopupMenu());
}

TEST_F(PresetBarTest, DeleteArmsOnTheFirstClickAndDeletesOnTheSecond) {
    fake.presets = {"A", "B"};
    fake.current = "A";
    attach();
    const auto delPixelRed = [&] {
        s.render();
        return s.maxChannel(rectOf(Bar::kDelete).GetPadded(-3.f), 0) -
               s.maxChannel(rectOf(Bar::kDelete).GetPadded(-3.f), 2);
    };
    const int idle = delPixelRed();
    clickRegion(Bar::kDelete);
    EXPECT_EQ(bar->armedName, "A");
    EXPECT_GT(delPixelRed(), idle + 100) << "\"Sure?\" in the warning colour";
    fake.log.clear();
    clickRegion(Bar::kDelete);
    EXPECT_THAT(fake.log, ElementsAre("remove A", "names"));
    EXPECT_TRUE(bar->armedName.empty());

    // Disarmed by the pointer moving to another region, by a click elsewhere, by leaving the bar,
    // and by another current preset.
    const IRECT del = rectOf(Bar::kDelete);
    const IRECT save = rectOf(Bar::kSave);
    const std::function<void()> disarmers[] = {
        [&] {
            s.g().OnMouseMove(del.MW(), del.MH(), IMouseMod());
            s.g().OnMouseMove(save.MW(), save.MH(), IMouseMod());
        },
        [&] { s.click(600, 15); },
        [&] {
            s.g().OnMouseMove(del.MW(), del.MH(), IMouseMod());
            s.g().OnMouseOut();
        },
    };
    for (const auto& disarm : disarmers) {
        clickRegion(Bar::kDelete);
        ASSERT_EQ(bar->armedName, "A");
        disarm();
        EXPECT_TRUE(bar->armedName.empty());
    }
    clickRegion(Bar::kDelete);
    fake.current = "B";
    fake.log.clear();
    clickRegion(Bar::kDelete);
    EXPECT_THAT(fake.actions(), IsEmpty()) << "armed for another preset: this click arms B";
    EXPECT_EQ(bar->armedName, "B");
}

TEST_F(PresetBarTest, SaveAsTakesTheTypedNameTrimmedOnEnterAndNothingOnEscapeOrBlank) {
    fake.current = "Old";
    attach();
    struct Case {
        std::string typed;
        int finish;  // kVK_RETURN or kVK_ESCAPE
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {" \tMy song\t ", kVK_RETURN, {"save My song"}},
        {"Other", kVK_ESCAPE, {}},
        {"   ", kVK_RETURN, {}},
        {std::string(100, 'x'), kVK_RETURN, {"save " + std::string(80, 'x')}},  // the entry holds 80
    };
    for (const Case& c : cases) {
        fake.log.clear();
        clickRegion(Bar::kSaveAs);
        ASSERT_TRUE(s.g().IsInTextEntry());
        EXPECT_EQ(bar->GetTextEntryLength(), 80);
        type(c.typed);  // the initial text is selected, so typing replaces it
        s.key(c.finish);
        EXPECT_FALSE(s.g().IsInTextEntry());
        EXPECT_EQ(fake.actions(), c.actions) << c.typed;
    }
    // Enter on the untouched entry saves under the current name.
    fake.log.clear();
    clickRegion(Bar::kSaveAs);
    s.key(kVK_RETURN);
    EXPECT_EQ(fake.actions(), std::vector<std::string>{"save Old"});

    // The entry is 220 wide, centred on the 210-wide name box: a press at x 40 is inside it (the
    // entry stays open), one at x 35 is outside and commits the text.
    clickRegion(Bar::kSaveAs);
    s.click(40, 15);
    EXPECT_TRUE(s.g().IsInTextEntry());
    fake.log.clear();
    s.click(35, 15);
    EXPECT_FALSE(s.g().IsInTextEntry());
    EXPECT_EQ(fake.actions(), std::vector<std::string>{"save Old"});
}

TEST_F(PresetBarTest, TheListPopsUpAtTheNameBoxWithTheCurrentPresetChecked) {
    fake.presets = {"Alpha", "Beta", "Gamma"};
    fake.current = "Beta";
    attach();
    clickRegion(Bar::kName);
    ASSERT_TRUE(s.g().IsInPopupMenu());
    ASSERT_EQ(bar->listMenu.NItems(), 3);
    EXPECT_FALSE(bar->listMenu.GetItem(0)->GetChecked());
    EXPECT_TRUE(bar->listMenu.GetItem(1)->GetChecked());
    // Below the box (bottom 26.24), rows of 20 after a padding of 4: the third row's middle.
    fake.log.clear();
    s.click(60, 26.24f + 4.f + 2 * 20.f + 10.f);
    EXPECT_THAT(fake.actions(), ElementsAre("load Gamma"));

    // Keys: the list opens at the current preset; up to the one before it and Enter. Escape
    // dismisses and loads nothing.
    clickRegion(Bar::kName);
    fake.log.clear();
    s.key(kVK_UP);
    s.key(kVK_RETURN);
    EXPECT_THAT(fake.actions(), ElementsAre("load Alpha"));
    clickRegion(Bar::kName);
    fake.log.clear();
    s.key(kVK_ESCAPE);
    EXPECT_FALSE(s.g().IsInPopupMenu());
    EXPECT_THAT(fake.actions(), IsEmpty());

    // Opened again after the current preset changed, then after a preset came in: the mark
    // moves, and the items follow the names.
    const auto shown = [&] {
        std::vector<std::string> items;
        for (int i = 0; i < bar->listMenu.NItems(); ++i)
            items.push_back(std::string(bar->listMenu.GetItem(i)->GetChecked() ? "* " : "") +
                            bar->listMenu.GetItem(i)->GetText());
        return items;
    };
    fake.current = "Gamma";
    clickRegion(Bar::kName);
    EXPECT_THAT(shown(), ElementsAre("Alpha", "Beta", "* Gamma"));
    s.key(kVK_ESCAPE);
    fake.presets = {"Alpha", "Beta", "Delta", "Gamma"};
    clickRegion(Bar::kName);
    EXPECT_THAT(shown(), ElementsAre("Alpha", "Beta", "Delta", "* Gamma"));
    s.key(kVK_ESCAPE);

    // A choice outside the list shown is ignored.
    bar->listNames = {"Alpha"};
    bar->listMenu.SetChosenItemIdx(2);
    bar->OnPopupMenuSelection(&bar->listMenu, 0);
    EXPECT_THAT(fake.actions(), IsEmpty());
}

// 20,000 presets: the list opens with the current one in the middle of its rows, highlighted, and
// the keys reach either end, a page on, or a name typed, without thousands of wheel notches.
TEST_F(PresetBarTest, AListOfTwentyThousandOpensAtTheCurrentPresetAndItsKeysReachAnyOfThem) {
    for (int i = 0; i < 20000; ++i) {
        std::string n = std::to_string(i);
        fake.presets.push_back("Preset " + std::string(5 - n.size(), '0') + n);
    }
    fake.current = "Preset 12345";
    attach();
    // The rows run from the box's bottom (26.24) plus the arrow strip to the surface's bottom less
    // its strip: the current row's middle lies in the middle of them.
    const float middle = 0.5f * (26.24f + 12.f + 300.f - 12.f);
    struct Case {
        std::vector<int> keys;
        const char* typed;
        const char* loaded;
    };
    const Case cases[] = {
        {{kVK_RETURN}, "", "load Preset 12345"},
        {{kVK_DOWN, kVK_RETURN}, "", "load Preset 12346"},
        {{kVK_END, kVK_RETURN}, "", "load Preset 19999"},
        {{kVK_HOME, kVK_RETURN}, "", "load Preset 00000"},
        {{kVK_NEXT, kVK_RETURN}, "", "load Preset 12357"},  // 12 rows show
        {{kVK_PRIOR, kVK_PRIOR, kVK_RETURN}, "", "load Preset 12321"},
        {{kVK_RETURN}, "preset 19", "load Preset 19000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        clickRegion(Bar::kName);
        ASSERT_TRUE(s.g().IsInPopupMenu());
        fake.log.clear();
        if (*c.typed) s.key(kVK_NONE, c.typed);
        for (const int k : c.keys) s.key(k);
        EXPECT_THAT(fake.actions(), ElementsAre(c.loaded));
    }
    clickRegion(Bar::kName);
    fake.log.clear();
    s.click(60, middle);
    EXPECT_THAT(fake.actions(), ElementsAre("load Preset 12345"));
}

TEST_F(PresetBarTest, NamesAreFetchedOnTheListedOccasionsOnly) {
    fake.presets = {"A"};
    fake.current = "A";
    attach();
    s.render();
    s.render();
    EXPECT_THAT(fake.log, ElementsAre("names")) << "the first draw only";
    fake.log.clear();
    const IRECT save = rectOf(Bar::kSave);
    s.g().OnMouseMove(5, 15, IMouseMod());  // over the bar, outside the regions
    s.g().OnMouseMove(save.MW(), save.MH(), IMouseMod());
    s.g().OnMouseMove(save.MW() + 1, save.MH(), IMouseMod());
    const IRECT saveAs = rectOf(Bar::kSaveAs);
    s.g().OnMouseMove(saveAs.MW(), saveAs.MH(), IMouseMod());
    EXPECT_THAT(fake.log, ElementsAre("names")) << "entering from outside the regions";
}

TEST_F(PresetBarTest, ArrowsAreDimAndShowNoHoverWithoutPresets) {
    attach();
    const IRECT next = rectOf(Bar::kNext);
    s.g().OnMouseMove(next.MW(), next.MH(), IMouseMod());
    s.render();
    const int dimArrow = s.maxChannel(next, 1);
    const int dimEdge = s.at(next.L + 1.5f, next.MH())[1];
    fake.presets = {"A"};
    s.g().OnMouseMove(5, 15, IMouseMod());
    s.g().OnMouseMove(next.MW(), next.MH(), IMouseMod());  // refreshes the names on the way in
    s.render();
    EXPECT_GT(s.maxChannel(next, 1), dimArrow + 60);
    EXPECT_GT(s.at(next.L + 1.5f, next.MH())[1], dimEdge) << "hover fill";
}

TEST_F(PresetBarTest, FittedCutsAtWholeCharactersAndKeepsTheMarkVisible) {
    attach();
    s.render();  // a frame in progress for the measurements
    const IText style = bar->style.font;
    const auto width = [&](const std::string& t) {
        IRECT r;
        return s.g().MeasureText(style, t.c_str(), r);
    };
    const auto validUtf8 = [](const std::string& t) {
        std::size_t i = 0;
        while (i < t.size()) {
            const auto c = static_cast<unsigned char>(t[i]);
            const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > t.size()) return false;
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };

    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x8E\xB5";  // é t € 🎵
    const std::string& cut = bar->fitted(s.g(), style, longName, 100.f);
    ASSERT_TRUE(cut.ends_with(kEllipsis));
    EXPECT_TRUE(validUtf8(cut)) << cut;
    EXPECT_LE(width(cut), 100.f);
    const std::size_t kept = cut.size() - 3;
    EXPECT_EQ(longName.compare(0, kept, cut, 0, kept), 0);
    // As much as fits: one more character would not.
    std::size_t more = kept + 1;
    while (more < longName.size() && (static_cast<unsigned char>(longName[more]) & 0xC0) == 0x80) ++more;
    EXPECT_GT(width(longName.substr(0, more) + kEllipsis), 100.f);

    // The cache: the same text within half a point returns the stored result.
    bar->fitResult = "cached";
    EXPECT_EQ(bar->fitted(s.g(), style, longName, 100.4f), "cached");
    EXPECT_NE(bar->fitted(s.g(), style, longName, 100.6f), "cached");

    // Hostile names from files: continuation bytes only (however narrow they draw, a negative room
    // forces the cut), invalid bytes around text, a very long name, no room at all. The result is
    // the name when it measures within the room, else a prefix of it and the ellipsis.
    struct Case {
        std::string name;
        float maxWidth;
        const char* result;  // null: see above
    };
    const Case cases[] = {{std::string(300, '\x80'), -1.f, kEllipsis},
                          {std::string(5000, '\xBF'), -1.f, kEllipsis},
                          {"\xFF\xFE\x80\x80 abcdefghijklmnopqrstuvwxyz \xE2\x82", 30.f, nullptr},
                          {"abcdefghijklmnopqrstuvwxyz\x80\x80 abcdefghijklmnopqrstuvwxyz \xE2\x82", 30.f, nullptr},
                          {std::string(100000, 'w'), 100.f, nullptr},
                          {longName, 0.f, kEllipsis}};
    for (const Case& c : cases) {
        const std::string result = bar->fitted(s.g(), style, c.name, c.maxWidth);
        if (c.result) {
            EXPECT_EQ(result, c.result);
        } else if (result != c.name) {
            ASSERT_TRUE(result.ends_with(kEllipsis));
            EXPECT_EQ(c.name.compare(0, result.size() - 3, result, 0, result.size() - 3), 0);
            EXPECT_LE(width(result), c.maxWidth);
        }
    }
    EXPECT_LT(bar->fitted(s.g(), style, std::string(100000, 'w'), 100.f).size(), 100u);
    EXPECT_EQ(bar->fitted(s.g(), style, "short", 200.f), "short");

    // Drawn: the box fits the name and its mark; the mark's room is taken from the name.
    fake.current = longName;
    fake.modified = true;
    s.render();
    const IRECT box = rectOf(Bar::kName);
    const float pad = 0.18f * 32.f;
    EXPECT_NEAR(bar->fitWidth, box.W() - 2.f * pad - width("*"), 0.01f);
    EXPECT_LE(width(bar->fitResult + "*"), box.W() - 2.f * pad + 0.01f);
    fake.modified = false;
    s.render();
    EXPECT_NEAR(bar->fitWidth, box.W() - 2.f * pad, 0.01f);
}

TEST_F(PresetBarTest, ClosingTheBarUnderAnOpenListOrEntryCallsNothingBack) {
    fake.presets = {"A", "B"};
    fake.current = "A";
    const std::function<void(EditorSurface&, Bar*)> closers[] = {
        [](EditorSurface& surface, Bar*) { surface.g().RemoveAllControls(); },  // a relayout
        [](EditorSurface& surface, Bar* b) { surface.g().RemoveControl(b); },
    };
    for (const auto& close : closers)
        for (const int region : {Bar::kName, Bar::kSaveAs}) {
            attach();
            clickRegion(region);
            ASSERT_TRUE(s.g().IsInPopupMenu() || s.g().IsInTextEntry());
            fake.log.clear();
            close(s, bar);
            EXPECT_FALSE(s.g().IsInPopupMenu() || s.g().IsInTextEntry());
            s.key(kVK_RETURN);
            s.click(60, 40);
            EXPECT_THAT(fake.log, IsEmpty());
            s.g().RemoveAllControls();
        }

    // The editor closes: the surface goes with the bar and its open list.
    auto surface = std::make_unique<EditorSurface>(880, 300);
    Bar* doomed = surface->attach(new Bar(IRECT(0, 0, 880, 32), {}, fake.hooks(), nullptr));
    surface->click(doomed->layout().name.MW(), 15);
    ASSERT_TRUE(surface->g().IsInPopupMenu());
    fake.log.clear();
    surface.reset();
    EXPECT_THAT(fake.log, IsEmpty());
}

TEST_F(PresetBarTest, Drawing) {
    fake.presets = {"A"};
    fake.current = "Mastering for vinyl \xE2\x80\x94 side A, track 3 (quiet, wide) \xC3\xA9\xC3\xA9";
    fake.modified = true;
    attach();
    clickRegion(Bar::kDelete);
    const IRECT next = rectOf(Bar::kNext);
    s.g().OnMouseMove(next.MW(), next.MH(), IMouseMod());
    s.render();
    // The bar's own background and its bottom line; the warning "Sure?" on the armed Delete.
    EXPECT_EQ(s.at(700, 2)[0], 17);
    EXPECT_GT(s.at(700, 31.5f)[0], 17);
    EXPECT_GT(s.maxChannel(rectOf(Bar::kDelete).GetPadded(-3.f), 0), 240);
    // The mark is inside the name box, right of the text's last glyph: the last lit column of the
    // box's text area is within the box.
    const IRECT box = rectOf(Bar::kName);
    EXPECT_GT(s.maxChannel(IRECT(box.R - 20.f, box.T + 3.f, box.R - 4.f, box.B - 3.f), 0), 150);
    if (const char* out = std::getenv("OMBREVALLIS_PRESET_BAR_PNG")) {
        ombrevallis::snapshot::Image image;
        const std::vector<std::uint8_t> pixels = s.g().ReadPixels(image.width, image.height);
        image.rgba = pixels;
        ASSERT_TRUE(ombrevallis::snapshot::writePng(image, out));
    }
}

}  // namespace
}  // namespace ovtest
