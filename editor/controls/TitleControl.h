#pragma once
// The header's title (the track's name from the host, or the product's): one line cut with "…" at
// a whole character to the room it has, which ends at its rectangle's right edge and, while the
// update pill shows, kPillGap left of the pill. Main thread.

#include "editor/controls/UpdatePillControl.h"
#include "framework/graphics/ITextControl.h"

namespace fernhollow::controls {

class TitleControl : public iplug::igraphics::ITextControl {
public:
    /// Space between the title's room and the update pill.
    static constexpr float kPillGap = 10.f;

    TitleControl(const iplug::igraphics::IRECT& bounds, const char* str, const iplug::igraphics::IText& text);

    void Draw(iplug::igraphics::IGraphics& g) override;

    /// Where the text may be drawn: the rectangle, ended short of the pill while there is one.
    iplug::igraphics::IRECT room() const;

    /// The update pill on the same surface, or null; set by the layout once the pill exists.
    const UpdatePillControl* pill = nullptr;
};

}  // namespace fernhollow::controls
