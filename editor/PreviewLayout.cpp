/*
 * Builds the preview editor on a graphics surface in one pass. It loads two fonts, paints the
 * background and one dark stage backdrop, then attaches the three stage titles with their pills,
 * six ring knobs with a label and a typed caption each, the larger width knob with only a caption,
 * the header name and master bypass pill, and a footer with the logo and an empty status line. The
 * accent is read from the plug-in once at the start and handed to every pill and to the shared
 * knob style.
 */
#include "editor/PreviewLayout.h"

#include "editor/controls/PillToggleControl.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/TypedCaptionControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/ISVGControl.h"
#include "framework/graphics/ITextControl.h"
#include "plugin/Ombrevallis.h"
#include "plugin/Parameters.h"

namespace ombrevallis::editor {

using namespace iplug::igraphics;
using namespace ombrevallis::plugin;
using fernhollow::controls::PillToggleControl;
using fernhollow::controls::RingKnobControl;
using fernhollow::controls::typed_value::TypedCaptionControl;

namespace {

// Colours take alpha first, as every IColor here does; kWhite is opaque and kDim has alpha 107 of
// 255.
constexpr IColor kWhite{255, 250, 250, 250};
constexpr IColor kDim{107, 250, 250, 250};
// The faint track drawn behind every knob, at alpha 36.
constexpr IColor kRingColour{36, 250, 250, 250};

// One knob column. The knob is a 60-point square from knobRow + 2 to knobRow + 62, centred on x.
// The label takes captionRow + 32 to + 48, and the caption takes + 50 to + 64. For DEPTH (x 58,
// rows 392 and 432), the knob spans 28..88 by 394..454, the label 464..480 and the caption
// 482..496.
struct KnobGroup {
    int param;
    float x;
    float knobRow;
    float captionRow;
    const char* label;
};

} // namespace

void layoutPreview(Ombrevallis& plug, IGraphics* g) {
    // Without a surface nothing is built.
    if (g == nullptr) return;
    // The fonts are loaded under the ids that the IText styles below name.
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    // The layout is not rerun when the window resizes; the coordinates here are fixed.
    g->SetLayoutOnResize(false);
    const Rgb rgb = plug.resolvedAccentRgb();
    // The accent is made fully opaque whatever alpha the plug-in's colour had.
    const IColor accent(255, rgb.r, rgb.g, rgb.b);
    g->AttachPanelBackground(IPattern(IColor(255, 10, 10, 10)));
    g->EnableMouseOver(true);
    // The one stage backdrop spans 852 by 478 points.
    g->AttachControl(new IPanelControl(IRECT(14, 96, 866, 574), IColor(255, 20, 20, 20)));

    const IText panelTitle(19.f, kWhite, "RobotoCondensed-Bold", EAlign::Near);
    const IText stagePill(10.f, kWhite, "Roboto-Regular", EAlign::Center);
    const IText headerPill(11.f, kWhite, "Roboto-Regular", EAlign::Center);
    const IText knobLabel(13.f, kWhite, "Roboto-Regular", EAlign::Center);
    const IText caption(11.5f, kDim, "Roboto-Regular", EAlign::Center);
    // The typed caption's text-entry look: the caption restyled white, with a dark entry
    // background and light entry text.
    const IText captionEntry =
        caption.WithFGColor(kWhite).WithTextEntryColors(IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));
    // One style is shared by all seven knobs. It has no label, value text, frame or shadows, and
    // the widget fills 92 percent of the bounds. The background is transparent, and the accent
    // sits in the kX1 slot.
    const IVStyle knobStyle = DEFAULT_STYLE.WithHideCursor(false)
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

    g->AttachControl(new ITextControl(IRECT(28, 110, 160, 134), "SMOOTHER", panelTitle));
    // Stage pills are not inverted: a value above 0.5 lights the pill and shows ACTIVE.
    g->AttachControl(
        new PillToggleControl(IRECT(766, 111, 852, 135), kSmootherActive, "BYPASSED", "ACTIVE", stagePill, 1.f, accent, false));
    g->AttachControl(new ITextControl(IRECT(573, 388, 760, 412), "LIMITER", panelTitle));
    g->AttachControl(
        new PillToggleControl(IRECT(766, 389, 852, 413), kLimiterActive, "BYPASSED", "ACTIVE", stagePill, 1.f, accent, false));
    g->AttachControl(new ITextControl(IRECT(369, 388, 450, 412), "WIDTH", panelTitle));
    g->AttachControl(
        new PillToggleControl(IRECT(458, 389, 544, 413), kWidthActive, "BYPASSED", "ACTIVE", stagePill, 1.f, accent, false));

    // The four smoother knobs sit 82 points apart from x 58 on the upper rows. The two limiter
    // knobs sit 98 apart, 30 points lower.
    const KnobGroup groups[] = {{kSmootherDepth, 58, 392, 432, "DEPTH"},       {kSmootherDetail, 140, 392, 432, "DETAIL"},
                                {kSmootherAttack, 222, 392, 432, "ATTACK"},    {kSmootherRelease, 304, 392, 432, "RELEASE"},
                                {kLimiterThreshold, 619, 422, 458, "THRESHOLD"}, {kLimiterCeiling, 717, 422, 458, "CEILING"}};
    for (const KnobGroup& k : groups) {
        // Each knob is bound to the same parameter as its caption, so both show one value.
        auto* knob = new RingKnobControl(IRECT(k.x - 30, k.knobRow + 2, k.x + 30, k.knobRow + 62), k.param, knobStyle, -135.f);
        knob->ringColour = kRingColour;
        g->AttachControl(knob);
        g->AttachControl(new ITextControl(IRECT(k.x - 40, k.captionRow + 32, k.x + 40, k.captionRow + 48), k.label, knobLabel));
        g->AttachControl(
            new TypedCaptionControl(IRECT(k.x - 40, k.captionRow + 50, k.x + 40, k.captionRow + 64), k.param, caption, captionEntry));
    }
    // The width knob is an 88-point square centred on x 412 and has no label control, only the
    // caption under it.
    auto* width = new RingKnobControl(IRECT(368, 434, 456, 522), kWidth, knobStyle, 0.f);
    width->ringColour = kRingColour;
    g->AttachControl(width);
    g->AttachControl(new TypedCaptionControl(IRECT(372, 532, 452, 546), kWidth, caption, captionEntry));

    g->AttachControl(new ITextControl(IRECT(28, 48, 716, 82), "OMBREVALLIS",
                                      IText(25.f, kWhite, "RobotoCondensed-Bold", EAlign::Near)));
    // The master bypass pill is inverted with its labels swapped. At value 0 it is lit and reads
    // ACTIVE; at value 1 it is unlit and reads BYPASSED.
    auto* bypass = new PillToggleControl(IRECT(746, 47, 852, 77), kBypass, "ACTIVE", "BYPASSED", headerPill, 1.f, accent, true);
    g->AttachControl(bypass);

    // Footer: the logo (or its name when the file does not load) and the status line, whose text the
    // next idle tick fills in.
    const ISVG logo = g->LoadSVG("ombrevallis-lockup.svg", "px", 72.f);
    // The logo is 22 points high, and its width follows its aspect ratio: a 144 by 36 image gives
    // 22 × 144 / 36 = 88, spanning x 28..116. The H() check keeps the division away from zero.
    if (logo.IsValid() && logo.H() > 0.f)
        g->AttachControl(new ISVGControl(IRECT(28, 590, 28 + 22 * logo.W() / logo.H(), 612), logo, false));
    else
        g->AttachControl(new ITextControl(IRECT(28, 592, 300, 610), "OMBREVALLIS",
                                          IText(15.f, kDim, "RobotoCondensed-Bold", EAlign::Near)));
    // The status line is attached with control tag 1, empty and right-aligned at alpha 77.
    g->AttachControl(new ITextControl(IRECT(300, 593, 852, 609), "",
                                      IText(12.f, IColor(77, 250, 250, 250), "Roboto-Regular", EAlign::Far)),
                     1);
    // The plug-in's status text starts empty, like the line just attached.
    plug.statusText.clear();
}

} // namespace ombrevallis::editor
