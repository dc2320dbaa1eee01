#pragma once
// "CUT" and the Smoother's largest reduction: rises at once, holds 1.5 s after the last rise, then
// approaches the current value. Runs on the frame clock, and is dirty only while the value it shows
// differs from the cut (rising, held or falling); ignores the mouse. Main thread.

#include "framework/graphics/IControl.h"

#include <chrono>
#include <functional>
#include <string>

namespace smoother_panel {

class CutReadoutControl : public iplug::igraphics::IControl {
public:
    using Clock = std::chrono::steady_clock;

    /// cut: the largest cut in dB (may be empty: reads as 0).
    CutReadoutControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& captionText,
                      const iplug::igraphics::IText& valueText, std::function<float()> cut);

    void Draw(iplug::igraphics::IGraphics& g) override;
    /// The control's own flag, or the shown value is not the cut's.
    bool IsDirty() override;
    /// One step of the meter on the frame clock, once in every frame that draws it.
    void OnFrameBegin() override;

    /// One frame of the meter after dt seconds (at most 0.25 s counts). Once the approach has come so
    /// close that the text is the cut's, the value is the cut's, so that the readout settles.
    void advance(float dtSeconds);
    /// The value text: "−6.0 dB", or "0.0 dB" for 0.05 dB and less.
    std::string valueString() const;

    iplug::igraphics::IText captionText;
    iplug::igraphics::IText valueText;
    std::function<float()> cut;
    float shown = 0.f;           // dB
    float heldFor = 0.f;         // seconds since the last rise
    Clock::time_point lastDraw;  // the last frame's time

    /// The frame clock; tests give their own.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    /// The cut hook's value; 0 when empty or not a number.
    float currentCut() const;
};

}  // namespace smoother_panel
