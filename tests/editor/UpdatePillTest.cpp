// The update pill on the offscreen surface over a real update check: the feed comes from a server
// on 127.0.0.1, the record and the marker live in a folder of the test's own.

#include "EditorFixture.h"
#include "editor/controls/TitleControl.h"
#include "editor/controls/UpdatePillControl.h"
#include "editor/SettingsMenuControl.h"
#include "framework/graphics/PopupMenuOverlay.h"
#include "tests/updates/LocalHttpServer.h"
#include "tests/support/TempFolder.h"
#include "updates/Http.h"
#include "updates/Site.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateWorker.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {
namespace {

namespace fs = std::filesystem;
using fernhollow::controls::TitleControl;
using fernhollow::controls::UpdatePillControl;
using fernhollow::updates::Config;
using fernhollow::updates::UpdateCheck;
using ovtest::HttpReply;
using ovtest::HttpRequest;
using ovtest::LocalHttpServer;
using ovtest::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr IRECT kSlot(576, 47, 736, 77);
const IText kHeaderPill(11.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center);
constexpr IColor kBackground{255, 10, 10, 10};

std::string feedFor(const std::string& version) {
    return R"({"ombrevallis":{"version":")" + version + R"(","page":"/downloads"}})";
}

class UpdatePillTest : public ::testing::Test {
protected:
    UpdatePillTest()
        : server([this](const HttpRequest&) { return HttpReply::ok(feed); }),
          check(std::make_shared<UpdateCheck>(Config{
              "ombrevallis",
              "0.4.11",
              folder.path() / "Fernhollow" / "Updates",
              server.url("/updates.json"),
              [this] { return now; },
              // the HTTP GET, always to the test's server whatever
              // the environment names as the feed
              [this](const std::string&) { return fernhollow::platform::getJson(server.url("/updates.json"), 8); },
              {}})),
          s(880, 628) {
        s.g().EnableMouseOver(true);
        s.g().AttachPanelBackground(IPattern(kBackground));
    }

    UpdatePillControl* attachPill() {
        return s.attach(
            new UpdatePillControl(kSlot, check.get(), kHeaderPill, [this](const IRECT& r) { layouts.push_back(r); }));
    }
    // What the update worker does on each of its ticks.
    void workerTick() { fernhollow::updates::updateTickHook(check)(); }
    OffscreenPlatform& platform() { return *static_cast<OffscreenPlatform*>(s.g().GetPlatform()); }
    float labelWidth(const char* text) {
        IRECT box = kSlot;
        s.g().MeasureText(kHeaderPill, text, box);
        return box.W();
    }

    TempFolder folder;
    std::string feed = feedFor("0.4.12");
    LocalHttpServer server;
    long long now = 1'000'000;
    std::shared_ptr<UpdateCheck> check;
    EditorSurface s;
    std::vector<IRECT> layouts;
};

TEST_F(UpdatePillTest, NoticeFromTheFeedShowsThePillGrowingLeftFromTheSlotsRightEdge) {
    UpdatePillControl* pill = attachPill();
    s.g().OnFrame();
    EXPECT_TRUE(pill->noPill());
    EXPECT_THAT(layouts, IsEmpty());  // nothing changed, so the title keeps its place
    s.click(700, 62);
    EXPECT_THAT(platform().GetOpenedURLs(), IsEmpty());

    workerTick();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(s.g().OnFrame());  // the generation moved: laid out and drawn within the frame
    EXPECT_EQ(pill->label, "0.4.12 AVAILABLE");
    const float width = 20.f + labelWidth("0.4.12 AVAILABLE");
    EXPECT_GT(width, 60.f);
    EXPECT_EQ(pill->pill, IRECT(736.f - width, 47, 736, 77));
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0], pill->pill);
    s.g().OnFrame();
    workerTick();  // not due again: nothing moves
    s.g().OnFrame();
    EXPECT_EQ(layouts.size(), 1u);
    EXPECT_EQ(server.requests().size(), 1u);

    // Drawn a tenth of the height in from the top and the bottom, in the fill colour.
    s.render();
    const float x = pill->pill.L + 4.f;
    EXPECT_THAT(s.at(x, 62), ElementsAre(252, 120, 92, 255));
    EXPECT_THAT(s.at(x, 48), ElementsAre(10, 10, 10, 255));
    EXPECT_THAT(s.at(pill->pill.L - 2.f, 62), ElementsAre(10, 10, 10, 255));
    int darkest = 255;  // the label's dark text somewhere along the middle line
    for (float px = pill->pill.L; px < pill->pill.R; px += 0.5f) darkest = std::min(darkest, s.at(px, 62)[1]);
    EXPECT_LT(darkest, 60);

    // A new editor (after a close or a relayout) shows the pill on its first frame.
    s.g().RemoveAllControls();
    layouts.clear();
    UpdatePillControl* again = attachPill();
    s.g().OnFrame();
    EXPECT_THAT(layouts, ElementsAre(again->pill));
    EXPECT_FALSE(again->noPill());
}

TEST_F(UpdatePillTest, HoverAndClickOnlyOnThePill) {
    workerTick();
    UpdatePillControl* pill = attachPill();
    s.g().OnFrame();
    const IRECT p = pill->pill;
    ASSERT_FALSE(pill->noPill());

    s.g().OnMouseMove(p.L - 5.f, 62, IMouseMod());  // the empty left part of the slot
    EXPECT_FALSE(pill->hovered);
    EXPECT_EQ(platform().GetCursor(), ECursor::ARROW);
    s.click(p.L - 5.f, 62);
    EXPECT_THAT(platform().GetOpenedURLs(), IsEmpty());

    s.g().OnMouseMove(p.L + 4.f, 62, IMouseMod());
    EXPECT_TRUE(pill->hovered);
    EXPECT_EQ(platform().GetCursor(), ECursor::HAND);
    s.render();
    EXPECT_THAT(s.at(p.L + 4.f, 62), ElementsAre(253, 146, 124, 255));

    s.click(p.L + 4.f, 62, IMouseMod(false, true));  // any button
    EXPECT_THAT(platform().GetOpenedURLs(), ElementsAre(fernhollow::updates::siteOrigin() + "/downloads"));
    EXPECT_THAT(platform().GetMessageBoxCalls(), IsEmpty());  // no question before it opens

    s.g().OnMouseMove(400, 300, IMouseMod());
    EXPECT_FALSE(pill->hovered);
    EXPECT_EQ(platform().GetCursor(), ECursor::ARROW);
    s.render();
    EXPECT_THAT(s.at(p.L + 4.f, 62), ElementsAre(252, 120, 92, 255));
}

TEST_F(UpdatePillTest, ALabelWiderThanTheSlotFillsIt) {
    feed = feedFor("9999.9999.9999");
    workerTick();
    UpdatePillControl* pill = attachPill();
    s.g().OnFrame();
    EXPECT_LT(pill->pill.W(), 160.f);
    pill->SetText(kHeaderPill.WithSize(22.f));
    EXPECT_EQ(pill->pill, kSlot);
    EXPECT_EQ(layouts.back(), kSlot);  // the title would end at 566

    // A new slot lays the pill out again at its right edge.
    pill->SetRECT(IRECT(500, 40, 700, 70));
    EXPECT_EQ(pill->pill, IRECT(500, 40, 700, 70));
}

TEST_F(UpdatePillTest, TheTitleIsCutWithAnEllipsisToTheRoomLeftOfThePill) {
    const IText titleText(25.f, IColor(255, 250, 250, 250), "RobotoCondensed-Bold", EAlign::Near);
    const char* longName = "#12: Lead vocal doubled, compressed and sent to the long plate of the vocal bus";
    // The title keeps its rectangle here (the hook only records): the pill alone narrows its room.
    auto* title = s.attach(new TitleControl(IRECT(28, 48, 716, 82), longName, titleText));
    UpdatePillControl* pill = attachPill();
    title->pill = pill;
    // The right end of the title's ink left of x.
    const auto inkEnd = [&](float before) {
        s.render();
        float last = 0.f;
        for (float x = 28.f; x < before; x += 0.5f)
            for (float y = 48.f; y < 82.f; y += 1.f)
                if (s.at(x, y)[0] > 60) last = x;
        return last;
    };

    s.g().OnFrame();
    ASSERT_TRUE(pill->noPill());
    EXPECT_EQ(title->room(), IRECT(28, 48, 716, 82));
    float end = inkEnd(746.f);  // up to the bypass pill's place
    EXPECT_LE(end, 716.f);
    EXPECT_GT(end, 716.f - 20.f);  // the room is used: cut, not dropped

    workerTick();
    s.g().OnFrame();
    ASSERT_FALSE(pill->noPill());
    const float roomEnd = pill->pill.L - TitleControl::kPillGap;
    EXPECT_EQ(title->room(), IRECT(28, 48, roomEnd, 82));
    end = inkEnd(pill->pill.L);
    EXPECT_LE(end, roomEnd);
    EXPECT_GT(end, roomEnd - 20.f);

    // A title that fits is drawn whole, exactly as a plain text control draws it.
    title->SetStr("#3: Drums");
    s.attach(new ITextControl(IRECT(28, 88, 716, 122), "#3: Drums", titleText));
    s.render();
    for (float x = 28.f; x < 200.f; x += 1.f)
        for (float y = 48.f; y < 82.f; y += 1.f) ASSERT_EQ(s.at(x, y), s.at(x, y + 40.f)) << x << "," << y;
}

TEST_F(UpdatePillTest, CheckForUpdatesFromTheMenuWritesAndRemovesTheMarker) {
    workerTick();
    UpdatePillControl* pill = attachPill();
    SettingsMenuControl::Actions a;
    a.addUpdateItems = [pill](IPopupMenu& m) { pill->addMenuItems(m); };
    a.updateChosen = [pill](int i) { pill->menuItemChosen(i); };
    SettingsMenuControl* menu = s.attach(new SettingsMenuControl(std::move(a), "0.4.11"));
    s.g().OnFrame();
    ASSERT_FALSE(pill->noPill());
    const fs::path marker = check->offFile();
    ASSERT_EQ(marker.parent_path(), folder.path() / "Fernhollow" / "Updates");

    // "Check for updates" is item 12, below the anchor's bottom at 20 + 6 rows, 2 separators, 4 rows.
    const IRECT anchor(8, 0, 32, 20);
    const float itemY = anchor.B + PopupMenuOverlay::kPadding + 10.f * PopupMenuOverlay::kRowHeight +
                        2.f * PopupMenuOverlay::kSeparatorHeight + 0.5f * PopupMenuOverlay::kRowHeight;
    const auto chooseCheckForUpdates = [&](bool checkedBefore) {
        menu->OpenAt(anchor);
        ASSERT_STREQ(menu->menu.GetItem(12)->GetText(), "Check for updates");
        EXPECT_EQ(menu->menu.GetItem(12)->GetChecked(), checkedBefore);
        EXPECT_TRUE(menu->menu.GetItem(13)->GetIsSeparator());
        s.click(30, itemY);
        EXPECT_FALSE(s.g().IsInPopupMenu());
    };

    chooseCheckForUpdates(true);
    EXPECT_EQ(UpdateCheck::readFile(marker),
              "The Fernhollow plug-ins do not check for updates while this file is here.\n");
    EXPECT_TRUE(s.g().OnFrame());
    EXPECT_TRUE(pill->noPill());
    EXPECT_EQ(layouts.back(), IRECT());  // the title spans to 716 again
    s.click(700, 62);
    EXPECT_THAT(platform().GetOpenedURLs(), IsEmpty());
    workerTick();  // checks are off: no fetch
    EXPECT_EQ(server.requests().size(), 1u);

    now += 10'000;  // long past due, yet switching on shows the recorded notice without a fetch
    chooseCheckForUpdates(false);
    EXPECT_FALSE(fs::exists(marker));
    s.g().OnFrame();
    EXPECT_FALSE(pill->noPill());
    EXPECT_EQ(pill->label, "0.4.12 AVAILABLE");
    EXPECT_EQ(server.requests().size(), 1u);

    pill->menuItemChosen(1);  // the separator
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(UpdatePillTest, WithoutAnUpdateCheckNothingIsShownOrOffered) {
    auto* pill = s.attach(new UpdatePillControl(kSlot, nullptr, kHeaderPill, {}));
    s.g().OnFrame();
    s.render();
    EXPECT_TRUE(pill->noPill());
    IPopupMenu m;
    pill->addMenuItems(m);
    EXPECT_EQ(m.NItems(), 0);
    pill->menuItemChosen(0);
}

}  // namespace
}  // namespace ovtest
