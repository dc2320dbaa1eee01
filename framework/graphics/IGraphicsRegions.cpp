// The surface's frames: the whole redraw, and the partial redraw of the regions the dirty controls
// cover, with the bookkeeping of where each control draws.
#include "framework/graphics/GLHeaders.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/PopupMenuOverlay.h"
#include "framework/graphics/RendererHooks.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace iplug::igraphics {

namespace {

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

}  // namespace iplug::igraphics
