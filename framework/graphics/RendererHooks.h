#pragma once
// What passes from a NanoVG context to its GL renderer (RendererHooks.cpp): what each drawing
// covers, for the partial redraw, and concave fills in short fans. Internal to the layer.

#include "framework/graphics/IGraphicsStructs.h"

struct NVGcontext;

namespace iplug::igraphics {

/// Routes the context's fills, strokes and triangles through the hooks; once for each context made.
void MeasureCoverage(NVGcontext* vg);

/// What the control now drawing covers, or null: while it is set, everything sent to the renderer
/// grows it. On the thread that draws.
extern thread_local IRECT* gCovered;

}  // namespace iplug::igraphics
