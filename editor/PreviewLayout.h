#pragma once
// A preview of the editor that shows what is built so far: the background, the stage backdrop, the
// pills, ring knobs and typed captions at their places in the editor, bound to their parameters.

class Ombrevallis;

namespace iplug::igraphics {
class IGraphics;
}

namespace ombrevallis::editor {

void layoutPreview(Ombrevallis& plug, iplug::igraphics::IGraphics* graphics);

} // namespace ombrevallis::editor
