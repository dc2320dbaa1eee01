#include "framework/graphics/IGraphicsStructs.h"

#include "framework/graphics/SvgRasters.h"

#include <algorithm>

namespace iplug::igraphics {

IRECT IRECT::Union(const IRECT& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
}

IRECT IRECT::Intersect(const IRECT& o) const {
    const IRECT r{std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
    return r.Empty() ? IRECT() : r;
}

ISVG::ISVG(std::shared_ptr<const SvgRasters> doc) : mDoc(std::move(doc)) {}

float ISVG::W() const { return mDoc ? mDoc->Width() : 0.f; }
float ISVG::H() const { return mDoc ? mDoc->Height() : 0.f; }

}  // namespace iplug::igraphics
