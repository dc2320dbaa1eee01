/*
 * Helpers both limiter meters use: a clamped time step from a steady clock, one update of a
 * falling bar with a held peak, a clamp to 0..1 that maps not-a-number to a chosen value, a
 * translucent zone band with its bracket, and one-decimal readouts built with a locale-free
 * formatter.
 */
#include "editor/panels/limiter/Meter.h"

#include "framework/core/CLocaleText.h"
#include "framework/graphics/IGraphics.h"

#include <cmath>

namespace fernhollow::controls::limiter_panel::meters {

using namespace iplug::igraphics;

namespace {
constexpr std::size_t kTextBytes = 16;
constexpr int kZoneAlpha = 61;

std::string oneDecimal(const char* prefix, float value) {
    // One byte beyond kTextBytes for the terminator, so texts of up to 16 bytes fit.
    char text[kTextBytes + 1];
    iplug::text::Format(text, sizeof text, "%s%.1f", prefix, static_cast<double>(value));
    return text;
}
}  // namespace

float elapsedSeconds(Clock::time_point& lastTick, Clock::time_point now) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastTick).count();
    lastTick = now;
    const float dt = static_cast<float>(ns) / 1e9f;
    // A step below zero gives 0 and one longer than a second gives 1.
    return dt < 0.f ? 0.f : dt > 1.f ? 1.f : dt;
}

bool fallAndHold(float& level, float& held, float& holdTime, float input, float dt, float floorDb,
                 float fallDbPerSecond) {
    // Written so that a field or input that is not a number loses every comparison.
    holdTime += dt;
    // The new level is the largest of floor, fallen level and input: level -20, 30 dB/s, dt 0.1
    // and input -40 give -23.
    float newLevel = floorDb;
    const float fallen = level - fallDbPerSecond * dt;
    if (fallen > newLevel) newLevel = fallen;
    if (input > newLevel) newLevel = input;
    float newHeld = held;
    // A level at or above held, or a held that is not a number, takes over and restarts the hold.
    if (!(newLevel < held)) {
        newHeld = newLevel;
        holdTime = 0.f;
    } else if (holdTime > kHoldSeconds) {
        newHeld = newLevel;
    }
    // Negated so that a difference that is not a number counts as a move.
    const bool moved = !(std::fabs(newLevel - level) <= kRedrawDb) || !(std::fabs(newHeld - held) <= kRedrawDb);
    level = newLevel;
    held = newHeld;
    return moved;
}

float unitFraction(float x, float ifNaN) {
    if (std::isnan(x)) return ifNaN;
    return x < 0.f ? 0.f : x > 1.f ? 1.f : x;
}

void drawZone(IGraphics& g, const IRECT& bar, float yTop, float yBottom, const IColor& colour, const IBlend& blend) {
    g.FillRect(colour.WithAlpha(kZoneAlpha), IRECT(bar.L, yTop, bar.R, yBottom), &blend);
    const IColor bracket = colour.WithAlpha(255);
    // The bracket is two 5-by-2-point ticks at the zone's ends joined by a 2-point upright, all 3
    // to 8 points right of the bar.
    g.FillRect(bracket, IRECT(bar.R + 3.f, yTop, bar.R + 8.f, yTop + 2.f), &blend);
    g.FillRect(bracket, IRECT(bar.R + 3.f, yBottom - 2.f, bar.R + 8.f, yBottom), &blend);
    g.FillRect(bracket, IRECT(bar.R + 6.f, yTop, bar.R + 8.f, yBottom), &blend);
}

std::string minusText(float magnitude) { return oneDecimal("\xE2\x88\x92", magnitude); }
std::string decimalText(float value) { return oneDecimal("", value); }

}  // namespace fernhollow::controls::limiter_panel::meters
