#pragma once
// What the two limiter-panel meters share: the steady-clock step between updates, a falling bar with
// a held peak, bar positions that never take a non-finite value, the marked zone and the readout
// texts (the same under any process locale). Main thread.

#include "framework/graphics/IGraphicsStructs.h"

#include <chrono>
#include <string>

namespace iplug::igraphics {
class IGraphics;
}

namespace fernhollow::controls::limiter_panel::meters {

using Clock = std::chrono::steady_clock;

inline constexpr float kHoldSeconds = 1.5f;
inline constexpr float kRedrawDb = 0.01f;  // smaller moves are stored but not redrawn

/// Seconds from lastTick to now, 0..1 (a stall counts as one second at most); lastTick becomes now.
float elapsedSeconds(Clock::time_point& lastTick, Clock::time_point now);

/// One update, dt seconds after the previous one, of a bar that falls at fallDbPerSecond, never
/// below floorDb, and rises at once to input; held follows a new level at or above it and restarts
/// the hold, else drops to the level once the hold has run out. True when the level or the held
/// value moved by more than kRedrawDb.
bool fallAndHold(float& level, float& held, float& holdTime, float input, float dt, float floorDb,
                 float fallDbPerSecond);

/// x clamped to 0..1; not a number gives ifNaN.
float unitFraction(float x, float ifNaN);

/// The zone band between yTop and yBottom of the bar, at alpha 61, and its bracket right of the bar.
void drawZone(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& bar, float yTop, float yBottom,
              const iplug::igraphics::IColor& colour, const iplug::igraphics::IBlend& blend);

/// "−" (U+2212) and magnitude with one decimal, at most 16 bytes.
std::string minusText(float magnitude);
/// magnitude with one decimal, at most 16 bytes.
std::string decimalText(float value);

}  // namespace fernhollow::controls::limiter_panel::meters
