#pragma once
// Cutting a one-line text to a width with an ellipsis. Main thread (it measures on the surface).

#include "framework/graphics/IGraphics.h"

#include <string>

namespace fernhollow::controls {

/// s whole when it fits maxWidth in style, else cut at a whole UTF-8 character and followed by "…"
/// (U+2026); "…" alone when nothing more fits.
std::string fittedText(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style, const std::string& s,
                       float maxWidth);

}  // namespace fernhollow::controls
