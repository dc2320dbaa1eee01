// What passes from a NanoVG context to its GL renderer: the coverage of each drawing, and concave
// fills in short fans.
#include "framework/graphics/RendererHooks.h"

#include "framework/graphics/GLHeaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace iplug::igraphics {

namespace {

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

}  // namespace

thread_local IRECT* gCovered = nullptr;

void MeasureCoverage(NVGcontext* vg) {
    NVGparams* params = nvgInternalParams(vg);
    TheRenderer(params);  // every context has the same renderer: the first one's entry points serve them all
    params->renderFill = CoverFill;
    params->renderStroke = CoverStroke;
    params->renderTriangles = CoverTriangles;
}

}  // namespace iplug::igraphics
