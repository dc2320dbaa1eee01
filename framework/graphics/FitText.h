#pragma once
// Cutting a one-line text to a width with an ellipsis, for menus, name boxes and titles. Main thread
// (it measures on the surface).

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>

namespace iplug::igraphics {

class IGraphics;

/// The longest start of `text`, ended at a whole UTF-8 character, that can show in `width` at the
/// style's size: no glyph that shows is narrower than a tenth of the size, so anything beyond is
/// never drawn. The whole text when it is short enough.
std::string_view TextStartThatCanShow(std::string_view text, const IText& style, float width);

/// The text whole when it fits `width` in `style`, else its longest start at a whole UTF-8 character
/// that fits followed by "…" (U+2026); "…" alone when none does. Only the start that can show is
/// measured, so a very long text costs no more than one that fills the width.
std::string FitTextToWidth(IGraphics& g, const IText& style, std::string_view text, float width);

}  // namespace iplug::igraphics
