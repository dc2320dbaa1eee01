#pragma once
// The limiter's gain-reduction meter ("GR"): a bar that grows down from the top over a fixed 12 dB,
// a held line and the held value as a number under the bar. It draws its public fields; the idle
// tick feeds them through feedReductionMeter. Ignores the mouse. Main thread.

#include "editor/panels/limiter/Meter.h"
#include "framework/graphics/IControl.h"

#include <string>

namespace fernhollow::controls::limiter_panel {

class ReductionMeterControl : public iplug::igraphics::IControl {
public:
    static constexpr float kRangeDb = 12.f;
    static constexpr float kFallDbPerSecond = 30.f;

    struct Options {
        std::string caption;
        float zoneLowDb = 0.f;  // a marked band of reductions, drawn while zoneHighDb > zoneLowDb
        float zoneHighDb = 0.f;
        iplug::igraphics::IColor zoneColour;
    };

    /// bounds: the whole area with the texts under the bar; meterRect: the bar itself.
    ReductionMeterControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IRECT& meterRect,
                          const iplug::igraphics::IText& captionText, const iplug::igraphics::IText& valueText,
                          Options options);

    void Draw(iplug::igraphics::IGraphics& g) override;

    /// y of a reduction in dB on the bar: the top for none (or not a number), the bottom from 12 dB.
    float yOf(float reductionDb) const;
    /// The number under the bar: "0.0" below 0.05 dB, else "−6.0" (U+2212).
    std::string valueReadout() const;

    iplug::igraphics::IRECT meter;
    iplug::igraphics::IText captionText;
    iplug::igraphics::IText valueText;
    Options options;
    float level = 0.f;     // dB shown, 0 none, positive reduction
    float held = 0.f;      // dB
    float holdTime = 0.f;  // s since the held value was last raised or reached
    meters::Clock::time_point lastTick = meters::Clock::now();
    iplug::igraphics::IColor background{18, 250, 250, 250};
    iplug::igraphics::IColor bar{209, 250, 250, 250};
    iplug::igraphics::IColor heldLine{255, 250, 250, 250};
};

/// The idle tick's update from the largest gain reduction since its previous tick (dB; negative or
/// not finite counts as 0): the bar falls 30 dB/s and jumps to a new peak, the held line stays
/// 1.5 s, and the meter is redrawn only when one of them moved by more than 0.01 dB.
void feedReductionMeter(ReductionMeterControl& meter, float reductionDb,
                        meters::Clock::time_point now = meters::Clock::now());

}  // namespace fernhollow::controls::limiter_panel
