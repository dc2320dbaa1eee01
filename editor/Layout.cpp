// The editor's layout, built in code on an empty surface at every open and every relayout: the
// preset bar, the header, the three stage panels, the footer, the hidden settings menu and the
// corner handle, in drawing order (a later control lies over an earlier one and gets the mouse
// first).

#include "editor/Layout.h"

#include "editor/EditorTags.h"
#include "editor/PresetHooks.h"
#include "editor/controls/PillToggleControl.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/TitleControl.h"
#include "editor/controls/TypedCaptionControl.h"
#include "editor/controls/UpdatePillControl.h"
#include "editor/CornerScaleControl.h"
#include "editor/SettingsMenuControl.h"
#include "editor/panels/limiter/LinkLockControl.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "editor/panels/smoother/CutReadoutControl.h"
#include "editor/panels/smoother/LatchButtonControl.h"
#include "editor/panels/smoother/NodeChipsControl.h"
#include "editor/panels/smoother/NodeReadoutControl.h"
#include "editor/panels/smoother/SmootherDisplayControl.h"
#include "editor/panels/width/DecidedReadoutControl.h"
#include "editor/panels/width/ModeSwitchControl.h"
#include "editor/panels/width/WidthStatusTexts.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/ISVGControl.h"
#include "framework/graphics/ITextControl.h"
#include "ombrevallis/Version.h"
#include "plugin/EditorPort.h"
#include "plugin/Parameters.h"

using namespace iplug::igraphics;
using namespace ombrevallis::plugin;
using fernhollow::controls::PillToggleControl;
using fernhollow::controls::PresetBarControl;
using fernhollow::controls::RingKnobControl;
using fernhollow::controls::TitleControl;
using fernhollow::controls::UpdatePillControl;
using fernhollow::controls::limiter_panel::LinkLockControl;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;
using fernhollow::controls::typed_value::TypedCaptionControl;

namespace ombrevallis::editor {

namespace {

// IColor takes alpha first, so these whites differ only in opacity.
constexpr IColor kWhite{255, 250, 250, 250};
constexpr IColor kDim{107, 250, 250, 250};
constexpr IColor kFaint{56, 250, 250, 250};
constexpr IColor kRingColour{36, 250, 250, 250};
constexpr IColor kRuleColour{18, 250, 250, 250};
constexpr IColor kShadeColour{173, 20, 20, 20};
constexpr IColor kEntryBackground{255, 30, 30, 30};
constexpr const char* kRegular = "Roboto-Regular";
constexpr const char* kCondensed = "RobotoCondensed-Bold";
constexpr float kTitleLeft = 28.f;

// Defaults to the regular font, centred.
IText style(float size, const IColor& colour, const char* font = kRegular, EAlign align = EAlign::Center) {
    return IText(size, colour, font, align);
}

// The last two colours are the background and text of the text entry box that opens over a
// control.
IText entryStyle(float size, EAlign align) {
    return IText(size, kWhite, kRegular, align, EVAlign::Middle, 0.f, kEntryBackground, kWhite);
}

PillToggleControl* stagePill(const IRECT& r, int param, const char* off, const char* on, const IColor& accent) {
    return new PillToggleControl(r, param, off, on, style(10.f, kWhite), 1.f, accent, false);
}

}  // namespace

// Hides the vector knob's label, value, frame and shadows, so only its ring shows and the separate
// label and caption controls carry the text; the accent goes into kX1.
IVStyle knobStyle(const IColor& accent) {
    return DEFAULT_STYLE.WithHideCursor(false)
        .WithShowLabel(false)
        .WithShowValue(false)
        .WithDrawFrame(false)
        .WithDrawShadows(false)
        .WithWidgetFrac(0.92f)
        .WithColor(kBG, COLOR_TRANSPARENT)
        .WithColor(kFG, IColor(255, 19, 19, 19))
        .WithColor(kPR, IColor(255, 34, 34, 34))
        .WithColor(kFR, IColor(255, 250, 250, 250))
        .WithColor(kX1, accent);
}

// Each caller chooses the alpha; the colour itself comes from the port's resolved accent.
IColor resolvedAccent(const EditorPort& port, int alpha) {
    const Rgb c = port.resolvedAccentRgb();
    return IColor(alpha, c.r, c.g, c.b);
}

// Order matters here: fonts load before any text control, and the controls attached after
// layoutStages lie over its shades and take the mouse before them.
void layoutEditor(EditorPort& port, IGraphics& g) {
    g.LoadFont(kRegular, "Roboto-Regular.ttf");
    g.LoadFont(kCondensed, "RobotoCondensed-Bold.ttf");
    // Characters the two lack (symbols, CJK, ...) come from the fallback fonts.
    g.LoadFallbackFonts();
    // A resize does not call this layout again.
    g.SetLayoutOnResize(false);
    const IColor accent = resolvedAccent(port, 255);
    g.AttachPanelBackground(IPattern(IColor(255, 10, 10, 10)));
    // Hover tracking is needed by the corner handle's cursor swap and by every control that draws
    // differently under the mouse.
    g.EnableMouseOver(true);
    // The dark panel behind all three stages; it covers the same rectangle as the bypass shade.
    g.AttachControl(new IPanelControl(IRECT(14, 96, 866, 574), IColor(255, 20, 20, 20)));

    layoutStages(port, g);

    // Falls back to kProductTitle for an empty label, as showTrackLabel does.
    const char* label = port.trackLabelShown();
    auto* header = new TitleControl(IRECT(kTitleLeft, 48, 716, 82), label[0] != '\0' ? label : kProductTitle,
                                    style(25.f, kWhite, kCondensed, EAlign::Near));
    // Tagged so that showTrackLabel and the update pill's callback can find the title again.
    g.AttachControl(header, kTitleTag);
    const IText headerPill = style(11.f, kWhite);
    g.AttachControl(
        new PillToggleControl(IRECT(746, 47, 852, 77), kBypass, "ACTIVE", "BYPASSED", headerPill, 1.f, accent, true));

    // The update pill narrows the title to leave room for its notice.
    EditorPort* plugin = &port;
    // The callback gets the pill's rectangle: an empty IRECT gives the title back its full right
    // edge at 716, and otherwise the title stops TitleControl::kPillGap left of the pill. It looks
    // up the surface and the title again each time and does nothing when either one is gone.
    auto* update =
        new UpdatePillControl(IRECT(576, 47, 736, 77), port.updates(), headerPill, [plugin](const IRECT& pill) {
            IGraphics* ui = plugin->editorSurface();
            IControl* title = ui != nullptr ? ui->GetControlWithTag(kTitleTag) : nullptr;
            if (title == nullptr) return;
            const float right = pill == IRECT() ? 716.f : pill.L - TitleControl::kPillGap;
            title->SetTargetAndDrawRECTs(IRECT(kTitleLeft, 48, right, 82));
            title->SetMouseIsOver(false);
            // The title's rectangles have changed, so it lays itself out again and the whole
            // surface is marked for redraw.
            title->OnResize();
            ui->SetAllControlsDirty();
        });
    // The title keeps a pointer to the update pill.
    header->pill = update;
    // The settings menu reaches the plug-in and the update pill only through these closures;
    // update is captured as a pointer to a control the surface owns.
    SettingsMenuControl::Actions actions;
    actions.scale = [plugin] { return plugin->editorScale(); };
    actions.setScale = [plugin](float s) { plugin->applyEditorScale(s); };
    actions.accent = [plugin] { return plugin->accentChoice(); };
    actions.setAccent = [plugin](int i) { plugin->setAccentIndex(i); };
    actions.addUpdateItems = [update](IPopupMenu& menu) { update->addMenuItems(menu); };
    actions.updateChosen = [update](int i) { update->menuItemChosen(i); };
    auto* menu = new SettingsMenuControl(std::move(actions), kVersionText);
    g.AttachControl(menu);
    g.AttachControl(update);
    // The preset bar's menu button opens the settings menu below the button's rectangle.
    g.AttachControl(new PresetBarControl(IRECT(0, 0, 880, 32), {}, presetHooks(port),
                                         [menu](const IRECT& button) { menu->OpenAt(button); }));

    // The logo 22 points high at its own aspect, or the product's name when it does not load.
    const ISVG logo = g.LoadSVG("ombrevallis-lockup.svg", "px", 72.f);
    // Checking H() > 0 keeps the width calculation from dividing by zero.
    if (logo.IsValid() && logo.H() > 0.f)
        g.AttachControl(new ISVGControl(IRECT(28, 590, 28 + 22 * logo.W() / logo.H(), 612), logo, false));
    else
        g.AttachControl(
            new ITextControl(IRECT(28, 592, 300, 610), kProductTitle, style(15.f, kDim, kCondensed, EAlign::Near)));
    // Starts empty; showStatus finds it by kStatusTag and sets both its text and its colour.
    g.AttachControl(new ITextControl(IRECT(300, 593, 852, 609), "", style(12.f, kStatusColour, kRegular, EAlign::Far)),
                    kStatusTag);
    // Attached last, so the 12-point handle in the lower right corner lies over everything and
    // takes the mouse first.
    g.AttachControl(new CornerScaleControl(IRECT(866, 614, 878, 626)));
}

// Builds the three stage panels (smoother, limiter, width) and ends with the shades that cover a
// stage while it does not run.
void layoutStages(EditorPort& port, IGraphics& g) {
    const IColor accent = resolvedAccent(port, 255);
    EditorPort* plugin = &port;
    const IText panelTitle = style(19.f, kWhite, kCondensed, EAlign::Near);
    const IText dimLabel = style(10.5f, kDim);
    const IText smallValue = style(10.5f, kWhite);
    const IText caption = style(11.5f, kDim);
    const IText captionEntry = entryStyle(11.5f, EAlign::Center);
    const IVStyle knob = knobStyle(accent);

    // x is the knob's centre, k its top and c the caption base. For DEPTH (58, 392, 432) the ring
    // spans 28..88 by 394..454, the label 18..98 by 464..480 and the typed caption 18..98 by
    // 482..496.
    const auto knobGroup = [&](int p, float x, float k, float c, const char* label) {
        auto* ring = new RingKnobControl(IRECT(x - 30, k + 2, x + 30, k + 62), p, knob, -135.f);
        ring->ringColour = kRingColour;
        g.AttachControl(ring);
        g.AttachControl(new ITextControl(IRECT(x - 40, c + 32, x + 40, c + 48), label, style(13.f, kWhite)));
        g.AttachControl(new TypedCaptionControl(IRECT(x - 40, c + 50, x + 40, c + 64), p, caption, captionEntry));
    };
    // Shades ignore the mouse, so clicks reach the controls beneath them; the group name lets
    // parameterChanged show or hide them later, and each starts visible only when its condition
    // already holds.
    const auto shade = [&g](const IRECT& r, const char* group, bool shaded) {
        IControl* panel = new IPanelControl(r, kShadeColour);
        panel->SetIgnoreMouse(true);
        g.AttachControl(panel, kNoTag, group);
        panel->Hide(!shaded);
    };

    // Smoother.
    g.AttachControl(new ITextControl(IRECT(28, 110, 160, 134), "SMOOTHER", panelTitle));
    g.AttachControl(
        new smoother_panel::NodeReadoutControl(IRECT(168, 112, 440, 132), nodeFreq(0), port.nodeSelection()));
    // The maximum cut is read through the closure each time it is asked for, not copied at layout
    // time.
    g.AttachControl(new smoother_panel::CutReadoutControl(IRECT(560, 108, 648, 138), dimLabel, style(12.f, kWhite),
                                                          [plugin] { return plugin->maxCut(); }));
    // The DELTA latch reads and writes delta listening through the port; the display below reads
    // the same state.
    g.AttachControl(new smoother_panel::LatchButtonControl(
        IRECT(672, 111, 748, 135), "DELTA", style(10.f, kWhite), accent, [plugin] { return plugin->deltaListening(); },
        [plugin](bool b) { plugin->setDeltaListening(b); }));
    g.AttachControl(stagePill(IRECT(766, 111, 852, 135), kSmootherActive, "BYPASSED", "ACTIVE", accent));
    auto* display = new SmootherDisplayControl(
        IRECT(28, 144, 852, 360), nodeFreq(0), accent, style(9.f, IColor(82, 250, 250, 250), kRegular, EAlign::Near),
        style(8.f, kWhite), port.nodeSelection(), [plugin] { return plugin->analyzerReading(); },
        [plugin] { return plugin->deltaListening(); });
    // readingKey is set after construction as a separate closure next to the reading itself.
    display->readingKey = [plugin] { return plugin->analyzerReadingKey(); };
    g.AttachControl(display);
    knobGroup(kSmootherDepth, 58, 392, 432, "DEPTH");
    knobGroup(kSmootherDetail, 140, 392, 432, "DETAIL");
    knobGroup(kSmootherAttack, 222, 392, 432, "ATTACK");
    knobGroup(kSmootherRelease, 304, 392, 432, "RELEASE");
    g.AttachControl(new ITextControl(IRECT(28, 516, 120, 530), "NODES", style(10.5f, kDim, kRegular, EAlign::Near)));
    g.AttachControl(new smoother_panel::NodeChipsControl(IRECT(28, 536, 322, 560), nodeFreq(0), port.nodeSelection(),
                                                         smallValue, accent, kFaint, kWhite, kWhite, kDim));
    // A horizontal rule under the display and two vertical rules at x 352 and 556, the same edges
    // the smoother, width and limiter shades use.
    for (const IRECT& rule : {IRECT(28, 372, 852, 373), IRECT(352, 384, 353, 562), IRECT(556, 384, 557, 562)})
        g.AttachControl(new IPanelControl(rule, kRuleColour));

    // Limiter.
    g.AttachControl(new ITextControl(IRECT(573, 388, 760, 412), "LIMITER", panelTitle));
    g.AttachControl(stagePill(IRECT(766, 389, 852, 413), kLimiterActive, "BYPASSED", "ACTIVE", accent));
    knobGroup(kLimiterThreshold, 619, 422, 458, "THRESHOLD");
    knobGroup(kLimiterCeiling, 717, 422, 458, "CEILING");
    // Sits between the two limiter knobs: THRESHOLD's ring ends at 649 and CEILING's starts at
    // 687, so 652..684 fits in the gap.
    auto* lock = new LinkLockControl(IRECT(652, 440, 684, 468), kLimiterLink, accent);
    lock->idleColour = kDim;
    lock->hoverColour = IColor(190, 250, 250, 250);
    g.AttachControl(lock);
    g.AttachControl(stagePill(IRECT(573, 536, 665, 560), kLimiterTruePeak, "TRUE PEAK", "TRUE PEAK", accent));
    PillToggleControl* lookahead =
        stagePill(IRECT(671, 536, 763, 560), kLimiterLookahead, "LOOKAHEAD", "LOOKAHEAD", accent);
    // Held whenever True Peak is on; parameterChanged redraws this pill through kLookaheadTag when
    // True Peak changes.
    lookahead->held = [plugin] { return plugin->param(kLimiterTruePeak) >= 0.5; };
    g.AttachControl(lookahead, kLookaheadTag);
    // The hint ignores the mouse so that it never blocks the pill below it, and it starts hidden
    // or shown by the same test parameterChanged uses.
    auto* hint = new ITextControl(IRECT(671, 523, 763, 535), "held by TRUE PEAK", style(9.f, kDim));
    hint->SetIgnoreMouse(true);
    g.AttachControl(hint, kHintTag);
    hint->Hide(port.param(kLimiterTruePeak) < 0.5);
    ReductionMeterControl::Options gr;
    gr.caption = "GR";
    gr.zoneColour = IColor(255, 0, 0, 0);
    // Tagged so that feedMeters can pass it the gain reduction peak on each idle tick.
    g.AttachControl(new ReductionMeterControl(IRECT(782, 422, 810, 560), IRECT(790, 426, 802, 531), dimLabel,
                                              smallValue, std::move(gr)),
                    kReductionMeterTag);
    // Tagged for feedMeters; the ceiling is read from the port through the closure each time it is
    // needed.
    g.AttachControl(new OutputMeterControl(IRECT(805, 422, 866, 560), IRECT(836, 426, 850, 531), accent, dimLabel,
                                           smallValue, style(9.f, IColor(82, 250, 250, 250), kRegular, EAlign::Far),
                                           [plugin] { return float(plugin->param(kLimiterCeiling)); }),
                    kOutputMeterTag);

    // Width.
    g.AttachControl(new ITextControl(IRECT(369, 388, 450, 412), "WIDTH", panelTitle));
    g.AttachControl(stagePill(IRECT(458, 389, 544, 413), kWidthActive, "BYPASSED", "ACTIVE", accent));
    // The width knob is larger than the others, 88 points square against 60.
    auto* width = new RingKnobControl(IRECT(368, 434, 456, 522), kWidth, knob, 0.f);
    width->ringColour = kRingColour;
    g.AttachControl(width);
    g.AttachControl(new TypedCaptionControl(IRECT(372, 532, 452, 546), kWidth, caption, captionEntry));
    // One of the switch's colours is the accent at alpha 56.
    g.AttachControl(new width_panel::ModeSwitchControl(IRECT(472, 434, 538, 524), kWidthMode, kWidthModeTexts,
                                                       style(11.f, kWhite), accent,
                                                       IColor(56, accent.R, accent.G, accent.B), kFaint, kDim));
    // The readout's texts are rebuilt from the port's width readout each time the closure is
    // called.
    g.AttachControl(new width_panel::DecidedReadoutControl(
        IRECT(456, 532, 554, 546), style(11.f, kDim, kRegular, EAlign::Near),
        style(11.f, kWhite, kRegular, EAlign::Near),
        [plugin] { return width_panel::widthStatusTexts(plugin->widthReadout()); }));

    // Shades last, over the panels, showing while their stage does not run.
    shade(IRECT(28, 144, 852, 360), kSmootherShade, port.param(kSmootherActive) < 0.5);
    shade(IRECT(14, 373, 352, 574), kSmootherShade, port.param(kSmootherActive) < 0.5);
    shade(IRECT(353, 418, 556, 574), kWidthShade, port.param(kWidthActive) < 0.5);
    shade(IRECT(557, 418, 866, 574), kLimiterShade, port.param(kLimiterActive) < 0.5);
    // Attached last so it lies over the stage shades; unlike the stage switches it shows when its
    // parameter is at or above 0.5, because the parameter means bypassed.
    shade(IRECT(14, 96, 866, 574), kBypassShade, port.param(kBypass) >= 0.5);
}

}  // namespace ombrevallis::editor
