// The surface's drawing half: the NanoVG context, frames, primitives, text and SVG rasters.
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsPrivate.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/PopupMenuOverlay.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace iplug::igraphics {

namespace {

constexpr std::size_t kMaxSvgImages = 16;

NVGcolor ToNVG(const IColor& c, const IBlend* blend) {
    const float weight = blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f;
    auto channel = [](int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); };
    NVGcolor color = nvgRGBA(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
    color.a *= weight;
    return color;
}

/// Our angles (degrees, 0 at twelve o'clock, clockwise) to NanoVG's (radians from three o'clock).
float ToNVGAngle(float degrees) { return (degrees - 90.f) * std::numbers::pi_v<float> / 180.f; }

// --- What a drawing covers ------------------------------------------------------------------------
// Every fill, stroke and glyph run of a context passes through these on its way to the GL renderer,
// which gets it unchanged. While a control draws, what it covers grows to hold the vertices it
// sent (antialiasing fringes included), in canvas units: base points. On the thread that draws.

using RenderFill = void (*)(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, const float*,
                            const NVGpath*, int);
using RenderStroke = void (*)(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float, const NVGpath*,
                              int);
using RenderTriangles = void (*)(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int,
                                 float);
/// The renderer's own entry points, the same for every context.
struct Renderer {
    RenderFill fill = nullptr;
    RenderStroke stroke = nullptr;
    RenderTriangles triangles = nullptr;
};
/// Taken from the first context made (MeasureCoverage runs before any drawing can reach here).
const Renderer& TheRenderer(const NVGparams* first = nullptr) {
    static const Renderer renderer =
        first != nullptr ? Renderer{first->renderFill, first->renderStroke, first->renderTriangles} : Renderer{};
    return renderer;
}
thread_local IRECT* gCovered = nullptr;  // what the control now drawing covers, or null

void Cover(const NVGvertex* verts, int count) {
    if (!gCovered || count <= 0) return;
    IRECT& c = *gCovered;
    float l = verts[0].x, t = verts[0].y, r = verts[0].x, b = verts[0].y;
    for (int i = 1; i < count; ++i) {
        l = std::min(l, verts[i].x);
        r = std::max(r, verts[i].x);
        t = std::min(t, verts[i].y);
        b = std::max(b, verts[i].y);
    }
    c = IRECT(std::min(c.L, l), std::min(c.T, t), std::max(c.R, r), std::max(c.B, b));
}

// --- Concave fills in short fans ------------------------------------------------------------------
// The renderer fills a concave path through the stencil, counting the winding of a fan of
// triangles from the path's first point. On a long path (a spectrum) the fan is slivers across the
// whole shape, each touching a strip of blocks that a software renderer pays for block by block.
// Trapezoids between each edge and a horizontal line at the path's top or bottom give the same
// winding at every point; here they are drawn as short fans (a run of edges closed down to the
// line), which cover little more than the shape itself. The renderer's cover quad and antialiased
// fringe stay as they were. The buffers are kept from call to call, one set per drawing thread.

constexpr int kEdgesPerFan = 4;
constexpr int kFanMinVertices = 16;  // below this the renderer's own fan is cheap
thread_local std::vector<NVGpath> gFanPaths;
thread_local std::vector<NVGvertex> gFanVerts;

/// The paths with their fills as short fans to the cheaper of the two lines; false (and the paths
/// left as they are) when the fill is convex or small.
bool ShortFans(const float* bounds, const NVGpath* paths, int npaths) {
    if (npaths < 1 || (npaths == 1 && paths[0].convex)) return false;
    int vertices = 0;
    for (int i = 0; i < npaths; ++i) vertices += paths[i].nfill;
    if (vertices < kFanMinVertices) return false;
    // What each line costs: the area of the trapezoids it makes.
    double toTop = 0.0, toBottom = 0.0;
    for (int i = 0; i < npaths; ++i) {
        const NVGvertex* v = paths[i].fill;
        for (int k = 0, n = paths[i].nfill; k < n; ++k) {
            const NVGvertex& a = v[k];
            const NVGvertex& b = v[(k + 1) % n];
            const double dx = std::fabs(static_cast<double>(b.x) - static_cast<double>(a.x));
            toTop += dx * (static_cast<double>(a.y) + static_cast<double>(b.y) - 2.0 * static_cast<double>(bounds[1]));
            toBottom +=
                dx * (2.0 * static_cast<double>(bounds[3]) - static_cast<double>(a.y) - static_cast<double>(b.y));
        }
    }
    const float line = toTop < toBottom ? bounds[1] : bounds[3];

    gFanPaths.clear();
    gFanVerts.clear();
    std::vector<std::size_t> starts;  // where each fan path's vertices begin
    for (int i = 0; i < npaths; ++i) {
        const NVGpath& p = paths[i];
        const int n = p.nfill;
        bool first = true;
        for (int start = 0; start < n || first; start += kEdgesPerFan) {
            NVGpath fan = p;
            fan.convex = 0;
            // The path's fringe is drawn once, with its first fan.
            if (!first) {
                fan.stroke = nullptr;
                fan.nstroke = 0;
            }
            first = false;
            starts.push_back(gFanVerts.size());
            if (n >= 3) {
                const int end = std::min(start + kEdgesPerFan, n);  // edges start .. end-1
                const NVGvertex& from = p.fill[start];
                const NVGvertex& to = p.fill[end % n];
                gFanVerts.push_back({from.x, line, from.u, from.v});
                for (int k = start; k <= end; ++k) gFanVerts.push_back(p.fill[k % n]);
                gFanVerts.push_back({to.x, line, to.u, to.v});
            } else {
                gFanVerts.insert(gFanVerts.end(), p.fill, p.fill + n);
                start = n;
            }
            fan.nfill = static_cast<int>(gFanVerts.size() - starts.back());
            gFanPaths.push_back(fan);
        }
    }
    for (std::size_t k = 0; k < gFanPaths.size(); ++k)
        gFanPaths[k].fill = gFanPaths[k].nfill > 0 ? &gFanVerts[starts[k]] : nullptr;
    return true;
}

void CoverFill(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
               const float* bounds, const NVGpath* paths, int npaths) {
    for (int i = 0; i < npaths; ++i) {
        Cover(paths[i].fill, paths[i].nfill);
        Cover(paths[i].stroke, paths[i].nstroke);
    }
    // A fill through the stencil also covers its bounds with one quad.
    const NVGvertex quad[2] = {{bounds[0], bounds[1], 0.f, 0.f}, {bounds[2], bounds[3], 0.f, 0.f}};
    Cover(quad, 2);
    if (ShortFans(bounds, paths, npaths))
        TheRenderer().fill(uptr, paint, op, scissor, fringe, bounds, gFanPaths.data(),
                           static_cast<int>(gFanPaths.size()));
    else
        TheRenderer().fill(uptr, paint, op, scissor, fringe, bounds, paths, npaths);
}

void CoverStroke(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                 float strokeWidth, const NVGpath* paths, int npaths) {
    for (int i = 0; i < npaths; ++i) Cover(paths[i].stroke, paths[i].nstroke);
    TheRenderer().stroke(uptr, paint, op, scissor, fringe, strokeWidth, paths, npaths);
}

void CoverTriangles(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                    const NVGvertex* verts, int nverts, float fringe) {
    Cover(verts, nverts);
    TheRenderer().triangles(uptr, paint, op, scissor, verts, nverts, fringe);
}

void MeasureCoverage(NVGcontext* vg) {
    NVGparams* params = nvgInternalParams(vg);
    TheRenderer(params);  // every context has the same renderer: the first one's entry points serve them all
    params->renderFill = CoverFill;
    params->renderStroke = CoverStroke;
    params->renderTriangles = CoverTriangles;
}

bool Overlaps(const IRECT& a, const IRECT& b) { return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B; }
bool Holds(const IRECT& outer, const IRECT& inner) {
    return inner.Empty() || (outer.L <= inner.L && outer.T <= inner.T && inner.R <= outer.R && inner.B <= outer.B);
}
float Area(const IRECT& r) { return r.Empty() ? 0.f : r.W() * r.H(); }
IRECT Bounding(const IRECT& a, const IRECT& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return IRECT(std::min(a.L, b.L), std::min(a.T, b.T), std::max(a.R, b.R), std::max(a.B, b.B));
}

// More regions than this are merged: each is a pass of its own over the controls beneath it.
constexpr std::size_t kMaxRegions = 6;

/// Merges the regions until none overlaps another; two that lie close (their bounding box no
/// larger than both together) become one, and beyond kMaxRegions the pair that grows least.
void MergeRegions(std::vector<IRECT>& regions) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < regions.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < regions.size() && !merged; ++j) {
                const IRECT both = Bounding(regions[i], regions[j]);
                if (Overlaps(regions[i], regions[j]) || Area(both) <= Area(regions[i]) + Area(regions[j])) {
                    regions[i] = both;
                    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
        if (!merged && regions.size() > kMaxRegions) {
            std::size_t bi = 0, bj = 1;
            float best = -1.f;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                for (std::size_t j = i + 1; j < regions.size(); ++j) {
                    const float growth = Area(Bounding(regions[i], regions[j])) - Area(regions[i]) - Area(regions[j]);
                    if (best < 0.f || growth < best) {
                        best = growth;
                        bi = i;
                        bj = j;
                    }
                }
            }
            regions[bi] = Bounding(regions[bi], regions[bj]);
            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(bj));
            merged = true;
        }
    }
}

}  // namespace

IRECT IGraphics::DirtyBox(const IControl& c) { return Bounding(Bounding(c.mRECT, c.mDrawnRECT), c.mReachRECT); }

void IGraphics::CreateDrawingContext() {
    if (mVG || !mPlatform || !mPlatform->MakeCurrent()) return;
    mVG = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!mVG) return;
    MeasureCoverage(mVG);
    mKeptWidth = mKeptHeight = 0;
    for (auto& [id, font] : mFonts) CreateNanoVGFont(id, *font);
    AddFallbacksToFonts();
}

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

void IGraphics::ClearTarget() {
    // An opaque background is the clear colour: the same pixels as filling it, at far less cost on
    // a software renderer.
    const IColor& bg = mBackground.mColor;
    if (mHasBackground && bg.A >= 255)
        glClearColor(static_cast<float>(bg.R) / 255.f, static_cast<float>(bg.G) / 255.f,
                     static_cast<float>(bg.B) / 255.f, 1.f);
    else
        glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (mHasBackground && bg.A < 255) {
        // The background covers the whole target, also where a stretched window reaches past the
        // surface.
        const float scale = GetTotalScale();
        FillRect(
            bg,
            IRECT(0.f, 0.f,
                  std::max(static_cast<float>(mPlatform->FramebufferWidth()) / scale, static_cast<float>(mWidth)),
                  std::max(static_cast<float>(mPlatform->FramebufferHeight()) / scale, static_cast<float>(mHeight))));
    }
}

void IGraphics::DrawControl(IControl& c) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    c.mDrawnRECT = IRECT(inf, inf, -inf, -inf);
    if (!c.mFrameBegun) {
        c.mFrameBegun = true;
        c.OnFrameBegin();
    }
    gCovered = &c.mDrawnRECT;
    nvgSave(mVG);
    c.Draw(*this);
    nvgRestore(mVG);
    gCovered = nullptr;
    if (!(c.mDrawnRECT.L <= c.mDrawnRECT.R)) c.mDrawnRECT = IRECT();  // it drew nothing
    if (c.mReachFor == c.mRECT) {
        c.mReachRECT = Bounding(c.mReachRECT, c.mDrawnRECT);
    } else {
        c.mReachRECT = c.mDrawnRECT;
        c.mReachFor = c.mRECT;
    }
}

IRECT IGraphics::PixelBox(const IRECT& r) const {
    if (r.Empty()) return IRECT();
    const float s = GetTotalScale();
    const float w = static_cast<float>(mPlatform->FramebufferWidth());
    const float h = static_cast<float>(mPlatform->FramebufferHeight());
    // One pixel to spare on every side for the rounding of the renderer's transform.
    const IRECT box(std::max(0.f, std::floor(r.L * s) - 1.f), std::max(0.f, std::floor(r.T * s) - 1.f),
                    std::min(w, std::ceil(r.R * s) + 1.f), std::min(h, std::ceil(r.B * s) + 1.f));
    return box.Empty() ? IRECT() : box;
}

void IGraphics::FinishFrame() {
    glDisable(GL_SCISSOR_TEST);  // the window backend copies the whole kept frame to the window
    mPlatform->EndFrame();
    CleanControls();
    mBackgroundDirty = false;
}

void IGraphics::CleanControls() {
    for (auto& c : mControls) {
        c->mFrameBegun = false;
        c->SetClean();
    }
}

void IGraphics::Draw() {
    if (!mVG || !mPlatform || !mPlatform->MakeCurrent()) return;
    const int fbW = mPlatform->FramebufferWidth();
    const int fbH = mPlatform->FramebufferHeight();
    if (fbW <= 0 || fbH <= 0) return;
    mPlatform->BeginFrame();
    glViewport(0, 0, fbW, fbH);
    glDisable(GL_SCISSOR_TEST);
    const float scale = GetTotalScale();
    nvgBeginFrame(mVG, static_cast<float>(fbW) / scale, static_cast<float>(fbH) / scale, scale);
    ClearTarget();
    for (std::size_t i = 0; i < mControls.size(); ++i)
        if (!mControls[i]->IsHidden()) DrawControl(*mControls[i]);
    DrawOverlays();
    nvgEndFrame(mVG);
    FinishFrame();
    mKeptWidth = fbW;
    mKeptHeight = fbH;
    mKeptScale = scale;
    mLastRegions.assign(1, IRECT(0.f, 0.f, static_cast<float>(fbW), static_cast<float>(fbH)));
}

bool IGraphics::DrawRegions() {
    const int fbW = mPlatform->FramebufferWidth();
    const int fbH = mPlatform->FramebufferHeight();
    if (fbW <= 0 || fbH <= 0) return false;
    // Each dirty control's region holds its rectangle, where it drew last and where it has drawn
    // since it was placed.
    mRegions.clear();
    for (std::size_t i = 0; i < mControls.size(); ++i) {
        const IControl& c = *mControls[i];
        if (!mDirtyPoll[i] || c.IsHidden()) continue;
        const IRECT box = PixelBox(DirtyBox(c));
        // Nothing tells where a control with no rectangle on the target and no drawing there will
        // draw next.
        if (box.Empty()) return false;
        mRegions.push_back(box);
    }
    MergeRegions(mRegions);
    if (mRegions.empty()) {  // only hidden controls changed: nothing shows, and GL is not needed
        CleanControls();
        mLastRegions.clear();
        return true;
    }
    if (!mPlatform->MakeCurrent()) return false;

    mPlatform->BeginFrame();
    glViewport(0, 0, fbW, fbH);
    glEnable(GL_SCISSOR_TEST);
    const float scale = GetTotalScale();
    for (const IRECT& region : mRegions) {
        glScissor(static_cast<GLint>(region.L), fbH - static_cast<GLint>(region.B), static_cast<GLsizei>(region.W()),
                  static_cast<GLsizei>(region.H()));
        nvgBeginFrame(mVG, static_cast<float>(fbW) / scale, static_cast<float>(fbH) / scale, scale);
        ClearTarget();
        // Everything that covers part of the region is drawn again, in order; the scissor keeps the
        // rest of the kept frame as it was.
        for (std::size_t i = 0; i < mControls.size(); ++i) {
            IControl& c = *mControls[i];
            if (c.IsHidden()) continue;
            if (mDirtyPoll[i]) {
                if (!Overlaps(PixelBox(DirtyBox(c)), region)) continue;
                DrawControl(c);
                if (!Holds(region, PixelBox(c.mDrawnRECT))) {
                    // It now reaches beyond the region (a card opened, a control moved): the frame is left
                    // to a whole redraw.
                    nvgCancelFrame(mVG);
                    glDisable(GL_SCISSOR_TEST);
                    return false;
                }
            } else if (Overlaps(PixelBox(c.mDrawnRECT), region)) {
                DrawControl(c);
            }
        }
        DrawOverlays();
        nvgEndFrame(mVG);
    }
    FinishFrame();
    mLastRegions = mRegions;
    return true;
}

void IGraphics::DrawOverlays() {
    if (mPopup) mPopup->Draw(*this);
    if (mTextEntry) mTextEntry->Draw(*this);
    if (mMessageBox) mMessageBox->Draw(*this);
}

std::vector<std::uint8_t> IGraphics::ReadPixels(int& width, int& height) {
    width = height = 0;
    if (!mVG || !mPlatform || !mPlatform->MakeCurrent()) return {};
    width = mPlatform->FramebufferWidth();
    height = mPlatform->FramebufferHeight();
    mPlatform->BeginFrame();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(height - 1 - y)),
                    rowBytes, topDown.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)));
    return topDown;
}

// --- Primitives -------------------------------------------------------------------------------

void IGraphics::ApplyColor(const IColor& color, const IBlend* blend, bool stroke) {
    if (stroke)
        nvgStrokeColor(mVG, ToNVG(color, blend));
    else
        nvgFillColor(mVG, ToNVG(color, blend));
}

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
    if (!mVG || a1Deg == a2Deg) return;
    nvgBeginPath(mVG);
    nvgArc(mVG, cx, cy, r, ToNVGAngle(a1Deg), ToNVGAngle(a2Deg), a2Deg > a1Deg ? NVG_CW : NVG_CCW);
    ApplyColor(color, blend, true);
    nvgStrokeWidth(mVG, thickness);
    nvgStroke(mVG);
    nvgBeginPath(mVG);
}

void IGraphics::FillArc(const IColor& color, float cx, float cy, float r, float a1Deg, float a2Deg,
                        const IBlend* blend) {
    if (!mVG || a1Deg == a2Deg) return;
    nvgBeginPath(mVG);
    nvgMoveTo(mVG, cx, cy);
    nvgArc(mVG, cx, cy, r, ToNVGAngle(a1Deg), ToNVGAngle(a2Deg), a2Deg > a1Deg ? NVG_CW : NVG_CCW);
    nvgClosePath(mVG);
    nvgPathWinding(mVG, NVG_SOLID);
    ApplyColor(color, blend, false);
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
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

void IGraphics::PathRect(const IRECT& r) {
    if (mVG) nvgRect(mVG, r.L, r.T, r.W(), r.H());
}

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

int TextAlignFlags(const IText& text) {
    const int h = text.mAlign == EAlign::Near  ? NVG_ALIGN_LEFT
                  : text.mAlign == EAlign::Far ? NVG_ALIGN_RIGHT
                                               : NVG_ALIGN_CENTER;
    const int v = text.mVAlign == EVAlign::Top      ? NVG_ALIGN_TOP
                  : text.mVAlign == EVAlign::Bottom ? NVG_ALIGN_BOTTOM
                                                    : NVG_ALIGN_MIDDLE;
    return h | v;
}

float AlignedX(const IText& text, const IRECT& r) {
    return text.mAlign == EAlign::Near ? r.L : text.mAlign == EAlign::Far ? r.R : r.MW();
}

float AlignedY(const IText& text, const IRECT& r) {
    return text.mVAlign == EVAlign::Top ? r.T : text.mVAlign == EVAlign::Bottom ? r.B : r.MH();
}

}  // namespace

void IGraphics::DrawText(const IText& text, const char* utf8, const IRECT& bounds, const IBlend* blend) {
    float size = 0.f;
    if (!utf8 || !*utf8 || !SelectFont(text, size)) return;
    nvgTextAlign(mVG, TextAlignFlags(text));
    ApplyColor(text.mFGColor, blend, false);
    nvgText(mVG, AlignedX(text, bounds), AlignedY(text, bounds), utf8, nullptr);
}

float IGraphics::MeasureText(const IText& text, const char* utf8, IRECT& bounds) {
    float size = 0.f;
    if (!utf8 || !SelectFont(text, size)) {
        bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.B);
        return 0.f;
    }
    nvgTextAlign(mVG, TextAlignFlags(text));
    float box[4] = {0.f, 0.f, 0.f, 0.f};
    const float x = AlignedX(text, bounds);
    const float y = AlignedY(text, bounds);
    const float advance = nvgTextBounds(mVG, x, y, utf8, nullptr, box);
    const float left = text.mAlign == EAlign::Near ? x : text.mAlign == EAlign::Far ? x - advance : x - 0.5f * advance;
    bounds = IRECT(left, box[1], left + advance, box[3]);
    return advance;
}

// --- SVG --------------------------------------------------------------------------------------

int IGraphics::SvgImageFor(const std::shared_ptr<const SvgRasters>& doc, std::size_t raster) {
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
    if (image == 0) return 0;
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
    const float alpha = blend ? std::clamp(blend->mWeight, 0.f, 1.f) : 1.f;
    nvgBeginPath(mVG);
    nvgRect(mVG, x, y, w, h);
    nvgFillPaint(mVG, nvgImagePattern(mVG, x, y, patternW, patternH, 0.f, image, alpha));
    nvgFill(mVG);
    nvgBeginPath(mVG);  // leave no path behind for the Path* calls
}

}  // namespace iplug::igraphics
