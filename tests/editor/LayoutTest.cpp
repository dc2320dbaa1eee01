// The finished editor on the offscreen backend, opened as the editor view opens it: where every
// tagged and grouped control stands, which control gets the mouse where controls overlap, what
// the frame shows, the link between threshold and ceiling, the idle tick's meters, and relayouts
// and closes in the middle of an entry, a menu or a drag.

#include "PresetFolder.h"
#include "editor/Editor.h"
#include "editor/controls/PillToggleControl.h"
#include "editor/SettingsMenuControl.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/controls/TitleControl.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "editor/panels/width/WidthStatusTexts.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/ITextControl.h"
#include "tests/framework/graphics/DamagedFonts.h"
#include "editor/EditorTags.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <typeinfo>

namespace ovtest {

namespace {

using namespace ombrevallis::plugin;
using namespace ombrevallis::editor;
namespace ig = iplug::igraphics;
using fernhollow::controls::PillToggleControl;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;
using ::testing::IsEmpty;

// The plug-in's editor as the view opens it: surface, layout, every value, the open mark.
struct LaidOutEditor {
    /// beforeLayout runs on the surface just before the layout.
    explicit LaidOutEditor(Ombrevallis& p, const std::function<void(ig::IGraphics&)>& beforeLayout = {}) : plug(p) {
        ombrevallis::editor::installEditor();
        ui.reset(plug.CreateGraphics());
        ui->AddResourceFolder(OMBREVALLIS_BINARY_DIR "/Ombrevallis.vst3/Contents/Resources");
        ui->SetEventClock([this] { return nowMs; });
        auto offscreen = std::make_unique<ig::OffscreenPlatform>();
        EXPECT_TRUE(offscreen->IsValid()) << offscreen->GetError();
        ui->AttachPlatform(std::move(offscreen));
        if (beforeLayout) beforeLayout(*ui);
        plug.AttachUI(ui.get(), nullptr, [this](int i, double v) {
            sent.push_back(i);
            ui->ForControlWithParam(i, [v](ig::IControl* c) { c->SetValueFromDelegate(v); });
        });
        plug.LayoutUI(ui.get());
        plug.OnUIOpen();
    }
    void key(int vk) {
        ig::IKeyPress k;
        k.VK = vk;
        ui->OnKeyDown(k);
    }
    /// The pixels of a rectangle of the last frame.
    std::vector<std::array<int, 3>> region(const ig::IRECT& r) const {
        std::vector<std::array<int, 3>> out;
        for (int y = int(r.T); y < int(r.B); ++y)
            for (int x = int(r.L); x < int(r.R); ++x) out.push_back(at(float(x), float(y)));
        return out;
    }
    ~LaidOutEditor() { close(); }

    void close() {
        if (!ui) return;
        plug.OnUIClose();
        plug.DetachUI();
        ui.reset();
    }

    void render() {
        ui->Draw();
        pixels = ui->ReadPixels(width, height);
    }
    std::array<int, 3> at(float x, float y) const {
        const std::size_t o = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4u;
        return {pixels[o], pixels[o + 1], pixels[o + 2]};
    }
    /// The largest sum of the three channels inside a rectangle of the last frame.
    int brightest(const ig::IRECT& r) const {
        int best = 0;
        for (int y = int(r.T); y < int(r.B); ++y)
            for (int x = int(r.L); x < int(r.R); ++x) {
                const auto p = at(float(x), float(y));
                best = std::max(best, p[0] + p[1] + p[2]);
            }
        return best;
    }
    void press(float x, float y) { ui->OnMouseDown(x, y, ig::IMouseMod(true)); }
    void release(float x, float y) {
        ui->OnMouseUp(x, y, ig::IMouseMod(true));
        nowMs += 1000.0;
    }
    void click(float x, float y) {
        press(x, y);
        release(x, y);
    }
    void type(const std::string& text) {
        for (char c : text) {
            ig::IKeyPress key;
            key.utf8 = std::string(1, c);
            ui->OnKeyDown(key);
        }
        ig::IKeyPress enter;
        enter.VK = ig::kVK_RETURN;
        ui->OnKeyDown(enter);
    }
    std::vector<ig::IControl*> controls() const {
        std::vector<ig::IControl*> all;
        for (int i = 0; i < ui->NControls(); ++i) all.push_back(ui->GetControl(i));
        return all;
    }
    template <class C>
    C* find() const {
        for (ig::IControl* c : controls())
            if (auto* found = dynamic_cast<C*>(c)) return found;
        return nullptr;
    }
    int indexOf(const ig::IControl* c) const {
        const auto all = controls();
        return int(std::find(all.begin(), all.end(), c) - all.begin());
    }

    Ombrevallis& plug;
    std::unique_ptr<ig::IGraphics> ui;
    std::vector<int> sent;
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    double nowMs = 1000.0;
};

class Layout : public ::testing::Test {
protected:
    void SetUp() override { instance->setComponentHandler(&handler); }
    void TearDown() override { instance->setComponentHandler(nullptr); }

    Instance instance{true};
    LoggingComponentHandler handler;
};

TEST_F(Layout, TagsAndShadeGroupsHoldTheirControlsAtTheirPlaces) {
    LaidOutEditor editor(*instance);
    const struct {
        int tag;
        const std::type_info& type;
        ig::IRECT rect;
    } tags[] = {
        {kTitleTag, typeid(fernhollow::controls::TitleControl), {28, 48, 716, 82}},
        {kStatusTag, typeid(ig::ITextControl), {300, 593, 852, 609}},
        {kReductionMeterTag, typeid(ReductionMeterControl), {782, 422, 810, 560}},
        {kOutputMeterTag, typeid(OutputMeterControl), {805, 422, 866, 560}},
        {kLookaheadTag, typeid(PillToggleControl), {671, 536, 763, 560}},
        {kHintTag, typeid(ig::ITextControl), {671, 523, 763, 535}},
    };
    for (const auto& t : tags) {
        const ig::IControl* c = editor.ui->GetControlWithTag(t.tag);
        ASSERT_NE(c, nullptr) << t.tag;
        EXPECT_EQ(typeid(*c), t.type) << t.tag;
        EXPECT_EQ(c->GetRECT(), t.rect) << t.tag;
    }
    EXPECT_EQ(editor.ui->GetControlWithTag(kLookaheadTag)->GetParamIdx(), kLimiterLookahead);
    EXPECT_TRUE(editor.ui->GetControlWithTag(kHintTag)->IsHidden());  // True Peak is off

    const struct {
        const char* group;
        std::vector<ig::IRECT> rects;
    } groups[] = {
        {kSmootherShade, {{28, 144, 852, 360}, {14, 373, 352, 574}}},
        {kWidthShade, {{353, 418, 556, 574}}},
        {kLimiterShade, {{557, 418, 866, 574}}},
        {kBypassShade, {{14, 96, 866, 574}}},
    };
    int lastShade = -1;
    for (const auto& g : groups) {
        std::vector<ig::IRECT> rects;
        editor.ui->ForControlInGroup(g.group, [&](ig::IControl* c) {
            rects.push_back(c->GetRECT());
            EXPECT_NE(dynamic_cast<ig::IPanelControl*>(c), nullptr) << g.group;
            EXPECT_TRUE(c->GetIgnoreMouse()) << g.group;
            EXPECT_TRUE(c->IsHidden()) << g.group;  // every stage runs
            EXPECT_GT(editor.indexOf(c), lastShade);
            lastShade = editor.indexOf(c);
        });
        EXPECT_EQ(rects, g.rects) << g.group;
    }
    // The shades lie over every stage control; only the header, footer, menu and bar come later.
    EXPECT_LT(editor.indexOf(editor.ui->GetControlWithTag(kOutputMeterTag)), lastShade);
    EXPECT_GT(editor.indexOf(editor.ui->GetControlWithTag(kTitleTag)), lastShade);

    // A relayout gives the same controls in the same order with the same tags and groups, and the
    // status line waits for the next tick.
    const auto describe = [&editor] {
        std::vector<std::string> out;
        for (const ig::IControl* c : editor.controls())
            out.push_back(std::string(typeid(*c).name()) + " " + std::to_string(c->GetTag()) + " " + c->GetGroup());
        return out;
    };
    instance->OnIdle();
    const auto before = describe();
    EXPECT_NE(instance->statusText, "");
    instance->setAccentIndex(3);
    editor.sent.clear();
    instance->OnIdle();
    EXPECT_EQ(describe(), before);
    EXPECT_EQ(editor.sent.size(), std::size_t(kParameterCount));
    EXPECT_NE(static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kStatusTag))->GetStr(), std::string());
}

// The status line after each tick: the latency in its text, and amber on screen while there is one.
TEST_F(Layout, StatusLineShowsTheLatencyInItsColour) {
    instance.setup(48000);
    LaidOutEditor editor(*instance);
    const struct {
        double lookahead;
        int latency;
        ig::IColor colour;
    } steps[] = {{0, 0, {77, 250, 250, 250}}, {1, 72, {255, 255, 157, 46}}, {0, 0, {77, 250, 250, 250}}};
    for (const auto& step : steps) {
        instance.setParam(kLimiterLookahead, step.lookahead);
        instance->OnIdle();
        const auto* line = static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kStatusTag));
        EXPECT_EQ(line->GetStr(), "Ombrevallis 0.4.11 \xC2\xB7 " + std::to_string(step.latency) + " samples latency");
        EXPECT_EQ(line->GetText().mFGColor, step.colour) << step.latency;
        // The most red over blue among the line's pixels: amber text has plenty, grey text none.
        editor.render();
        int redOverBlue = 0;
        for (int y = 593; y < 609; ++y)
            for (int x = 300; x < 852; ++x) {
                const auto px = editor.at(float(x), float(y));
                redOverBlue = std::max(redOverBlue, px[0] - px[2]);
            }
        if (step.latency > 0)
            EXPECT_GT(redOverBlue, 80);
        else
            EXPECT_LT(redOverBlue, 4);
    }
}

TEST_F(Layout, TheTopmostControlThatTakesTheMouseGetsIt) {
    instance.setParam(kBypass, 1.0);  // the bypass shade over the whole stage area
    instance.setParam(kSmootherActive, 0.0);
    LaidOutEditor editor(*instance);
    const auto capturedAt = [&editor](float x, float y) {
        editor.press(x, y);
        ig::IControl* c = editor.ui->GetCapturedControl();
        editor.release(x, y);
        return c;
    };
    // Under the shades the stage controls still take the mouse.
    const ig::IControl* pill = capturedAt(800, 123);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->GetParamIdx(), kSmootherActive);
    EXPECT_EQ(instance->param(kSmootherActive), 1.0);
    const ig::IControl* display = capturedAt(100, 300);
    EXPECT_NE(dynamic_cast<const SmootherDisplayControl*>(display), nullptr);
    EXPECT_EQ(capturedAt(619, 454)->GetParamIdx(), kLimiterThreshold);
    EXPECT_EQ(capturedAt(412, 478)->GetParamIdx(), kWidth);
    // Where the two meters overlap neither takes the mouse: the press falls through to the stage
    // backdrop. The update pill with no notice takes no click, so the title under its slot does.
    const ig::IControl* backdrop = capturedAt(807, 500);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->GetRECT(), ig::IRECT(14, 96, 866, 574));
    EXPECT_EQ(capturedAt(800, 62)->GetParamIdx(), kBypass);
    EXPECT_EQ(capturedAt(650, 62), editor.ui->GetControlWithTag(kTitleTag));
}

TEST_F(Layout, FrameShowsBackgroundBackdropShadesAccentAndTrackLabel) {
    instance.host.reaper.track = {"Drums", 3.0, 0.0, true, true};
    instance->setAccentIndex(0);
    LaidOutEditor editor(*instance);
    instance->OnIdle();
    editor.render();
    ASSERT_EQ(editor.width, 880);
    EXPECT_EQ(editor.at(4, 50), (std::array<int, 3>{10, 10, 10}));    // background
    EXPECT_EQ(editor.at(18, 100), (std::array<int, 3>{20, 20, 20}));  // stage backdrop
    EXPECT_STREQ(static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))->GetStr(), "#3: Drums");
    // The title's pixels follow the label: the product's name once the host offers none.
    const ig::IRECT title(28, 48, 300, 82);
    EXPECT_GT(editor.brightest(title), 600);  // white text
    const auto titlePixels = [&editor, &title] {
        std::vector<std::array<int, 3>> out;
        for (int y = int(title.T); y < int(title.B); ++y)
            for (int x = int(title.L); x < int(title.R); ++x) out.push_back(editor.at(float(x), float(y)));
        return out;
    };
    const auto labelled = titlePixels();
    instance.host.reaper.track.nameQueryAnswers = false;
    instance->OnIdle();
    editor.render();
    EXPECT_STREQ(static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))->GetStr(), "OMBREVALLIS");
    EXPECT_NE(titlePixels(), labelled);

    // A lit stage pill's dot and a knob's arc carry the accent, for two accents.
    const ig::IRECT smootherPill(766, 111, 852, 135);
    const ig::IRECT detailKnob(110, 394, 170, 454);
    for (const int accent : {0, 3}) {
        instance->setAccentIndex(accent);
        instance->OnIdle();
        editor.render();
        const AccentEntry& want = kAccents[std::size_t(accent)];
        for (const ig::IRECT& r : {smootherPill, detailKnob}) {
            bool found = false;
            for (int y = int(r.T); y < int(r.B) && !found; ++y)
                for (int x = int(r.L); x < int(r.R) && !found; ++x) {
                    const auto p = editor.at(float(x), float(y));
                    found = std::abs(p[0] - want.r) < 8 && std::abs(p[1] - want.g) < 8 && std::abs(p[2] - want.b) < 8;
                }
            EXPECT_TRUE(found) << want.name << " in " << r.L << "," << r.T;
        }
    }

    // Each shade dims its own stage only; Bypass dims all three.
    const ig::IRECT smootherArea(28, 394, 334, 454);
    const ig::IRECT widthArea(368, 434, 456, 522);
    const ig::IRECT limiterArea(589, 424, 747, 484);
    editor.render();
    const int lit[3] = {editor.brightest(smootherArea), editor.brightest(widthArea), editor.brightest(limiterArea)};
    const struct {
        int param;
        double value;
        bool dimmed[3];
    } cases[] = {
        {kSmootherActive, 0.0, {true, false, false}},
        {kWidthActive, 0.0, {false, true, false}},
        {kLimiterActive, 0.0, {false, false, true}},
        {kBypass, 1.0, {true, true, true}},
    };
    for (const auto& c : cases) {
        const double before = instance->param(c.param);
        instance->SendParameterValueFromUI(c.param, c.value);
        editor.render();
        const int now[3] = {editor.brightest(smootherArea), editor.brightest(widthArea), editor.brightest(limiterArea)};
        for (int i = 0; i < 3; ++i)
            if (c.dimmed[i])
                EXPECT_LT(now[i], lit[i] * 2 / 3) << c.param << " area " << i;
            else
                EXPECT_EQ(now[i], lit[i]) << c.param << " area " << i;
        instance->SendParameterValueFromUI(c.param, before);
    }
    editor.render();
    EXPECT_EQ(editor.brightest(smootherArea), lit[0]);

    // Both smoother shades show together when the editor opens with the Smoother off.
    editor.close();
    instance.setParam(kSmootherActive, 0.0);
    LaidOutEditor reopened(*instance);
    int shown = 0;
    reopened.ui->ForControlInGroup(kSmootherShade, [&shown](ig::IControl* c) { shown += !c->IsHidden(); });
    EXPECT_EQ(shown, 2);
}

TEST_F(Layout, TruePeakShowsTheHintAndRedrawsTheLookaheadPill) {
    instance.setParam(kLimiterTruePeak, 1.0);
    LaidOutEditor editor(*instance);
    auto* lookahead = static_cast<PillToggleControl*>(editor.ui->GetControlWithTag(kLookaheadTag));
    EXPECT_FALSE(editor.ui->GetControlWithTag(kHintTag)->IsHidden());
    EXPECT_TRUE(lookahead->isHeld());
    editor.render();
    EXPECT_FALSE(lookahead->IsDirty());
    editor.click(619, 548);  // TRUE PEAK off
    EXPECT_EQ(instance->param(kLimiterTruePeak), 0.0);
    EXPECT_TRUE(editor.ui->GetControlWithTag(kHintTag)->IsHidden());
    EXPECT_FALSE(lookahead->isHeld());
    EXPECT_TRUE(lookahead->IsDirty());
}

// What a host that follows one gesture per parameter sees of the limiter's typed captions and the
// LOOKAHEAD pill: no gesture before there is a value, every value inside its parameter's gesture.
TEST_F(Layout, CaptionsAndTheHeldPillOpenNoGestureWithoutAValue) {
    instance.setParam(kLimiterTruePeak, 1.0);
    LaidOutEditor editor(*instance);
    const double lookahead = instance->param(kLimiterLookahead);
    const auto key = [&editor](int vk) {
        ig::IKeyPress k;
        k.VK = vk;
        editor.ui->OnKeyDown(k);
    };
    handler.log.clear();
    editor.click(619, 515);  // THRESHOLD's entry opens, and is left with Escape
    ASSERT_TRUE(editor.ui->IsInTextEntry());
    key(ig::kVK_ESCAPE);
    editor.click(717, 515);  // CEILING's too, then with Enter on its unchanged text
    ASSERT_TRUE(editor.ui->IsInTextEntry());
    editor.click(717, 548);  // LOOKAHEAD, held by TRUE PEAK: the press only closes the open entry
    editor.click(717, 548);  // and now reaches the held pill
    EXPECT_EQ(instance->param(kLimiterLookahead), lookahead);
    const std::vector<std::string> committed{"begin 41", "perform 41", "end 41"};
    EXPECT_EQ(handler.log, committed);

    // The wheel moves knobs only: over a caption, the held pill, the mode switch or the padlock
    // it opens no gesture; over the WIDTH knob it sends its value inside one.
    handler.log.clear();
    for (const auto& [x, y] : {std::pair{619.f, 515.f}, {717.f, 548.f}, {505.f, 470.f}, {668.f, 454.f}})
        editor.ui->OnMouseWheel(x, y, ig::IMouseMod(), 1.f);
    EXPECT_THAT(handler.log, IsEmpty());
    editor.ui->OnMouseWheel(412.f, 478.f, ig::IMouseMod(), 1.f);
    EXPECT_EQ(handler.log, (std::vector<std::string>{"begin 37", "perform 37", "end 37"}));

    // Typed with the link on, and the pills once True Peak lets go.
    instance->SendParameterValueFromUI(kLimiterLink, 1.0);
    handler.log.clear();
    editor.click(717, 515);
    editor.type("-2");
    EXPECT_NEAR(instance->param(kLimiterCeiling), -2.0, 1e-9);
    EXPECT_NEAR(instance->param(kLimiterThreshold), -1.7, 1e-9);
    editor.click(619, 548);  // TRUE PEAK off
    editor.click(717, 548);  // LOOKAHEAD toggles
    EXPECT_NE(instance->param(kLimiterLookahead), lookahead);
    EXPECT_THAT(handler.gestureFaults(), IsEmpty());
    EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "perform 40"), 1);
    EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "begin 42"), 1);
    EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "begin 43"), 1);
}

// Threshold and ceiling under Link: edits made in the editor move both by one delta inside
// -30..0 dB; host changes and edits with Link off only store the pair.
TEST_F(Layout, LinkMovesTheOtherLimitOnlyForEditorChanges) {
    LaidOutEditor editor(*instance);
    const auto set = [this](int p, double v) {
        instance->SendParameterValueFromUI(p, instance->GetParam(p)->ToNormalized(v));
    };
    const struct {
        double threshold, ceiling;  // before, set with Link off
        int changed;
        double to;
        double wantThreshold, wantCeiling;
    } cases[] = {
        {-3, -0.3, kLimiterThreshold, -5, -5, -2.3},
        {-10, -29, kLimiterThreshold, -15, -11, -30},
        {-6, -0.3, kLimiterCeiling, 0, -5.7, 0},
    };
    for (const auto& c : cases) {
        set(kLimiterLink, 0);
        set(kLimiterThreshold, c.threshold);
        set(kLimiterCeiling, c.ceiling);
        set(kLimiterLink, 1);
        handler.log.clear();
        set(c.changed, c.to);
        EXPECT_NEAR(instance->param(kLimiterThreshold), c.wantThreshold, 1e-6) << c.to;
        EXPECT_NEAR(instance->param(kLimiterCeiling), c.wantCeiling, 1e-6) << c.to;
        EXPECT_NEAR(instance->linkThreshold, c.wantThreshold, 1e-6);
        EXPECT_NEAR(instance->linkCeiling, c.wantCeiling, 1e-6);
        const int other = c.changed == kLimiterThreshold ? kLimiterCeiling : kLimiterThreshold;
        const std::string o = std::to_string(other);
        EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "begin " + o), 1);
        EXPECT_EQ(std::count(handler.log.begin(), handler.log.end(), "end " + o), 1);
        // The knob of the other limit shows its new value.
        editor.ui->ForControlWithParam(other, [&](ig::IControl* k) {
            EXPECT_NEAR(k->GetValue(), instance->GetParam(other)->GetNormalized(), 1e-9);
        });
    }

    // The host automates the ceiling: the threshold stays and the pair is stored.
    set(kLimiterThreshold, -6);
    auto& controller = static_cast<Steinberg::Vst::IEditController&>(*instance);
    controller.setParamNormalized(kLimiterCeiling, instance->GetParam(kLimiterCeiling)->ToNormalized(-1.0));
    EXPECT_NEAR(instance->param(kLimiterThreshold), -6, 1e-6);
    EXPECT_NEAR(instance->linkCeiling, -1.0, 1e-6);

    // Typed into the THRESHOLD caption, and dragged on the CEILING knob: both follow.
    editor.click(619, 515);
    ASSERT_TRUE(editor.ui->IsInTextEntry());
    editor.type("-8");
    EXPECT_NEAR(instance->param(kLimiterThreshold), -8, 1e-6);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -3, 1e-6);
    const double threshold = instance->param(kLimiterThreshold);
    editor.press(717, 454);
    editor.ui->OnMouseMove(717, 434, ig::IMouseMod(true));
    editor.release(717, 434);
    const double moved = instance->param(kLimiterCeiling) - (-3.0);
    EXPECT_GT(moved, 0.1);
    EXPECT_NEAR(instance->param(kLimiterThreshold), threshold + moved, 1e-6);

    // Link off: nothing follows; switched on later it links from the stored pair.
    set(kLimiterLink, 0);
    set(kLimiterThreshold, -12);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -3 + moved, 1e-6);
    set(kLimiterLink, 1);
    set(kLimiterThreshold, -13);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -4 + moved, 1e-6);

    // A preset saved with Link on loads as it was saved: the values it sends from the editor side
    // link with no step.
    set(kLimiterLink, 0);
    set(kLimiterThreshold, -6);
    set(kLimiterCeiling, -1);
    set(kLimiterLink, 1);
    instance->savePreset("Linked", false);
    set(kLimiterThreshold, -9);
    ASSERT_NEAR(instance->param(kLimiterCeiling), -4, 1e-6);
    instance->loadPresetNamed("Linked");
    EXPECT_NEAR(instance->param(kLimiterThreshold), -6, 1e-6);
    EXPECT_NEAR(instance->param(kLimiterCeiling), -1, 1e-6);
}

TEST_F(Layout, PublishingRunsOnlyWhileAnEditorIsOpenAndTheMetersShowALoudRender) {
    instance.setup(48000);
    const Channels loud(2, std::vector<double>(512, 1.4));
    for (int i = 0; i < 40; ++i) instance.processed(loud);  // several analysis frames
    EXPECT_EQ(instance->publishedFrame, 0u);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
    EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);

    LaidOutEditor editor(*instance);
    for (int i = 0; i < 40; ++i) instance.processed(loud);
    EXPECT_GT(instance->publishedFrame, 0u);
    const float reduction = instance->uiReductionPeak.load();
    EXPECT_GT(reduction, 2.0f);
    instance->OnIdle();
    auto* gr = static_cast<ReductionMeterControl*>(editor.ui->GetControlWithTag(kReductionMeterTag));
    auto* out = static_cast<OutputMeterControl*>(editor.ui->GetControlWithTag(kOutputMeterTag));
    EXPECT_FLOAT_EQ(gr->level, reduction);
    EXPECT_FLOAT_EQ(gr->held, reduction);
    EXPECT_GT(out->level, -1.0f);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);  // taken
    EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);

    // Closed again: the peaks are no longer raised.
    editor.close();
    const std::uint64_t frame = instance->publishedFrame;
    for (int i = 0; i < 40; ++i) instance.processed(loud);
    EXPECT_EQ(instance->publishedFrame, frame);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
}

TEST_F(Layout, ValuesThatAreNotFiniteNeverReachAControl) {
    LaidOutEditor editor(*instance);
    instance->GetParam(kWidth)->Set(std::numeric_limits<double>::quiet_NaN());
    instance->GetParam(kLimiterThreshold)->Set(-std::numeric_limits<double>::quiet_NaN());
    instance->setAccentIndex(2);
    editor.sent.clear();
    instance->OnIdle();  // relayout
    EXPECT_EQ(editor.sent.size(), std::size_t(kParameterCount - 2));
    EXPECT_EQ(std::count(editor.sent.begin(), editor.sent.end(), kWidth), 0);
    EXPECT_EQ(std::count(editor.sent.begin(), editor.sent.end(), kLimiterThreshold), 0);
    editor.ui->ForControlWithParam(kWidth, [&](ig::IControl* c) { EXPECT_TRUE(std::isfinite(c->GetValue())); });
    editor.close();
    LaidOutEditor reopened(*instance);
    EXPECT_EQ(std::count(reopened.sent.begin(), reopened.sent.end(), kWidth), 0);
}

// Relayouts wait while the user is in the middle of something; a close in the middle of it
// leaves every host gesture ended.
TEST_F(Layout, RelayoutWaitsForAndCloseEndsEntriesMenusAndDrags) {
    const struct {
        const char* what;
        std::function<void(LaidOutEditor&)> start;
        std::function<void(LaidOutEditor&)> finish;
    } cases[] = {
        {"caption entry", [](LaidOutEditor& e) { e.click(619, 515); }, [](LaidOutEditor& e) { e.type("-4"); }},
        {"node entry", [](LaidOutEditor& e) { e.click(168 + 60, 122); }, [](LaidOutEditor& e) { e.type("1000"); }},
        {"settings menu", [](LaidOutEditor& e) { e.click(852 - 6, 16); },
         [](LaidOutEditor& e) {
             ig::IKeyPress esc;
             esc.VK = ig::kVK_ESCAPE;
             e.ui->OnKeyDown(esc);
         }},
        {"preset list",
         [](LaidOutEditor& e) {
             e.plug.savePresetNamed("Listed");
             e.click(148, 16);
         },
         [](LaidOutEditor& e) {
             ig::IKeyPress esc;
             esc.VK = ig::kVK_ESCAPE;
             e.ui->OnKeyDown(esc);
         }},
        {"knob drag",
         [](LaidOutEditor& e) {
             e.press(58, 424);
             e.ui->OnMouseMove(58, 410, ig::IMouseMod(true));
         },
         [](LaidOutEditor& e) { e.release(58, 410); }},
        {"node drag",
         [](LaidOutEditor& e) {
             const auto* d = e.find<SmootherDisplayControl>();
             const auto node = d->nodes()[3];  // where the node stands now
             const float x = d->xOfFrequency(node.freq);
             const float y = d->yOfLevel(node.threshold);
             e.press(x, y);
             e.ui->OnMouseMove(x + 30, y + 40, ig::IMouseMod(true));
         },
         [](LaidOutEditor& e) { e.release(300, 300); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaidOutEditor editor(*instance);
        instance->OnIdle();
        c.start(editor);
        EXPECT_TRUE(editor.ui->IsInTextEntry() || editor.ui->IsInPopupMenu() ||
                    editor.ui->GetCapturedControl() != nullptr);
        const auto before = editor.controls();
        instance->setAccentIndex(instance->accentIndex.load() == 1 ? 2 : 1);
        instance->OnIdle();
        EXPECT_EQ(editor.controls(), before);  // nothing deleted under the user's hands
        c.finish(editor);
        instance->OnIdle();
        EXPECT_NE(editor.controls(), before);  // rebuilt at the first tick after

        // Once more, and the editor closes in the middle of it.
        handler.log.clear();
        c.start(editor);
        editor.close();
        instance->OnIdle();
        std::map<std::string, int> open;
        for (const std::string& entry : handler.log) {
            const auto space = entry.find(' ');
            const std::string kind = entry.substr(0, space);
            const std::string id = entry.substr(space + 1);
            if (kind == "begin") ++open[id];
            if (kind == "end") --open[id];
        }
        for (const auto& [id, n] : open) EXPECT_EQ(n, 0) << "parameter " << id;
        if (std::string(c.what).find("drag") != std::string::npos) {
            EXPECT_FALSE(open.empty());
        }
    }
}

TEST_F(Layout, TextInAnyScriptDrawsAsGlyphsInTheTitleNameBoxListAndEntry) {
    const std::string missing = "\xF4\x8F\xBF\xBD";  // U+10FFFD: in no font, drawn as the missing box
    const std::string note = "\xE2\x99\xAA", cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string rest =
        " \xCE\xA3\xCE\xAF\xCE\xB3\xCE\xBC\xCE\xB1 \xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB ";
    const std::string sample = note + rest + cjk;                    // "♪ Σίγμα Кирилл 日本"
    const std::string noteMissing = missing + rest + cjk;            // the note as the box
    const std::string cjkMissing = note + rest + missing + missing;  // each CJK character as the box
    using Pictures = std::array<std::vector<std::array<int, 3>>, 4>;
    const char* places[] = {"title", "name box", "list", "entry"};

    for (const bool withCjk : {false, true}) {
        SCOPED_TRACE(withCjk ? "with the CJK font" : "without a CJK font");
        LaidOutEditor editor(*instance, [withCjk](ig::IGraphics& g) {
            EXPECT_EQ(g.LoadFallbackFonts(withCjk ? std::vector<std::string>{OMBREVALLIS_TEST_CJK_FONT}
                                                  : std::vector<std::string>{}),
                      withCjk ? 2 : 1);  // the bundle's DejaVu Sans, and the CJK font
        });
        // A part of a new frame.
        const auto frame = [&](const ig::IRECT& r) {
            editor.render();
            return editor.region(r);
        };
        std::string previous;
        // The text as the track's name and as the only preset, its list open, and in "Save as".
        const auto picturesOf = [&](const std::string& text) {
            if (!previous.empty()) instance->removePresetNamed(previous);
            instance->savePresetNamed(text);
            previous = text;
            static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))->SetStr(text.c_str());
            Pictures p;
            editor.render();
            p[0] = editor.region({28, 48, 716, 82});
            p[1] = editor.region({42, 5, 253, 27});
            editor.click(148, 16);
            EXPECT_TRUE(editor.ui->IsInPopupMenu());
            p[2] = frame({30, 27, 300, 60});
            editor.key(ig::kVK_ESCAPE);
            editor.click(391, 16);
            EXPECT_TRUE(editor.ui->IsInTextEntry());
            p[3] = frame({37, 5, 258, 27});
            editor.key(ig::kVK_ESCAPE);
            return p;
        };
        const Pictures drawn = picturesOf(sample);
        const Pictures withNoteMissing = picturesOf(noteMissing);
        const Pictures withCjkMissing = picturesOf(cjkMissing);
        instance->removePresetNamed(previous);  // the next editor starts with no preset
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(places[i]);
            EXPECT_NE(drawn[i], withNoteMissing[i]);  // the note from the bundle's font
            if (withCjk)
                EXPECT_NE(drawn[i], withCjkMissing[i]);
            else
                EXPECT_EQ(drawn[i], withCjkMissing[i]);  // no CJK font: boxes, nothing worse
        }
    }
}

// A message box draws its text as the editor does: Roboto, then the editor's fallbacks in order.
TEST_F(Layout, MessageBoxesDrawWithTheEditorsFontAndItsFallbacks) {
    const std::string missing = "\xF4\x8F\xBF\xBD";  // U+10FFFD: in no font, drawn as the missing box
    const std::string note = "\xE2\x99\xAA", cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    LaidOutEditor editor(*instance, [](ig::IGraphics& g) {
        EXPECT_EQ(g.LoadFallbackFonts({OMBREVALLIS_TEST_CJK_FONT}), 2);  // DejaVu Sans and the CJK font
    });
    // The box's first line of text, as it shows over the editor.
    const auto lineOf = [&](const std::string& text) {
        editor.ui->ShowMessageBox(("Could not load the preset: " + text).c_str(), "Load preset", ig::kMB_OK);
        editor.render();
        const ig::IRECT r = editor.ui->GetMessageBox()->Bounds();
        const float top = r.T + ig::MessageBoxOverlay::kPadding + ig::MessageBoxOverlay::kTitleHeight + 8.f;
        auto picture = editor.region({r.L + 16.f, top, r.R - 16.f, top + ig::MessageBoxOverlay::kLineHeight});
        editor.key(ig::kVK_ESCAPE);
        EXPECT_FALSE(editor.ui->IsInMessageBox());
        return picture;
    };
    const auto drawn = lineOf(note + " Warm " + cjk);
    EXPECT_NE(drawn, lineOf(missing + " Warm " + cjk));             // the note from the bundle's font
    EXPECT_NE(drawn, lineOf(note + " Warm " + missing + missing));  // CJK from the system's font
    EXPECT_EQ(drawn, lineOf(note + " Warm " + cjk));
}

// A damaged CJK font in the first candidate's place: the editor opens with the next candidate and
// draws as with it alone (its message boxes draw with the same fonts).
TEST_F(Layout, ADamagedCjkFontIsPassedOverAndTheEditorDrawsWithTheNext) {
    const std::string cjk = OMBREVALLIS_TEST_CJK_FONT;
    const auto title = [&](const std::vector<std::string>& candidates) {
        LaidOutEditor editor(*instance, [&](ig::IGraphics& g) { EXPECT_EQ(g.LoadFallbackFonts(candidates), 2); });
        static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))
            ->SetStr("\xE6\x97\xA5\xE6\x9C\xAC \xE2\x99\xAA");  // "日本 ♪"
        editor.render();
        return editor.region({28, 48, 716, 82});
    };
    const auto intact = title({cjk});
    const DamagedFonts damaged(cjk);
    for (const auto& copy : damaged.copies) {
        SCOPED_TRACE(copy.what);
        EXPECT_TRUE(title({copy.path, cjk}) == intact);
    }
}

// 41 presets: more than the editor's height holds below the name box.
TEST_F(Layout, ALongPresetListOpensAtTheNameBoxInsideTheWindowAtEveryScaleAndCoversWhatIsBehind) {
    DataFolder data;
    for (int i = 0; i <= 40; ++i) instance->savePresetNamed("Preset " + std::to_string(100 + i));
    LaidOutEditor editor(*instance);
    const ig::IRECT box = editor.find<fernhollow::controls::PresetBarControl>()->layout().name;
    // Where the list must stand: from the box's left edge and bottom to the editor's bottom, as wide
    // as the box (every name is narrower).
    const ig::IRECT list(box.L, box.B, box.R, 628.f);
    for (const float scale : {0.75f, 1.f, 1.5f, 2.f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        // The list opens at the current preset: the first one, so that it opens at its top (loaded
        // before the scale, which a preset's stored size would change).
        instance->loadPresetNamed("Preset 100");
        instance->applyEditorScale(scale);
        // Pixels of the frame, in device pixels, inside a rectangle in points less a pixel's margin,
        // that are not grey: the editor behind the list has colours, the list has none.
        const auto colouredIn = [&](const ig::IRECT& r) {
            int coloured = 0;
            for (int y = int(r.T * scale) + 2; y < int(r.B * scale) - 2; ++y)
                for (int x = int(r.L * scale) + 2; x < int(r.R * scale) - 2; ++x) {
                    const auto p = editor.at(float(x), float(y));
                    coloured += p[0] != p[1] || p[1] != p[2];
                }
            return coloured;
        };
        editor.render();
        ASSERT_EQ(editor.width, int(std::lround(880.f * scale)));
        EXPECT_GT(colouredIn(list), 100) << "the editor under the list has colours";
        editor.click(box.MW(), box.MH());
        ASSERT_TRUE(editor.ui->IsInPopupMenu());
        editor.render();
        EXPECT_EQ(colouredIn(list), 0) << "the list is opaque";
        EXPECT_EQ(editor.at(box.L * scale + 30.f, (box.B + 4.f) * scale)[0], 34) << "it starts below the box";
        EXPECT_GT(
            editor.brightest(ig::IRECT(box.MW() * scale - 5.f, 618.f * scale, box.MW() * scale + 5.f, 626.f * scale)),
            400)
            << "the arrow at the bottom: more below";
        // The wheel reaches the last preset, shown above the bottom arrow.
        for (int i = 0; i < 10; ++i) editor.ui->OnMouseWheel(box.MW(), 300.f, ig::IMouseMod(), -1.f);
        editor.click(box.MW(), 628.f - 12.f - 5.f);
        EXPECT_FALSE(editor.ui->IsInPopupMenu());
        EXPECT_EQ(instance->presetName(), "Preset 140");
    }
}

TEST_F(Layout, WidthStatusSaysWhatTheStageDecided) {
    const struct {
        int channels, mode, decided;
        const char* first;
        const char* second;
    } cases[] = {
        {1, 2, 2, "mono track:", "inert"}, {1, 0, 0, "mono track:", "inert"}, {2, 0, 0, "listening", ""},
        {2, 0, 1, "chose", "STEREO"},      {2, 0, 2, "chose", "MONO"},        {2, 2, 2, "from mono", ""},
        {2, 1, 1, "narrow or wide", ""},   {2, 2, 0, "narrow or wide", ""},
    };
    for (const auto& c : cases) {
        instance->outputChannels.store(c.channels);
        instance->decidedWidthMode.store(c.decided);
        instance.setParam(kWidthMode, c.mode);
        const auto texts = width_panel::widthStatusTexts(instance->widthReadout());
        EXPECT_EQ(texts.first, c.first) << c.channels << " " << c.mode << " " << c.decided;
        EXPECT_EQ(texts.second, c.second) << c.channels << " " << c.mode << " " << c.decided;
    }
}

TEST(EditorScale, StoredSizesAndWindowScalesThatGiveNoUsableScaleOpenAtOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int w, h;
        float windowScale, want;
    } cases[] = {
        {0, 0, 1.f, 1.f},       {880, 628, 1.f, 1.f},  {1760, 1256, 2.f, 1.f}, {1320, 942, 1.f, 1.5f},
        {1760, 942, 1.f, 1.5f}, {880, 628, 0.f, 1.f},  {880, 628, -1.f, 1.f},  {880, 628, nan, 1.f},
        {880, 628, inf, 1.f},   {880, 628, -inf, 1.f}, {-880, 628, 1.f, 1.f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ombrevallis::editor::initialDrawScale(c.w, c.h, c.windowScale), c.want)
            << c.w << "x" << c.h << " at " << c.windowScale;

    // Through the plug-in's own hook, as an editor opens.
    ombrevallis::editor::installEditor();
    Instance instance;
    instance->SetEditorSize(1320, 942);
    for (const float windowScale : {1.f, 0.f, nan, inf}) {
        instance->windowScale = windowScale;
        std::unique_ptr<ig::IGraphics> g(instance->CreateGraphics());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetDrawScale(), windowScale == 1.f ? 1.5f : 1.f) << windowScale;
    }
}

}  // namespace

}  // namespace ovtest
