/*
 * Defines ISVG's out-of-line members, which take the document's size from the shared SvgRasters.
 */
#include "framework/graphics/IGraphicsStructs.h"

#include "framework/graphics/SvgRasters.h"

namespace iplug::igraphics {

ISVG::ISVG(std::shared_ptr<const SvgRasters> doc) : mDoc(std::move(doc)) {}

// With no document, as after a failed load, both sizes are 0.
float ISVG::W() const { return mDoc ? mDoc->Width() : 0.f; }
float ISVG::H() const { return mDoc ? mDoc->Height() : 0.f; }

}  // namespace iplug::igraphics
