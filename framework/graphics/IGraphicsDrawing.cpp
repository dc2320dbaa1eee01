// The surface's drawing half: the NanoVG context, primitives, text and SVG rasters.
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsPrivate.h"
#include "framework/graphics/RendererHooks.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace iplug::igraphics {

namespace {

// At most this many SVG rasters live as NanoVG images at once; SvgImageFor deletes the least
// recently used one to make room for a new one.
constexpr std::size_t kMaxSvgImages = 16;

// A null blend means full weight; a weight outside 0..1 is clamped. Each channel is clamped to
// 0..255 before conversion, and the weight scales only alpha: A = 255 with weight 0.5 gives NanoVG
// alpha 0.5, and weight 1.5 counts as 1.
NVGcolor ToNVG(const IColor& c, const IBlend* blend) {
    const float weight = blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f;
    auto channel = [](int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); };
    NVGcolor color = nvgRGBA(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
    color.a *= weight;
    return color;
}

/// Our angles (degrees, 0 at twelve o'clock, clockwise) to NanoVG's (radians from three o'clock).
float ToNVGAngle(float degrees) { return (degrees - 90.f) * std::numbers::pi_v<float> / 180.f; }

}  // namespace

// Does nothing when a context already exists, there is no backend, or the backend's context cannot
// be made current. Fonts loaded while there was no context get their NanoVG fonts here, and then
// receive the fallbacks.
void IGraphics::CreateDrawingContext() {
    if (mVG || !mPlatform || !mPlatform->MakeCurrent()) return;
    mVG = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!mVG) return;
    MeasureCoverage(mVG);
    // The new context holds none of the old pixels, so the kept-frame size is reset to "none".
    mKeptWidth = mKeptHeight = 0;
    for (auto& [id, font] : mFonts) CreateNanoVGFont(id, *font);
    AddFallbacksToFonts();
}

// The backend's context is made current before any GL object is deleted. SVG images are deleted
// while the context still exists. Each font's handle goes back to -1 and its fallback count to 0,
// so SelectFont skips it until CreateDrawingContext makes it again and re-adds the fallbacks.
void IGraphics::DestroyDrawingContext() {
    if (!mVG) return;
    if (mPlatform) mPlatform->MakeCurrent();
    for (auto& img : mSvgImages) nvgDeleteImage(mVG, img->image);
    mSvgImages.clear();
    nvgDeleteGL3(mVG);
    mVG = nullptr;
    for (auto& [id, font] : mFonts) {
        font->handle = -1;
        font->fallbacksAdded = 0;
    }
}

// Width and height are zeroed first, so every failure returns an empty vector with a 0 x 0 size.
std::vector<std::uint8_t> IGraphics::ReadPixels(int& width, int& height) {
    width = height = 0;
    if (!mVG || !mPlatform || !mPlatform->MakeCurrent()) return {};
    width = mPlatform->FramebufferWidth();
    height = mPlatform->FramebufferHeight();
    mPlatform->BeginFrame();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    // Packing alignment 1 keeps rows exactly rowBytes apart in the buffer, matching the copy
    // below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    // GL returns the bottom row first, so rows are copied in reverse. With height 3, output row 0
    // comes from GL row 2 and output row 2 from GL row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(height - 1 - y)),
                    rowBytes, topDown.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)));
    return topDown;
}

// --- Primitives -------------------------------------------------------------------------------

void IGraphics::ApplyColor(const IColor& color, const IBlend* blend, bool stroke) {
    // Sets only the colour state; the next nvgStroke or nvgFill uses it.
    if (stroke)
        nvgStrokeColor(mVG, ToNVG(color, blend));
    else
        nvgFillColor(mVG, ToNVG(color, blend));
}

// Like every primitive here, this is a no-op without a context. It builds its own path, paints it,
// then starts an empty path. A path begun with the Path* calls does not survive a primitive drawn
// in between.
void IGraphics::FillRect(const IColor& color, const IRECT& r, const IBlend* blend) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRect(mVG, r.L, r.T, r.W(), r.H());
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

void IGraphics::DrawRect(const IColor& color, const IRECT& r, const IBlend* blend, float thickness) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRect(mVG, r.L, r.T, r.W(), r.H());
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& r, float radius, const IBlend* blend) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRoundedRect(mVG, r.L, r.T, r.W(), r.H(), radius);
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& r, float radius, const IBlend* blend, float thickness) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgRoundedRect(mVG, r.L, r.T, r.W(), r.H(), radius);
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, x1, y1);
    nvgLineTo(mVG, x2, y2);
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgCircle(mVG, cx, cy, r);
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend, float thickness) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgCircle(mVG, cx, cy, r);
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

void IGraphics::FillEllipse(const IColor& color, const IRECT& r, const IBlend* blend) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    // NanoVG takes a centre and radii. Bounds L = 10, R = 30, T = 0, B = 10 give centre (20, 5)
    // and radii 10 and 5.
    nvgEllipse(mVG, r.MW(), r.MH(), 0.5f * r.W(), 0.5f * r.H());
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend) {
    if (!mVG) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, x1, y1);
    nvgLineTo(mVG, x2, y2);
    nvgLineTo(mVG, x3, y3);
    nvgClosePath(mVG);
    // Either winding fills: NanoVG would otherwise treat a clockwise triangle as a hole.
    nvgPathWinding(mVG, NVG_SOLID);
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

void IGraphics::DrawArc(const IColor& color, float cx, float cy, float r, float a1Deg, float a2Deg, const IBlend* blend,
                        float thickness) {
    // Equal angles draw nothing. Increasing angles sweep clockwise, decreasing ones
    // counter-clockwise. For example, 0 to 90 goes from twelve to three o'clock, which NanoVG
    // receives as -pi/2 to 0 with NVG_CW.
    if (!mVG || a1Deg == a2Deg) return;
    nvgBeginPath(mVG);
    nvgArc(mVG, cx, cy, r, ToNVGAngle(a1Deg), ToNVGAngle(a2Deg), a2Deg > a1Deg ? NVG_CW : NVG_CCW);
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

// --- Paths ------------------------------------------------------------------------------------

void IGraphics::PathClear() {
    if (mVG) nvgBeginPath(mVG);
}

void IGraphics::PathMoveTo(float x, float y) {
    if (mVG) nvgMoveTo(mVG, x, y);
}

void IGraphics::PathLineTo(float x, float y) {
    if (mVG) nvgLineTo(mVG, x, y);
}

void IGraphics::PathClose() {
    if (mVG) nvgClosePath(mVG);
}

// Only the pattern's colour is used. With mPreserve the path stays, so a PathStroke can follow on
// the same outline.
void IGraphics::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend) {
    if (!mVG) return;
    ApplyColor(pattern.mColor, blend, false);
    nvgFill(mVG);
    if (!options.mPreserve) nvgBeginPath(mVG);
}

void IGraphics::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                           const IBlend* blend) {
    if (!mVG) return;
    ApplyColor(pattern.mColor, blend, true);
    nvgStrokeWidth(mVG, thickness);
    // Join options other than Round and Bevel become miter; cap options other than Round and
    // Square become butt.
    nvgLineJoin(mVG, options.mJoinOption == ELineJoin::Round   ? NVG_ROUND
                     : options.mJoinOption == ELineJoin::Bevel ? NVG_BEVEL
                                                               : NVG_MITER);
    nvgLineCap(mVG, options.mCapOption == ELineCap::Round    ? NVG_ROUND
                    : options.mCapOption == ELineCap::Square ? NVG_SQUARE
                                                             : NVG_BUTT);
    nvgMiterLimit(mVG, options.mMiterLimit);
    nvgStroke(mVG);
    if (!options.mPreserve) nvgBeginPath(mVG);
}

// --- Text -------------------------------------------------------------------------------------

bool IGraphics::SelectFont(const IText& text, float& nvgSize) {
    // When the style's font is missing or has no NanoVG font (handle -1), the first font loaded is
    // used. It returns false only when that is unusable too. The NanoVG size is the style size
    // times the font's factor, so size 12 with factor 1.25 gives 15.
    if (!mVG) return false;
    auto it = mFonts.find(text.mFont);
    if (it == mFonts.end() || it->second->handle < 0) it = mFonts.find(mDefaultFont);
    if (it == mFonts.end() || it->second->handle < 0) return false;
    nvgFontFaceId(mVG, it->second->handle);
    nvgSize = text.mSize * it->second->sizeFactor;
    nvgFontSize(mVG, nvgSize);
    return true;
}

namespace {

// Horizontal and vertical flags are OR-ed. Any horizontal value but Near or Far centres, and any
// vertical value but Top or Bottom centres on the middle.
int TextAlignFlags(const IText& text) {
    const int h = text.mAlign == EAlign::Near  ? NVG_ALIGN_LEFT
                  : text.mAlign == EAlign::Far ? NVG_ALIGN_RIGHT
                                               : NVG_ALIGN_CENTER;
    const int v = text.mVAlign == EVAlign::Top      ? NVG_ALIGN_TOP
                  : text.mVAlign == EVAlign::Bottom ? NVG_ALIGN_BOTTOM
                                                    : NVG_ALIGN_MIDDLE;
    return h | v;
}

// The anchor is the point of bounds that the alignment flags refer to. NanoVG then places the text
// around it, so the anchor and the flags must always agree.
float AlignedX(const IText& text, const IRECT& r) {
    return text.mAlign == EAlign::Near ? r.L : text.mAlign == EAlign::Far ? r.R : r.MW();
}

float AlignedY(const IText& text, const IRECT& r) {
    return text.mVAlign == EVAlign::Top ? r.T : text.mVAlign == EVAlign::Bottom ? r.B : r.MH();
}

}  // namespace

void IGraphics::DrawText(const IText& text, const char* utf8, const IRECT& bounds, const IBlend* blend) {
    float size = 0.f;
    // A null or empty string, or no usable font, draws nothing.
    if (!utf8 || !*utf8 || !SelectFont(text, size)) return;
    nvgTextAlign(mVG, TextAlignFlags(text));
    ApplyColor(text.mFGColor, blend, false);
    nvgText(mVG, AlignedX(text, bounds), AlignedY(text, bounds), utf8, nullptr);
}

float IGraphics::MeasureText(const IText& text, const char* utf8, IRECT& bounds) {
    float size = 0.f;
    // On failure, bounds keeps its top and bottom but shrinks to zero width at its left edge. An
    // empty string still goes to NanoVG, which measures it.
    if (!utf8 || !SelectFont(text, size)) {
        bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.B);
        return 0.f;
    }
    nvgTextAlign(mVG, TextAlignFlags(text));
    float box[4] = {0.f, 0.f, 0.f, 0.f};
    const float x = AlignedX(text, bounds);
    const float y = AlignedY(text, bounds);
    // The advance gives the width. The box from nvgTextBounds supplies only the top and bottom.
    const float advance = nvgTextBounds(mVG, x, y, utf8, nullptr, box);
    // The left edge follows the alignment. With centred text at x = 50 and advance 20, the result
    // spans 40 to 60.
    const float left = text.mAlign == EAlign::Near ? x : text.mAlign == EAlign::Far ? x - advance : x - 0.5f * advance;
    bounds = IRECT(left, box[1], left + advance, box[3]);
    return advance;
}

// --- SVG --------------------------------------------------------------------------------------

int IGraphics::SvgImageFor(const std::shared_ptr<const SvgRasters>& doc, std::size_t raster) {
    // The counter is a function-local static shared by every surface. Only its order matters,
    // since lastUse values are compared only with each other. A cache hit refreshes the entry's
    // lastUse.
    static unsigned long long useCounter = 0;
    for (auto& img : mSvgImages) {
        if (img->doc == doc && img->raster == raster) {
            img->lastUse = ++useCounter;
            return img->image;
        }
    }
    const SvgRasters::Raster& r = doc->Rasters()[raster];
    // Linear filtering (NanoVG's default) of premultiplied pixels.
    const int image = nvgCreateImageRGBA(mVG, r.width, r.height, NVG_IMAGE_PREMULTIPLIED, r.rgba.data());
    // When image creation fails, nothing is cached, and DrawSVG takes 0 as "draw nothing".
    if (image == 0) return 0;
    // Eviction happens only after the new image exists. A failed creation therefore never costs a
    // cached image.
    if (mSvgImages.size() >= kMaxSvgImages) {
        auto oldest = std::min_element(mSvgImages.begin(), mSvgImages.end(),
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        nvgDeleteImage(mVG, (*oldest)->image);
        mSvgImages.erase(oldest);
    }
    auto entry = std::make_unique<SvgImage>();
    entry->doc = doc;  // kept alive by the cache, so that its address cannot be taken by another
    entry->raster = raster;
    entry->image = image;
    entry->lastUse = ++useCounter;
    mSvgImages.push_back(std::move(entry));
    return image;
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend) {
    if (!mVG || !svg.IsValid() || bounds.Empty()) return;
    // The scale fits the whole document into bounds. For example, 100 x 50 bounds and a 20 x 20
    // document give fit 2.5, a 50 x 50 picture, x = MW - 25 and y = MH - 25.
    const float fit = std::min(bounds.W() / svg.W(), bounds.H() / svg.H());
    const float w = svg.W() * fit;
    const float h = svg.H() * fit;
    const float x = bounds.MW() - 0.5f * w;
    const float y = bounds.MH() - 0.5f * h;
    // Device pixels per document pixel, and the raster made for that or the next zoom up.
    const std::size_t index = svg.GetDocument()->Pick(fit * GetTotalScale());
    const SvgRasters::Raster& raster = svg.GetDocument()->Rasters()[index];
    const int image = SvgImageFor(svg.GetDocument(), index);
    if (image == 0) return;
    // The raster covers its own size at its zoom (its edge rounded up to whole pixels), so the
    // document lines up with the rectangle whatever the rounding.
    const float patternW = static_cast<float>(raster.width) / raster.zoom * fit;
    const float patternH = static_cast<float>(raster.height) / raster.zoom * fit;
    // The blend weight, clamped to 0..1, reaches the picture as the image pattern's alpha, not as
    // a colour.
    const float alpha = blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f;
    nvgBeginPath(mVG);
    nvgRect(mVG, x, y, w, h);
    // The pattern starts at the picture's corner, so raster pixel (0, 0) lands on (x, y). The
    // rectangle clips the raster's rounded-up edge.
    nvgFillPaint(mVG, nvgImagePattern(mVG, x, y, patternW, patternH, 0.f, image, alpha));
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

}  // namespace iplug::igraphics
