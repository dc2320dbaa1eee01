/*
 * An output meter that ignores the mouse. setLevels takes a linear peak and a mean square per
 * update, turns the peak into a falling bar with a held peak in dB, smooths the mean square into
 * an RMS bar when asked, polls the ceiling and zone hooks, and redraws only when something visible
 * changed. Draw maps 0 dB to the top and -rangeDb to the bottom, then paints the zone, the bars,
 * the held line, a dashed ceiling, ticks, caption and readout. The second constructor's defaults:
 * caption OUT, 30 dB range, ticks 0, -12 and -24, no RMS.
 */
#include "editor/panels/limiter/OutputMeterControl.h"

#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace fernhollow::controls::limiter_panel {

using namespace iplug::igraphics;

namespace {
constexpr float kSilentLinear = 1e-6f;  // peaks and RMS at or below count as the floor
// Readout thresholds: held below -59.5 reads -inf, and from -0.05 upward reads 0.0 or more, so
// values just under zero show 0.0.
constexpr float kShownInfBelowDb = -59.5f;
constexpr float kShownZeroAboveDb = -0.05f;
constexpr int kPeakAlpha = 229;
// The peak bar is drawn fainter when the RMS bar stands in front of it.
constexpr int kPeakUnderRmsAlpha = 81;
constexpr float kDashOn = 2.f;
constexpr float kDashPeriod = 4.f;
constexpr float kCeilingOverhang = 4.f;  // the dashed line reaches this far beyond both sides

float linearToDb(float linear) {
    // Silence, values that are not numbers and results below the floor all give kFloorDb: a peak
    // of 0.5 gives about -6.02 dB.
    const float db = linear > kSilentLinear ? 20.f * std::log10(linear) : OutputMeterControl::kFloorDb;
    return std::isfinite(db) && db > OutputMeterControl::kFloorDb ? db : OutputMeterControl::kFloorDb;
}

// Values that are not numbers are equal to each other, so a hook that keeps returning one does not
// redraw the meter at every update.
bool sameDb(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Equal when both are empty, or both hold pairs whose ends match by sameDb.
bool sameZone(const OutputMeterControl::Zone& a, const OutputMeterControl::Zone& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (sameDb(a->first, b->first) && sameDb(a->second, b->second));
}
}  // namespace

OutputMeterControl::OutputMeterControl(const IRECT& bounds, const IRECT& meterRect, const IColor& accent_,
                                       const IText& caption, const IText& value, const IText& tick, Options opts)
    : IControl(bounds),
      meter(meterRect),
      accent(accent_),
      captionText(caption),
      valueText(value),
      tickText(tick),
      options(std::move(opts)) {
    // The meter only displays, so it never takes mouse events.
    SetIgnoreMouse(true);
}

OutputMeterControl::OutputMeterControl(const IRECT& bounds, const IRECT& meterRect, const IColor& accent_,
                                       const IText& caption, const IText& value, const IText& tick,
                                       std::function<float()> ceiling)
    : OutputMeterControl(bounds, meterRect, accent_, caption, value, tick,
                         Options{"OUT", 30.f, {0, -12, -24}, false, std::move(ceiling), {}}) {}

float OutputMeterControl::yOf(float db) const {
    // An infinite or non-number dB sits at the meter's bottom.
    if (!std::isfinite(db)) return meter.B;
    // With range 30 and height 120, -12 dB lies 48 points below the top; above 0 dB clamps to the
    // top and below -range to the bottom.
    return meter.T + meter.H() * meters::unitFraction(-db / options.rangeDb, 1.f);
}

// meanSquare is the smoothed mean square, so this is the RMS level in dB.
float OutputMeterControl::rmsDb() const { return linearToDb(std::sqrt(meanSquare)); }

std::string OutputMeterControl::valueReadout() const {
    if (!(held > kShownInfBelowDb)) return "-inf";  // also for a held value that is not a number
    if (held < kShownZeroAboveDb) return meters::minusText(-held);
    return meters::decimalText(std::max(held, 0.f));
}

std::string OutputMeterControl::tickLabel(int db) {
    if (db == 0) return "0";
    // In 64 bits, so that the most negative int has a magnitude.
    const long long magnitude = -static_cast<long long>(db);
    // Negative ticks take the U+2212 sign: -12 gives "−12".
    return db < 0 ? "\xE2\x88\x92" + std::to_string(magnitude) : std::to_string(db);
}

void OutputMeterControl::setLevels(float peak, float ms, meters::Clock::time_point now) {
    // The RMS step is timed with its own tick and clamped only where it is used.
    const float rmsSeconds = std::chrono::duration<float>(now - lastRmsTick).count();
    lastRmsTick = now;

    const float dt = meters::elapsedSeconds(lastTick, now);
    bool changed = meters::fallAndHold(level, held, holdTime, linearToDb(peak), dt, kFloorDb, kFallDbPerSecond);

    // A mean square that is negative, infinite or not a number leaves the RMS untouched.
    if (options.showRms && std::isfinite(ms) && ms >= 0.f) {
        const float before = rmsDb();
        // One-pole smoothing with time constant kRmsSeconds; gaps over a second count as one and a
        // gap of zero or less changes nothing. A gap of one kRmsSeconds, when that is at most a
        // second, moves meanSquare about 63% of the way to ms.
        const float k = rmsSeconds > 0.f ? 1.f - std::exp(-std::min(1.f, rmsSeconds) / kRmsSeconds) : 0.f;
        meanSquare += k * (ms - meanSquare);
        // Checked only when the peak has not already asked for a redraw.
        if (!changed) changed = std::fabs(rmsDb() - before) > meters::kRedrawDb;
    }

    // Both hooks are polled on every update; without them the ceiling is 0 dB and there is no
    // zone.
    const float ceilingDb = options.ceiling ? options.ceiling() : 0.f;
    Zone zone = options.zone ? options.zone() : Zone();
    // No redraw when neither the bars nor the hooks' results changed.
    if (!changed && sameDb(ceilingDb, lastCeiling) && sameZone(zone, lastZone)) return;
    lastCeiling = ceilingDb;
    lastZone = std::move(zone);
    SetDirty(false);
}

void OutputMeterControl::Draw(IGraphics& g) {
    const IBlend& blend = GetBlend();
    const float range = options.rangeDb;
    const float cx = meter.MW();
    g.FillRect(background, meter, &blend);

    if (lastZone) {
        const float yLow = yOf(lastZone->first);
        const float yHigh = yOf(lastZone->second);
        // The band is drawn only when the first value is the lower dB and the band is at least one
        // point tall.
        if (yLow - yHigh >= 1.f) meters::drawZone(g, meter, yHigh, yLow, accent, blend);
    }

    // Bars at or below -rangeDb are skipped.
    if (level > -range)
        g.FillRect(accent.WithAlpha(options.showRms ? kPeakUnderRmsAlpha : kPeakAlpha),
                   IRECT(meter.L, yOf(level), meter.R, meter.B), &blend);
    if (options.showRms) {
        const float rms = rmsDb();
        // The RMS bar is drawn over the fainter peak bar at the full peak alpha.
        if (rms > -range) g.FillRect(accent.WithAlpha(kPeakAlpha), IRECT(meter.L, yOf(rms), meter.R, meter.B), &blend);
    }

    if (held > -range) {
        const float y = yOf(held);
        // The held peak is a 1-point line centred on its height.
        g.FillRect(heldLine, IRECT(meter.L, y - 0.5f, meter.R, y + 0.5f), &blend);
    }

    if (options.ceiling) {
        // 2 points on, 2 off, one path.
        const float y = yOf(options.ceiling());
        const float end = meter.R + kCeilingOverhang;
        g.PathClear();
        // With L 0 and R 10 the line runs from -4 to 14 in dashes at -4..-2, 0..2 and so on up to
        // 12..14; the last dash is cut at the end.
        for (float x = meter.L - kCeilingOverhang; x < end; x += kDashPeriod) {
            g.PathMoveTo(x, y);
            g.PathLineTo(std::min(x + kDashOn, end), y);
        }
        // One stroke of the whole path, so every dash has the same width and colour.
        g.PathStroke(IPattern(ceilingLine), 1.f, IStrokeOptions(), &blend);
    }

    for (const int tick : options.ticks) {
        const float y = yOf(static_cast<float>(tick));
        // Each label sits in a 24-point box from 30 to 6 points left of the meter, centred on the
        // tick's height.
        g.DrawText(tickText, tickLabel(tick).c_str(), IRECT(meter.L - 30.f, y - 6.f, meter.L - 6.f, y + 6.f), &blend);
    }

    // Caption and held readout are stacked below the meter, centred on its middle.
    g.DrawText(captionText, options.caption.c_str(), IRECT(cx - 20.f, meter.B + 4.f, cx + 20.f, meter.B + 16.f),
               &blend);
    g.DrawText(valueText, valueReadout().c_str(), IRECT(cx - 22.f, meter.B + 17.f, cx + 22.f, meter.B + 29.f), &blend);
}

}  // namespace fernhollow::controls::limiter_panel
