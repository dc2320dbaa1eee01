#pragma once
// The one-line status under the Width Mode switch: a grey word and a white word side by side,
// centred as a pair ("chose" "MONO", "listening", ...). The texts come from a hook that reads
// what the Width stage decided. Ignores the mouse. Main thread.

#include "framework/graphics/IControl.h"

#include <functional>
#include <string>
#include <utility>

namespace width_panel {

class DecidedReadoutControl : public iplug::igraphics::IControl {
public:
    using Texts = std::function<std::pair<std::string, std::string>()>;

    DecidedReadoutControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& firstText,
                          const iplug::igraphics::IText& secondText, Texts texts);

    void Draw(iplug::igraphics::IGraphics& g) override;
    /// Asks the hook every frame and is dirty when its texts differ from the ones drawn last, so
    /// the status follows the stage within a frame without redrawing an unchanged editor.
    bool IsDirty() override;
    /// Takes the texts this frame draws.
    void OnFrameBegin() override;

    iplug::igraphics::IText firstText;
    iplug::igraphics::IText secondText;
    Texts texts;

private:
    std::pair<std::string, std::string> current() const;

    std::pair<std::string, std::string> shown;  // the texts of the last drawing
};

}  // namespace width_panel
