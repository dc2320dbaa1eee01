// The finished editor on the offscreen backend, opened as the editor view opens it: where every
// tagged and grouped control stands, the status line, which control gets the mouse where controls
// overlap, what the frame shows, the True Peak hint, the limiter's captions and held pill against
// the host's gestures, and where the long preset list opens at every scale.

#include "LaidOutEditor.h"
#include "editor/controls/PillToggleControl.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/controls/TitleControl.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/ITextControl.h"
#include "editor/EditorTags.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ovtest {

namespace {

using namespace ombrevallis::plugin;
using namespace ombrevallis::editor;
using fernhollow::controls::PillToggleControl;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;
using ::testing::IsEmpty;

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

}  // namespace

}  // namespace ovtest
