/*
 * Draws the gain-reduction bar from its public fields and updates those fields on the idle tick.
 * feedReductionMeter turns the tick's largest reduction into level, held and holdTime, and marks
 * the control for redraw only when they moved. Draw then maps each of them through the 12 dB range
 * to a y on the bar, and adds the optional zone, the caption and the held number below.
 */
#include "editor/panels/limiter/ReductionMeterControl.h"

#include "framework/graphics/IGraphics.h"

#include <cmath>

namespace fernhollow::controls::limiter_panel {

using namespace iplug::igraphics;

namespace {
constexpr float kHeldLineMinFraction = 0.002f;  // no held line for up to 0.024 dB
// Held values from 0.05 dB up show as a number; 0.04 dB still reads 0.0.
constexpr float kShownZeroBelowDb = 0.05f;
}  // namespace

ReductionMeterControl::ReductionMeterControl(const IRECT& bounds, const IRECT& meterRect, const IText& caption,
                                             const IText& value, Options opts)
    : IControl(bounds), meter(meterRect), captionText(caption), valueText(value), options(std::move(opts)) {
    SetIgnoreMouse(true);
}

float ReductionMeterControl::yOf(float reductionDb) const {
    return meter.T + meter.H() * meters::unitFraction(reductionDb / kRangeDb, 0.f);
}

std::string ReductionMeterControl::valueReadout() const {
    // Not a number reads as no reduction.
    return held >= kShownZeroBelowDb ? meters::minusText(held) : "0.0";
}

void ReductionMeterControl::Draw(IGraphics& g) {
    const IBlend& blend = GetBlend();
    const float cx = meter.MW();
    g.FillRect(background, meter, &blend);

    // The band is skipped when it is empty or inverted, and also when it would be less than one
    // pixel tall.
    if (options.zoneHighDb > options.zoneLowDb) {
        const float y1 = yOf(options.zoneLowDb);
        const float y2 = yOf(options.zoneHighDb);
        if (y2 - y1 >= 1.f) meters::drawZone(g, meter, y1, y2, options.zoneColour, blend);
    }

    const float b = meters::unitFraction(level / kRangeDb, 0.f);
    if (b > 0.f) g.FillRect(bar, IRECT(meter.L, meter.T, meter.R, meter.T + meter.H() * b), &blend);

    const float h = meters::unitFraction(held / kRangeDb, 0.f);
    if (h > kHeldLineMinFraction) {
        const float y = meter.T + meter.H() * h;
        // A line two pixels tall, centred on the held value's y, reaching 2 px past each side of
        // the bar.
        g.FillRect(heldLine, IRECT(meter.L - 2.f, y - 1.f, meter.R + 2.f, y + 1.f), &blend);
    }

    g.DrawText(captionText, options.caption.c_str(), IRECT(cx - 20.f, meter.B + 4.f, cx + 20.f, meter.B + 16.f),
               &blend);
    g.DrawText(valueText, valueReadout().c_str(), IRECT(cx - 20.f, meter.B + 17.f, cx + 20.f, meter.B + 29.f), &blend);
}

void feedReductionMeter(ReductionMeterControl& m, float reductionDb, meters::Clock::time_point now) {
    // Negative, infinite and NaN reductions all feed the meter as 0, so the bar keeps shrinking
    // towards the top.
    const float v = std::isfinite(reductionDb) && reductionDb > 0.f ? reductionDb : 0.f;
    const float dt = meters::elapsedSeconds(m.lastTick, now);
    // Uses a floor of 0 dB; SetDirty's false asks only for a redraw and does not run the control's
    // action.
    if (meters::fallAndHold(m.level, m.held, m.holdTime, v, dt, 0.f, ReductionMeterControl::kFallDbPerSecond))
        m.SetDirty(false, iplug::igraphics::kNoValIdx);
}

}  // namespace fernhollow::controls::limiter_panel
