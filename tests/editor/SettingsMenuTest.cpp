// The settings menu and the corner scale handle on the offscreen surface, through injected mouse
// and keys: first with recording actions, then bound to a plug-in instance with an open editor.

#include "EditorFixture.h"
#include "editor/CornerScaleControl.h"
#include "editor/Editor.h"
#include "editor/Layout.h"
#include "editor/SettingsMenuControl.h"
#include "framework/graphics/PopupMenuOverlay.h"
#include "plugin/Ombrevallis.h"
#include "tests/plugin/PluginHarness.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Where the preset bar's menu button sits; the menu opens below it.
constexpr IRECT kAnchor(8, 4, 32, 28);

// The centre of item i of a menu shown below kAnchor, as the in-editor menu lays its rows out.
IRECT itemRow(const IPopupMenu& menu, int index) {
    float top = kAnchor.B + PopupMenuOverlay::kPadding;
    for (int i = 0; i < index; ++i)
        top += menu.GetItem(i)->GetIsSeparator() ? PopupMenuOverlay::kSeparatorHeight : PopupMenuOverlay::kRowHeight;
    const float h =
        menu.GetItem(index)->GetIsSeparator() ? PopupMenuOverlay::kSeparatorHeight : PopupMenuOverlay::kRowHeight;
    return IRECT(kAnchor.L, top, kAnchor.L + 100, top + h);
}

void clickAt(IGraphics& g, float x, float y) {
    g.OnMouseDown(x, y, IMouseMod(true));
    g.OnMouseUp(x, y, IMouseMod(true));
}

void clickItem(IGraphics& g, const IPopupMenu& menu, int index) {
    const IRECT row = itemRow(menu, index);
    clickAt(g, row.L + 20, row.MH());
}

std::vector<int> checkedItems(const IPopupMenu& menu) {
    std::vector<int> checked;
    for (int i = 0; i < menu.NItems(); ++i)
        if (menu.GetItem(i)->GetChecked()) checked.push_back(i);
    return checked;
}

// --- Menu with recording actions -------------------------------------------------------------------

class SettingsMenuTest : public ::testing::Test {
protected:
    SettingsMenuTest() : s(880, 628) {}

    SettingsMenuControl* attachMenu(bool withUpdates = true, const char* version = "0.4.11") {
        SettingsMenuControl::Actions a;
        a.scale = [this] { return scale; };
        a.setScale = [this](float v) {
            char text[32];
            std::snprintf(text, sizeof text, "setScale %.2f", static_cast<double>(v));
            log.emplace_back(text);
        };
        a.accent = [this] { return accent; };
        a.setAccent = [this](int i) { log.push_back("setAccent " + std::to_string(i)); };
        if (withUpdates) {
            a.addUpdateItems = [](IPopupMenu& m) {
                m.AddItem("Check for updates", -1, IPopupMenu::Item::kChecked);
                m.AddSeparator();
            };
            a.updateChosen = [this](int i) { log.push_back("updateChosen " + std::to_string(i)); };
        }
        return s.attach(new SettingsMenuControl(std::move(a), version));
    }

    EditorSurface s;
    int accent = 0;
    float scale = 1.f;
    std::vector<std::string> log;
};

TEST_F(SettingsMenuTest, ItemsInOrderWithTheVersionLineDisabled) {
    SettingsMenuControl* m = attachMenu();
    EXPECT_TRUE(m->IsHidden());
    EXPECT_TRUE(m->GetIgnoreMouse());
    m->OpenAt(kAnchor);
    ASSERT_TRUE(s.g().IsInPopupMenu());

    std::vector<std::string> texts;
    for (int i = 0; i < m->menu.NItems(); ++i)
        texts.push_back(m->menu.GetItem(i)->GetIsSeparator() ? "-" : m->menu.GetItem(i)->GetText());
    EXPECT_THAT(texts,
                ElementsAre("Green", "Red", "Orange", "Blue", "Purple", "DAW color", "-", "Window 0.75x", "Window 1x",
                            "Window 1.5x", "Window 2x", "-", "Check for updates", "-", "Ombrevallis 0.4.11"));
    EXPECT_FALSE(m->menu.GetItem(14)->GetEnabled());
    EXPECT_STREQ(m->menu.GetRootTitle(), "");
    EXPECT_FALSE(m->menu.GetMultiCheck());
}

TEST_F(SettingsMenuTest, EachOpeningChecksTheCurrentAccentAndTheNearestWindowSize) {
    struct Case {
        int accent;
        float scale;
        std::vector<int> checked;  // besides "Check for updates" (12)
    };
    const Case cases[] = {
        {5, 1.f, {5, 8}},                        // "DAW color" alone among the accents
        {0, 0.75f, {0, 7}}, {1, 1.49f, {1, 9}},  // within 0.02 of 1.5
        {2, 1.53f, {2}},                         // no window entry
        {3, 1.2f, {3}},                          // a scale the corner handle set
        {4, 2.f, {4, 10}},  {4, 1.981f, {4, 10}}, {4, 1.975f, {4}},
    };
    SettingsMenuControl* m = attachMenu();
    for (const Case& c : cases) {
        accent = c.accent;
        scale = c.scale;
        m->OpenAt(kAnchor);
        std::vector<int> expected = c.checked;
        expected.push_back(12);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(checkedItems(m->menu), expected) << c.accent << " " << c.scale;
        EXPECT_EQ(m->menu.NItems(), 15);  // refilled, not appended to
    }
}

TEST_F(SettingsMenuTest, EmptyActionsCheckGreenAndWindow1xAndLeaveTheUpdateItemsOut) {
    SettingsMenuControl::Actions none;
    SettingsMenuControl* m = s.attach(new SettingsMenuControl(std::move(none), nullptr));
    m->OpenAt(kAnchor);
    ASSERT_EQ(m->menu.NItems(), 13);
    EXPECT_THAT(checkedItems(m->menu), ElementsAre(0, 8));
    EXPECT_STREQ(m->menu.GetItem(12)->GetText(), "Ombrevallis ");
    // Every choice is skipped without its action.
    for (int i : {1, 9}) {
        m->OpenAt(kAnchor);
        clickItem(s.g(), m->menu, i);
        EXPECT_FALSE(s.g().IsInPopupMenu());
    }
}

TEST_F(SettingsMenuTest, ClickedChoicesReachTheirActions) {
    struct Case {
        int item;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, {"setAccent 0"}},   {1, {"setAccent 1"}},   {5, {"setAccent 5"}},    {7, {"setScale 0.75"}},
        {8, {"setScale 1.00"}}, {9, {"setScale 1.50"}}, {10, {"setScale 2.00"}}, {12, {"updateChosen 0"}},
    };
    SettingsMenuControl* m = attachMenu();
    for (const Case& c : cases) {
        log.clear();
        m->OpenAt(kAnchor);
        clickItem(s.g(), m->menu, c.item);
        EXPECT_EQ(log, c.log) << c.item;
        EXPECT_FALSE(s.g().IsInPopupMenu());
    }
}

TEST_F(SettingsMenuTest, SeparatorsTheVersionLineAndDismissalChangeNothing) {
    SettingsMenuControl* m = attachMenu();
    m->OpenAt(kAnchor);
    for (int item : {6, 11, 13, 14}) {
        clickItem(s.g(), m->menu, item);
        EXPECT_TRUE(s.g().IsInPopupMenu()) << item;  // not choosable: the menu stays
    }
    clickAt(s.g(), 600, 500);  // outside: dismissed
    EXPECT_FALSE(s.g().IsInPopupMenu());
    m->OpenAt(kAnchor);
    s.key(kVK_ESCAPE);
    EXPECT_FALSE(s.g().IsInPopupMenu());
    EXPECT_THAT(log, IsEmpty());

    // A chosen index the menu does not have (as a menu replaced elsewhere could report) does nothing.
    m->menu.SetChosenItemIdx(-1);
    m->OnPopupMenuSelection(&m->menu, 0);
    m->menu.SetChosenItemIdx(99);
    m->OnPopupMenuSelection(&m->menu, 0);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(SettingsMenuTest, KeysStepOverSeparatorsAndChoose) {
    SettingsMenuControl* m = attachMenu();
    m->OpenAt(kAnchor);
    for (int i = 0; i < 7; ++i) s.key(kVK_DOWN);  // Green .. DAW color, then over the separator
    s.key(kVK_RETURN);
    EXPECT_THAT(log, ElementsAre("setScale 0.75"));
    m->OpenAt(kAnchor);
    s.key(kVK_UP);  // wraps to the last choosable item, "Check for updates"
    s.key(kVK_RETURN);
    EXPECT_THAT(log, ElementsAre("setScale 0.75", "updateChosen 0"));
}

TEST_F(SettingsMenuTest, RelayoutOrEditorCloseWhileOpenCallsNothingBack) {
    SettingsMenuControl* m = attachMenu();
    m->OpenAt(kAnchor);
    const IRECT red = itemRow(m->menu, 1);
    s.g().RemoveAllControls();  // the idle tick's relayout
    EXPECT_FALSE(s.g().IsInPopupMenu());
    clickAt(s.g(), red.L + 20, red.MH());
    s.key(kVK_RETURN);
    s.render();
    EXPECT_THAT(log, IsEmpty());

    // The surface itself goes while the menu is open: nothing is called on the way out.
    {
        EditorSurface other(880, 628);
        SettingsMenuControl::Actions a;
        a.setAccent = [this](int i) { log.push_back("setAccent " + std::to_string(i)); };
        other.attach(new SettingsMenuControl(std::move(a), "x"))->OpenAt(kAnchor);
        ASSERT_TRUE(other.g().IsInPopupMenu());
    }
    EXPECT_THAT(log, IsEmpty());
}

// --- Corner handle on a plain surface ---------------------------------------------------------------

class CornerTest : public ::testing::Test {
protected:
    CornerTest() : s(880, 628) {
        s.g().EnableMouseOver(true);
        corner = s.attach(new CornerScaleControl(IRECT(866, 614, 878, 626)));
    }
    OffscreenPlatform& platform() { return *static_cast<OffscreenPlatform*>(s.g().GetPlatform()); }

    EditorSurface s;
    CornerScaleControl* corner = nullptr;
};

TEST_F(CornerTest, ResizeCursorWhileHoveredThenTheEarlierCursorBack) {
    s.g().SetMouseCursor(ECursor::IBEAM);
    s.g().OnMouseMove(870, 622, IMouseMod());
    EXPECT_EQ(platform().GetCursor(), ECursor::SIZENWSE);
    s.g().OnMouseMove(872, 624, IMouseMod());  // still over it: the first saved cursor is kept
    s.g().OnMouseMove(400, 300, IMouseMod());
    EXPECT_EQ(platform().GetCursor(), ECursor::IBEAM);

    // A relayout under the pointer gives the cursor back too.
    s.g().OnMouseMove(870, 622, IMouseMod());
    ASSERT_EQ(platform().GetCursor(), ECursor::SIZENWSE);
    s.g().RemoveAllControls();
    EXPECT_EQ(platform().GetCursor(), ECursor::IBEAM);
}

TEST_F(CornerTest, DrawsTheLowerRightHalfLighterWhileHovered) {
    s.g().AttachPanelBackground(IPattern(COLOR_BLACK));
    s.render();
    const auto idle = s.at(876, 624);
    EXPECT_NEAR(idle[0], 250 * 36 / 255, 2);
    EXPECT_EQ(s.at(868, 616)[0], 0);  // the upper left half stays clear
    s.g().OnMouseMove(870, 622, IMouseMod());
    s.render();
    EXPECT_NEAR(s.at(876, 624)[0], 250 * 90 / 255, 2);
}

// --- Bound to a plug-in with an open editor ---------------------------------------------------------

// A plug-in instance whose open editor (offscreen) holds the title, the settings menu bound to the
// plug-in's scale and accent, and the corner handle; the layout counts its runs.
class PlugEditorTest : public ::testing::Test {
protected:
    PlugEditorTest() {
        Ombrevallis& plug = *instance;
        ombrevallis::editor::installSurface();
        ui.reset(MakeGraphics(plug, 880, 628));
        ui->SetEventClock([this] { return nowMs; });
        auto backend = std::make_unique<OffscreenPlatform>();
        offscreen = backend.get();
        EXPECT_TRUE(ui->AttachPlatform(std::move(backend)));
        plug.mLayoutFunc = [this, &plug](IGraphics* g) {
            ++layouts;
            g->EnableMouseOver(true);
            SettingsMenuControl::Actions a;
            a.scale = [&plug] { return plug.editorScale(); };
            a.setScale = [&plug](float v) { plug.applyEditorScale(v); };
            a.accent = [&plug] { return plug.accentIndex.load(); };
            a.setAccent = [&plug](int i) { plug.setAccentIndex(i); };
            menu = static_cast<SettingsMenuControl*>(
                g->AttachControl(new SettingsMenuControl(std::move(a), Ombrevallis::kVersion)));
            corner =
                static_cast<CornerScaleControl*>(g->AttachControl(new CornerScaleControl(IRECT(866, 614, 878, 626))));
        };
        plug.AttachUI(ui.get(), nullptr, [](int, double) {});
        plug.LayoutUI(ui.get());
    }
    ~PlugEditorTest() override { instance->DetachUI(); }

    void choose(int item) {
        menu->OpenAt(kAnchor);
        clickItem(*ui, menu->menu, item);
    }
    // Moves the pressed pointer by a distance in window points (base points times the draw scale):
    // the pointer is kept where it is in the window, and the surface gets it in points of its
    // current scale, as the window backend gives it.
    void dragBy(float dx, float dy) {
        windowX += dx;
        windowY += dy;
        ui->OnMouseMove(windowX / ui->GetTotalScale(), windowY / ui->GetTotalScale(), IMouseMod(true));
    }
    void press() {
        windowX = 870 * ui->GetTotalScale();
        windowY = 620 * ui->GetTotalScale();
        ui->OnMouseDown(870, 620, IMouseMod(true));
    }
    void release() {
        ui->OnMouseUp(windowX / ui->GetTotalScale(), windowY / ui->GetTotalScale(), IMouseMod(true));
        nowMs += 1000.0;
    }
    std::pair<int, int> storedSize() { return {instance->GetEditorWidth(), instance->GetEditorHeight()}; }

    ovtest::Instance instance;
    std::unique_ptr<IGraphics> ui;
    OffscreenPlatform* offscreen = nullptr;
    SettingsMenuControl* menu = nullptr;
    CornerScaleControl* corner = nullptr;
    int layouts = 0;
    double nowMs = 1000.0;
    float windowX = 0.f;  // the pointer in window points
    float windowY = 0.f;
};

TEST_F(PlugEditorTest, AnAccentChoiceRebuildsTheEditorAtTheNextTickOnlyWhenItChanges) {
    instance->accentIndex.store(5);
    menu->OpenAt(kAnchor);
    EXPECT_THAT(checkedItems(menu->menu), ElementsAre(5, 8));
    clickItem(*ui, menu->menu, 1);  // "Red"
    EXPECT_EQ(instance->accentIndex.load(), 1);
    EXPECT_TRUE(instance->relayoutRequested.load());
    instance->OnIdle();
    EXPECT_EQ(layouts, 2);
    EXPECT_EQ(ombrevallis::editor::resolvedAccent(*instance, 255), IColor(255, 233, 21, 90));
    EXPECT_EQ(ombrevallis::editor::resolvedAccent(*instance, 77), IColor(77, 233, 21, 90));

    choose(1);  // the current accent again
    EXPECT_FALSE(instance->relayoutRequested.load());
    instance->OnIdle();
    EXPECT_EQ(layouts, 2);
}

TEST_F(PlugEditorTest, RelayoutWaitsWhileTheMenuIsOpenAndTheChoiceStillArrives) {
    instance->relayoutRequested.store(true);
    menu->OpenAt(kAnchor);
    instance->OnIdle();
    EXPECT_EQ(layouts, 1);
    clickItem(*ui, menu->menu, 3);  // "Blue", chosen from the control that is still there
    EXPECT_EQ(instance->accentIndex.load(), 3);
    instance->OnIdle();
    EXPECT_EQ(layouts, 2);
}

TEST_F(PlugEditorTest, EditorClosedWhileTheMenuIsOpen) {
    menu->OpenAt(kAnchor);
    instance->DetachUI();
    ui.reset();
    EXPECT_EQ(instance->accentIndex.load(), 5);
    EXPECT_FALSE(instance->relayoutRequested.load());
}

TEST_F(PlugEditorTest, WindowSizesRescaleTheEditorWithinItsLimits) {
    struct Case {
        float platformScale;
        int item;
        float drawScale;
        std::pair<int, int> stored;  // host units
    };
    const Case cases[] = {
        {1.f, 10, 2.f, {1760, 1256}}, {1.f, 7, 0.75f, {660, 471}},  {1.f, 9, 1.5f, {1320, 942}},
        {1.f, 8, 1.f, {880, 628}},    {2.f, 10, 2.f, {3520, 2512}},  // the upper limits grow with the platform scale
    };
    for (const Case& c : cases) {
        ui->SetPlatformWindowScale(c.platformScale);
        choose(c.item);
        EXPECT_FLOAT_EQ(ui->GetDrawScale(), c.drawScale) << c.item;
        EXPECT_EQ(storedSize(), c.stored) << c.item;
        menu->OpenAt(kAnchor);                                          // the new size is the checked one
        EXPECT_THAT(checkedItems(menu->menu), ElementsAre(5, c.item));  // a new instance follows the track colour
        ui->OnKeyDown(IKeyPress{"", kVK_ESCAPE});
    }
    EXPECT_EQ(layouts, 1);  // a resize keeps the controls
}

TEST_F(PlugEditorTest, CornerDragScalesByTheLargerMovementBetweenTheLimits) {
    struct Step {
        float dx, dy;
    };
    struct Case {
        std::vector<Step> steps;
        float scale;
    };
    const Case cases[] = {
        {{{110, 0}}, 990.f / 880.f},
        {{{100, 0}, {-100, -100}}, 1.f},
        {{{100, 0}, {-100, 0}}, 980.f / 880.f},  // a move only to the left shrinks nothing
        {{{0, -100}}, 1.f},                      // nor one only upwards
        {{{10, -30}}, 890.f / 880.f},            // one step counts its larger movement
        {{{0, 50}}, 930.f / 880.f},
        {{{3000, 0}}, 2.f},
        {{{-3000, -3000}}, 0.75f},
        {{{1000, 0}, {-200, -200}}, 1680.f / 880.f},  // the sum runs on past the limit
    };
    for (const Case& c : cases) {
        ui->Resize(880, 628, 1.f, true);
        press();
        for (const Step& step : c.steps) dragBy(step.dx, step.dy);
        release();
        EXPECT_NEAR(ui->GetDrawScale(), c.scale, 1e-5f) << c.steps.size() << " " << c.steps[0].dx;
    }
    // The window follows: the stored size has the aspect, from the last case's scale.
    EXPECT_EQ(storedSize(), std::make_pair(1680, 1199));

    // The handle sets scales of its own: the menu then checks no window entry.
    menu->OpenAt(kAnchor);
    EXPECT_THAT(checkedItems(menu->menu), ElementsAre(5));
}

TEST_F(PlugEditorTest, DoubleClickReturnsToScaleOneAndAJitterAfterItStaysThere) {
    ui->Resize(880, 628, 1.5f, true);
    press();
    release();
    nowMs -= 900.0;  // the second press 100 ms after the first
    press();
    EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.f);
    EXPECT_EQ(storedSize(), std::make_pair(880, 628));
    dragBy(1, 0);  // the button is still down
    release();
    EXPECT_NEAR(ui->GetDrawScale(), 881.f / 880.f, 1e-5f);
}

}  // namespace
}  // namespace ovtest
