#pragma once
// The output level meter ("OUT"): 0 dB at the top to −rangeDb at the bottom, tick labels left of
// the bar, a peak bar in the accent (optionally under a smoothed RMS bar), a held line, a dashed
// line at the limiter ceiling, an optional marked zone and the held value under the bar. The idle
// tick feeds it through setLevels. Ignores the mouse. Main thread.

#include "editor/panels/limiter/Meter.h"
#include "framework/graphics/IControl.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fernhollow::controls::limiter_panel {

class OutputMeterControl : public iplug::igraphics::IControl {
public:
    static constexpr float kFloorDb = -60.f;
    static constexpr float kFallDbPerSecond = 20.f;
    static constexpr float kRmsSeconds = 0.3f;  // time constant of the RMS smoothing

    using Zone = std::optional<std::pair<float, float>>;  // low dB, high dB

    struct Options {
        std::string caption;
        float rangeDb = 30.f;
        std::vector<int> ticks;  // dB, 0 or negative
        bool showRms = false;
        std::function<float()> ceiling;  // dB of the dashed line; empty: no line
        std::function<Zone()> zone;      // empty or no value: no band
    };

    OutputMeterControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IRECT& meterRect,
                       const iplug::igraphics::IColor& accent, const iplug::igraphics::IText& captionText,
                       const iplug::igraphics::IText& valueText, const iplug::igraphics::IText& tickText,
                       Options options);
    /// The editor's meter: "OUT", 30 dB, ticks 0, −12, −24, no RMS, no zone, the ceiling line at
    /// what ceiling returns.
    OutputMeterControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IRECT& meterRect,
                       const iplug::igraphics::IColor& accent, const iplug::igraphics::IText& captionText,
                       const iplug::igraphics::IText& valueText, const iplug::igraphics::IText& tickText,
                       std::function<float()> ceiling);

    void Draw(iplug::igraphics::IGraphics& g) override;

    /// peak: the largest absolute output sample since the previous call (1 = full scale); ms: the
    /// mean square over the same time, negative when not measured. Redraws only when something
    /// shown moved: the level, the held value or the RMS by more than 0.01 dB, the ceiling, the zone.
    void setLevels(float peak, float ms, meters::Clock::time_point now = meters::Clock::now());

    /// y of a level in dB on the bar: the top from 0 dB, the bottom from −rangeDb (and for a level
    /// that is not finite).
    float yOf(float db) const;
    /// The smoothed RMS in dB, −60 for silence.
    float rmsDb() const;
    /// The number under the bar: "-inf", "−0.3" (U+2212) or "1.5".
    std::string valueReadout() const;
    /// A tick's label: "0", or "−12" (U+2212).
    static std::string tickLabel(int db);

    iplug::igraphics::IRECT meter;
    iplug::igraphics::IColor accent;
    iplug::igraphics::IText captionText;
    iplug::igraphics::IText valueText;
    iplug::igraphics::IText tickText;
    Options options;
    float lastCeiling = 0.f;
    Zone lastZone;
    float meanSquare = 0.f;
    meters::Clock::time_point lastRmsTick = meters::Clock::now();
    float level = kFloorDb;
    float held = kFloorDb;
    float holdTime = 0.f;
    meters::Clock::time_point lastTick = meters::Clock::now();
    iplug::igraphics::IColor background{18, 250, 250, 250};
    iplug::igraphics::IColor heldLine{255, 250, 250, 250};
    iplug::igraphics::IColor ceilingLine{255, 255, 157, 46};
};

}  // namespace fernhollow::controls::limiter_panel
