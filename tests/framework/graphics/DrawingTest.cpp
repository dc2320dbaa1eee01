/*
 * Tests that render controls, raw NanoVG paths, text and SVG logos onto an offscreen Surface, read
 * the frame back and check pixels against values worked out by hand or by the helpers here. Each
 * test builds its own Surface, attaches a background and controls, calls render() and then samples
 * pixel() in device pixels, which are points times the surface scale. Near compares colours,
 * Winding and EdgeDistance give the exact nonzero-rule answer for the path tests, InkRows finds
 * the rows text covers, and LoadReference turns a raster file into the colours it should show over
 * black. The SVG tests load a logo from its per-zoom PNG rasters alone, copying them into a
 * temporary RasterFolder and spoiling them one by one. The last test checks that resource lookup
 * refuses paths outside the resource folders.
 */
#include "GraphicsFixture.h"
#include "framework/graphics/NanoVGGL3.h"
#include "framework/graphics/SvgRasters.h"

#include <nanovg.h>

#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace ovtest {
namespace {

using Px = std::array<int, 4>;

/// Channels within 1/255 of the expected opaque colour.
::testing::AssertionResult Near(const Px& p, int r, int g, int b, int tolerance = 1) {
    // Only red, green and blue are compared; alpha is printed on failure but never checked.
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    // The failure message shows all four channels, so a failing test's log carries the whole
    // pixel.
    return ::testing::AssertionFailure() << "pixel (" << p[0] << "," << p[1] << "," << p[2] << "," << p[3]
                                         << ") expected (" << r << "," << g << "," << b << ")";
}

TEST(Drawing, BackgroundAndControlsInAttachmentOrderAtEveryScale) {
    // The 0.75 scale gives a fractional pixel size, so rounding of the frame size and
    // point-to-pixel mapping is exercised as well.
    for (float scale : {1.f, 0.75f, 2.f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << "x");
        Surface s(200, 100, scale);
        s.g().AttachPanelBackground(IColor(255, 10, 10, 10));
        s.g().AttachControl(new ProbeControl(IRECT(20, 20, 80, 80), kNoParameter, IColor(255, 200, 0, 0)));
        s.g().AttachControl(new ProbeControl(IRECT(50, 20, 120, 80), kNoParameter, IColor(255, 0, 0, 200)));
        s.render();
        // The frame size is points times scale rounded to nearest: at 0.75, 200 points give 150.5,
        // which truncates to 150.
        ASSERT_EQ(s.pixelWidth(), static_cast<int>(200 * scale + 0.5f));
        ASSERT_EQ(s.pixelHeight(), static_cast<int>(100 * scale + 0.5f));
        // Points map to pixels by truncation: at 0.75, the point (60, 30) becomes pixel (45, 22),
        // inside the overlap of the two probes from x 50 to 80.
        auto at = [&](float x, float y) { return s.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
        EXPECT_TRUE(Near(at(5, 5), 10, 10, 10));
        // The point (30, 30) lies only in the first probe, since the second starts at x 50.
        EXPECT_TRUE(Near(at(30, 30), 200, 0, 0));
        EXPECT_TRUE(Near(at(60, 30), 0, 0, 200));  // the later control lies on top
        // The point (150, 90) lies outside both probes, which end at x 120 and y 80, so only the
        // background shows.
        EXPECT_TRUE(Near(at(150, 90), 10, 10, 10));
    }
}

// The programs of the kinds are NanoVG's shader text rewritten at run time: a NanoVG whose text
// the rewrite no longer fits would draw the same pixels through its own program, slowly.
TEST(Drawing, EveryKindOfPaintHasAProgramOfItsOwn) {
    Surface s;
    s.render();
    // The context exists only once render() has run on the surface.
    ASSERT_NE(s.g().GetNVGContext(), nullptr);
    EXPECT_EQ(nvgglMissingKindPrograms(s.g().GetNVGContext()), 0u) << "bit k: kind k has no program of its own";
    // With no context every kind is reported missing: 31 has the five low bits set, one per kind.
    EXPECT_EQ(nvgglMissingKindPrograms(nullptr), 31u);
}

// The renderer draws each kind of paint with a program of its own; NanoVG's own gradients and
// scissor, which the surface does not use, must still come out right.
TEST(Drawing, GradientsAndNanoVGScissorsStillDraw) {
    class Direct : public IControl {
    public:
        Direct() : IControl(IRECT(0, 0, 200, 100)) {}
        void Draw(IGraphics& g) override {
            NVGcontext* vg = g.GetNVGContext();
            nvgBeginPath(vg);
            nvgRect(vg, 0, 0, 100, 50);
            // The gradient runs from black at x 0 to green 250 at x 100, so the green channel at x
            // is 2.5 times x: 125 at 50 and 237.5 at 95.
            nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 100, 0, nvgRGBA(0, 0, 0, 255), nvgRGBA(0, 250, 0, 255)));
            nvgFill(vg);
            // Save and restore bracket the scissor so it is dropped after this fill and clips
            // nothing drawn later.
            nvgSave(vg);
            // Only the square from (120, 10) to (160, 50) of the red rectangle is painted, so
            // (140, 30) is red while (110, 30) and (140, 70) stay black.
            nvgScissor(vg, 120, 10, 40, 40);
            nvgBeginPath(vg);
            nvgRect(vg, 100, 0, 100, 100);
            nvgFillColor(vg, nvgRGBA(200, 0, 0, 255));
            nvgFill(vg);
            nvgRestore(vg);
        }
    };
    Surface s;
    s.g().AttachPanelBackground(COLOR_BLACK);
    s.g().AttachControl(new Direct);
    s.render();
    EXPECT_TRUE(Near(s.pixel(50, 25), 0, 125, 0, 3));  // half way along the gradient
    EXPECT_TRUE(Near(s.pixel(95, 25), 0, 237, 0, 3));
    EXPECT_TRUE(Near(s.pixel(140, 30), 200, 0, 0));  // inside the scissor
    EXPECT_TRUE(Near(s.pixel(110, 30), 0, 0, 0));    // outside it
    EXPECT_TRUE(Near(s.pixel(140, 70), 0, 0, 0));
}

// A green band across the top 10 points: if rows came back bottom first, the green would be found
// at row 97 instead of row 2.
TEST(Drawing, ReadBackIsTopRowFirst) {
    Surface s;
    s.g().AttachPanelBackground(COLOR_BLACK);
    s.g().AttachControl(new ProbeControl(IRECT(0, 0, 200, 10), kNoParameter, IColor(255, 0, 255, 0)));
    s.render();
    EXPECT_TRUE(Near(s.pixel(100, 2), 0, 255, 0));
    EXPECT_TRUE(Near(s.pixel(100, 97), 0, 0, 0));
}

TEST(Drawing, HiddenControlsAreNotDrawnAndBlendScalesAlpha) {
    Surface s;
    s.g().AttachPanelBackground(COLOR_BLACK);
    auto* hidden = s.g().AttachControl(new ProbeControl(IRECT(0, 0, 50, 50), kNoParameter, COLOR_WHITE));
    // The hidden white probe covers (25, 25); that pixel must stay black.
    hidden->Hide(true);
    class Blended : public IControl {
    public:
        Blended() : IControl(IRECT(100, 0, 150, 50)) {}
        void Draw(IGraphics& g) override {
            // A blend weight of 0.5 puts white over black at about 255 times 0.5, or 127.5, hence
            // 128 with a tolerance of 2.
            IBlend half(EBlend::Default, 0.5f);
            g.FillRect(COLOR_WHITE, mRECT, &half);
        }
    };
    s.g().AttachControl(new Blended);
    s.render();
    EXPECT_TRUE(Near(s.pixel(25, 25), 0, 0, 0));
    EXPECT_TRUE(Near(s.pixel(125, 25), 128, 128, 128, 2));
}

TEST(Drawing, ArcAnglesStartAtTwelveAndRunClockwise) {
    Surface s(100, 100);
    s.g().AttachPanelBackground(COLOR_BLACK);
    class Arc : public IControl {
    public:
        Arc() : IControl(IRECT(0, 0, 100, 100)) {}
        // With zero at twelve o'clock and angles running clockwise, 0 to 90 degrees is the quarter
        // from the top to the right; the points 28 off on each axis lie 39.6 from the centre,
        // inside the 6-wide stroke around radius 40.
        void Draw(IGraphics& g) override { g.DrawArc(COLOR_WHITE, 50, 50, 40, 0.f, 90.f, nullptr, 6.f); }
    };
    s.g().AttachControl(new Arc);
    s.render();
    EXPECT_GT(s.pixel(50 + 28, 50 - 28)[0], 200);  // 45 degrees: upper right
    EXPECT_LT(s.pixel(50 - 28, 50 - 28)[0], 30);   // -45 degrees: not drawn
    EXPECT_LT(s.pixel(50 + 28, 50 + 28)[0], 30);   // 135 degrees: not drawn
}

TEST(Drawing, FilledShapesCoverTheirArea) {
    Surface s(100, 100);
    s.g().AttachPanelBackground(COLOR_BLACK);
    class Shapes : public IControl {
    public:
        Shapes() : IControl(IRECT(0, 0, 100, 100)) {}
        void Draw(IGraphics& g) override {
            g.FillTriangle(COLOR_WHITE, 90, 60, 90, 90, 60, 90);  // clockwise, as the corner handle draws it
            g.FillCircle(IColor(255, 255, 0, 0), 25, 25, 10);
            g.PathMoveTo(50, 5);
            g.PathLineTo(60, 5);
            g.PathLineTo(60, 15);
            g.PathClose();
            g.PathMoveTo(70, 5);  // a second sub-path of the same fill
            g.PathLineTo(80, 5);
            g.PathLineTo(80, 15);
            g.PathClose();
            g.PathFill(IPattern(IColor(255, 0, 0, 255)));
        }
    };
    s.g().AttachControl(new Shapes);
    s.render();
    // The triangle's long edge runs from (90, 60) to (60, 90), on the line x + y = 150: (85, 85)
    // sums to 170 and lies inside, (65, 65) sums to 130 and lies outside.
    EXPECT_TRUE(Near(s.pixel(85, 85), 255, 255, 255));
    EXPECT_TRUE(Near(s.pixel(65, 65), 0, 0, 0));
    EXPECT_TRUE(Near(s.pixel(25, 25), 255, 0, 0));
    // Each sub-path is a right triangle below its diagonal; (58, 7) and (78, 7) lie inside the
    // first and second respectively.
    EXPECT_TRUE(Near(s.pixel(58, 7), 0, 0, 255));
    EXPECT_TRUE(Near(s.pixel(78, 7), 0, 0, 255));
    // (65, 7) lies in the gap between the two sub-paths, so the fill must not join them.
    EXPECT_TRUE(Near(s.pixel(65, 7), 0, 0, 0));
}

/// Nonzero winding of a closed polygon around (x, y).
int Winding(const std::vector<std::array<float, 2>>& poly, float x, float y) {
    // Signed crossing count: an edge crossing the horizontal line through y upwards with the point
    // on its left adds one, one crossing downwards with the point on its right takes one away.
    int w = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        // The last vertex joins the first, so the polygon is closed without repeating its start.
        const auto& b = poly[(i + 1) % poly.size()];
        const float side = (b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1]);
        // The half-open test (a at or below y, b above it) counts a vertex lying exactly on the
        // line once, not twice. For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5),
        // the right edge rises with side 50 and adds one; the left edge falls with side 50, which
        // is not negative, so the winding is 1.
        if (a[1] <= y && b[1] > y && side > 0.f) ++w;
        if (a[1] > y && b[1] <= y && side < 0.f) --w;
    }
    return w;
}

/// Distance from (x, y) to the polygon's nearest edge.
float EdgeDistance(const std::vector<std::array<float, 2>>& poly, float x, float y) {
    // Starts far above any real distance so the first edge always replaces it.
    float best = 1e9f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float len2 = dx * dx + dy * dy;
        // The point is projected onto the segment and t is clamped to [0, 1] so the nearest point
        // stays on the segment; a zero-length edge uses its start. For the edge (0,0)-(10,0) and
        // the point (15, 3), t is 1.5, clamped to 1, and the distance is hypot(5, 3), about 5.83.
        const float t = len2 > 0.f ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / len2, 0.f, 1.f) : 0.f;
        best = std::min(best, std::hypot(x - a[0] - t * dx, y - a[1] - t * dy));
    }
    return best;
}

// Long concave paths (a spectrum over its floor, a cut hanging from its line, a self-crossing star
// whose middle winds twice) fill exactly the points the nonzero rule puts inside, at two scales.
TEST(Drawing, LongConcaveFillsFollowTheNonzeroRule) {
    std::vector<std::vector<std::array<float, 2>>> shapes(3);
    // The spectrum: 61 points from x 10 to x 100 along a sine between y 25 and 85, closed along
    // the floor at y 90.
    shapes[0].push_back({10.f, 90.f});
    for (int i = 0; i <= 60; ++i)
        shapes[0].push_back(
            {10.f + 1.5f * static_cast<float>(i), 55.f + 30.f * std::sin(0.45f * static_cast<float>(i))});
    shapes[0].push_back({100.f, 90.f});
    shapes[1].push_back({110.f, 10.f});
    for (int i = 0; i <= 40; ++i)
        shapes[1].push_back({110.f + 2.f * static_cast<float>(i), 12.f + (i % 9 < 4 ? 35.f : 3.f)});
    shapes[1].push_back({190.f, 10.f});
    for (int k = 0; k < 5; ++k) {
        // Stepping k * 2 % 5 visits the vertices 0, 2, 4, 1, 3, so each edge skips one vertex and
        // the star's middle winds twice.
        const float a = 2.f * std::numbers::pi_v<float> * static_cast<float>(k * 2 % 5) / 5.f;
        shapes[2].push_back({150.f + 28.f * std::sin(a), 130.f - 28.f * std::cos(a)});
    }
    for (int i = 0; i < 12; ++i)
        shapes[2].push_back(shapes[2][static_cast<std::size_t>(i % 5)]);  // the star again, round and round
    class Paths : public IControl {
    public:
        explicit Paths(const std::vector<std::vector<std::array<float, 2>>>& p)
            : IControl(IRECT(0, 0, 200, 170)), polys(p) {}
        void Draw(IGraphics& g) override {
            for (const auto& poly : polys) {
                g.PathMoveTo(poly[0][0], poly[0][1]);
                for (std::size_t i = 1; i < poly.size(); ++i) g.PathLineTo(poly[i][0], poly[i][1]);
                g.PathClose();
                g.PathFill(IPattern(COLOR_WHITE));
            }
        }
        // Holds a reference, not a copy; shapes stays in scope for the whole test, across both
        // surfaces that draw it.
        const std::vector<std::vector<std::array<float, 2>>>& polys;
    };
    for (float scale : {1.f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << "x");
        Surface s(200, 170, scale);
        s.g().AttachPanelBackground(COLOR_BLACK);
        s.g().AttachControl(new Paths(shapes));
        s.render();
        int checked = 0;
        for (int py = 0; py < s.pixelHeight(); ++py) {
            for (int px = 0; px < s.pixelWidth(); ++px) {
                // The centre of pixel px lies at px + 0.5 in pixels, divided by the scale to get
                // points: at 1.5, pixel 3 samples 2.33 points.
                const float x = (static_cast<float>(px) + 0.5f) / scale, y = (static_cast<float>(py) + 0.5f) / scale;
                bool inside = false;
                bool nearEdge = false;
                for (const auto& poly : shapes) {
                    inside = inside || Winding(poly, x, y) != 0;
                    // Pixels within 1.5 device pixels of any edge are skipped, since antialiasing
                    // leaves partial values there.
                    nearEdge = nearEdge || EdgeDistance(poly, x, y) < 1.5f / scale;
                }
                if (nearEdge) continue;
                ++checked;
                const int v = s.pixel(px, py)[0];
                // Away from edges the red channel must be exactly full or empty; ASSERT stops at
                // the first wrong pixel instead of flooding the log.
                ASSERT_EQ(v, inside ? 255 : 0) << "at (" << px << ", " << py << ")";
            }
        }
        // Ensures the edge skip has not excluded most of the frame: more than half of all pixels
        // must have been checked.
        EXPECT_GT(checked, s.pixelWidth() * s.pixelHeight() / 2);
    }
}

/// Rows of the frame in which any pixel is brighter than the background.
std::pair<int, int> InkRows(const Surface& s) {
    // Both stay -1 when no pixel's red exceeds 127, which callers detect with top >= 0.
    int top = -1, bottom = -1;
    for (int y = 0; y < s.pixelHeight(); ++y)
        for (int x = 0; x < s.pixelWidth(); ++x)
            if (s.pixel(x, y)[0] > 127) {
                // The top is set by the first bright row only; the bottom moves down with each
                // bright row, ending at the last.
                if (top < 0) top = y;
                bottom = y;
            }
    return {top, bottom};
}

TEST(Text, SizeIsTheEm) {
    // Roboto's capital H is 1456 units of a 2048-unit em: at size 100 it stands 71.1 points tall.
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << "x");
        Surface s(300, 150, scale);
        s.g().AttachPanelBackground(COLOR_BLACK);
        s.g().AttachControl(new ITextControl(IRECT(0, 0, 300, 150), "H", IText(100.f, COLOR_WHITE, "Roboto-Regular")));
        s.render();
        const auto [top, bottom] = InkRows(s);
        ASSERT_GE(top, 0);
        // Ink height in pixels, divided by the scale, is back in points: 1456 / 2048 times 100 is
        // 71.09.
        EXPECT_NEAR((bottom - top + 1) / scale, 71.1f, 1.5f);
    }
}

TEST(Text, MeasureIsInPointsAndScalesWithSize) {
    Surface s(200, 100, 2.f);
    IRECT box(0, 0, 200, 20);
    const float w12 = s.g().MeasureText(IText(12.f, COLOR_WHITE, "Roboto-Regular"), "SOUNDSTAGES", box);
    // MeasureText also writes the measured extent into the box, whose width must equal the
    // returned value.
    EXPECT_NEAR(box.R - box.L, w12, 1e-3f);
    IRECT box24(0, 0, 200, 20);
    const float w24 = s.g().MeasureText(IText(24.f, COLOR_WHITE, "Roboto-Regular"), "SOUNDSTAGES", box24);
    EXPECT_NEAR(w24 / w12, 2.f, 0.1f);  // glyph advances are rounded to whole pixels
    // Roughly 0.62 em per capital in Roboto: about 82 points for 11 capitals at 12 points.
    EXPECT_GT(w12, 70.f);
    EXPECT_LT(w12, 95.f);
    IRECT right(0, 0, 200, 20);
    // With far alignment the measured rectangle is placed against the right of the box, so its
    // right edge stays at 200.
    s.g().MeasureText(IText(12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Far), "AB", right);
    EXPECT_NEAR(right.R, 200.f, 1e-3f);
}

TEST(Text, FontsAskedForBeforeTheContextExistsAreUsedOnceItDoes) {
    RecordingDelegate delegate;
    IGraphics g(delegate, 100, 40);
    g.AddResourceFolder(RobotoDir() + "/RobotoTTF");
    EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachControl(new ITextControl(IRECT(0, 0, 100, 40), "HH", IText(30.f, COLOR_WHITE)));
    g.Draw();  // no platform yet: nothing happens
    // Attaching the offscreen platform creates the context; the font asked for earlier must then
    // be loaded and used.
    ASSERT_TRUE(g.AttachPlatform(std::make_unique<OffscreenPlatform>()));
    g.Draw();
    int w = 0, h = 0;
    // ReadPixels reports the frame size through w and h.
    const std::vector<std::uint8_t> px = g.ReadPixels(w, h);
    ASSERT_EQ(w, 100);
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](std::uint8_t v) { return v > 200; }));
}

TEST(Text, UnknownFontFallsBackToALoadedOne) {
    Surface s(100, 40);
    s.g().AttachPanelBackground(COLOR_BLACK);
    s.g().AttachControl(new ITextControl(IRECT(0, 0, 100, 40), "HH", IText(30.f, COLOR_WHITE, "NoSuchFont")));
    s.render();
    // Any ink means the text was drawn with some loaded font in place of the unknown one.
    EXPECT_GE(InkRows(s).first, 0);
}

/// A raster file as the surface should show it over black: premultiplied RGB.
struct Reference {
    int width = 0;
    int height = 0;
    // Three values per pixel, rows top first, as stb_image returns them.
    std::vector<int> rgb;
};
Reference LoadReference(const std::string& path) {
    Reference r;
    int channels = 0;
    // Asking for four channels makes the data RGBA whatever the file holds.
    unsigned char* px = stbi_load(path.c_str(), &r.width, &r.height, &channels, 4);
    // On failure rgb stays empty; callers check that the width is above zero.
    if (px == nullptr) return r;
    for (int i = 0; i < r.width * r.height; ++i)
        for (int c = 0; c < 3; ++c) r.rgb.push_back((px[4 * i + c] * px[4 * i + 3] + 127) / 255);
    stbi_image_free(px);
    return r;
}

std::string LogoRaster(float zoom) { return ResourcesDir() + "/" + SvgRasters::RasterName("badge.svg", zoom); }

TEST(Svg, LoadsWithItsOwnSizeFromTheRastersAlone) {
    // The zoom goes before the extension as @<zoom>x and any folder is kept; a whole zoom prints
    // without decimals.
    EXPECT_EQ(SvgRasters::RasterName("badge.svg", 0.75f), "badge@0.75x.png");
    EXPECT_EQ(SvgRasters::RasterName("sub/logo.svg", 2.f), "sub/logo@2x.png");
    Surface s(200, 40);
    // The SVG itself is not in the test's folders: its rasters are.
    EXPECT_EQ(s.g().LocateResource("badge.svg"), "");
    const ISVG logo = s.g().LoadSVG("badge.svg", "px", 72.f);
    ASSERT_TRUE(logo.IsValid());
    EXPECT_EQ(logo.W(), 150.f);
    EXPECT_EQ(logo.H(), 22.f);
    // One raster is loaded for each zoom in Zooms().
    EXPECT_EQ(logo.GetDocument()->Rasters().size(), SvgRasters::Zooms().size());
}

TEST(Svg, EachScaleWithARasterDrawsThatRasterPixelForPixel) {
    for (float scale : {1.f, 1.5f, 2.f, 4.f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << "x");
        Surface s(200, 40, scale);
        const ISVG logo = s.g().LoadSVG("badge.svg");
        ASSERT_TRUE(logo.IsValid());
        s.g().AttachPanelBackground(COLOR_BLACK);
        // Keeps the logo's aspect ratio at 22 points tall, so the rectangle is W points wide from
        // x 10.
        s.g().AttachControl(new ISVGControl(IRECT(10, 10, 10 + 22 * logo.W() / logo.H(), 32), logo));
        s.render();
        const Reference ref = LoadReference(LogoRaster(scale));
        ASSERT_GT(ref.width, 0);
        const int left = static_cast<int>(10 * scale);
        int differing = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                // The rectangle's top and left are both 10 points, so the same pixel offset serves
                // both axes.
                const Px p = s.pixel(left + x, left + y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(p[static_cast<std::size_t>(c)] -
                                 ref.rgb[static_cast<std::size_t>((y * ref.width + x) * 3 + c)]) > 2) {
                        ++differing;
                        break;
                    }
            }
        // Fewer than one pixel in a thousand, plus one, may differ by more than 2 in any channel:
        // a 300 by 44 raster allows up to 13.
        EXPECT_LT(differing, ref.width * ref.height / 1000 + 1);
    }
}

TEST(Svg, ScalesBetweenRastersShrinkTheNextLargerOneIntoTheRectangle) {
    // The raster for each zoom: the one made for it, else the next larger, else the largest.
    Surface probe(10, 10);
    const ISVG logo = probe.g().LoadSVG("badge.svg");
    ASSERT_TRUE(logo.IsValid());
    const SvgRasters& doc = *logo.GetDocument();
    const struct {
        float zoom, picked;
    } picks[] = {{0.5f, 0.75f}, {0.75f, 0.75f}, {1.0000001f, 1.f}, {1.01f, 1.25f},
                 {1.1f, 1.25f}, {2.f, 2.f},     {3.5f, 4.f},       {6.f, 4.f}};
    // Pick returns an index into Rasters(); a zoom a hair above 1 still takes the 1x raster, and a
    // zoom above the largest, 6, takes 4x.
    for (const auto& p : picks) EXPECT_EQ(doc.Rasters()[doc.Pick(p.zoom)].zoom, p.picked) << p.zoom;

    // Drawn between rasters, the logo fills its rectangle with about the ink of the 1x raster scaled
    // by area: neither stretched past it nor drawn at the raster's own size.
    const Reference one = LoadReference(LogoRaster(1.f));
    double oneInk = 0.0;
    // The 1x raster's ink is the sum of all its premultiplied channels.
    for (int v : one.rgb) oneInk += v;
    for (float scale : {0.8f, 1.1f, 1.7f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << "x");
        Surface s(200, 40, scale);
        s.g().AttachPanelBackground(COLOR_BLACK);
        s.g().AttachControl(new ISVGControl(IRECT(10, 10, 160, 32), s.g().LoadSVG("badge.svg")));
        s.render();
        double ink = 0.0;
        for (int y = 0; y < s.pixelHeight(); ++y)
            for (int x = 0; x < s.pixelWidth(); ++x) {
                const Px p = s.pixel(x, y);
                if (p[0] + p[1] + p[2] == 0) continue;
                ink += p[0] + p[1] + p[2];
                // Every pixel that is not black must lie within the logo's rectangle grown by one
                // pixel.
                EXPECT_TRUE(x >= int(10 * scale) - 1 && x <= int(160 * scale) + 1 && y >= int(10 * scale) - 1 &&
                            y <= int(32 * scale) + 1)
                    << x << "," << y;
            }
        // Ink grows with area, as the square of the scale: at 1.7 it should be 2.89 times the 1x
        // ink, within 6 per cent.
        EXPECT_NEAR(ink / (oneInk * double(scale) * double(scale)), 1.0, 0.06);
    }
}

/// A folder of the test's own holding the logo's rasters, to be spoilt one by one.
struct RasterFolder {
    explicit RasterFolder(const std::string& name) : path(::testing::TempDir() + "/" + name) {
        // Leftovers of an earlier run are removed so each folder starts with only the copied
        // rasters.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        // Each zoom's raster is copied under logo.svg's raster names, so loading svg() finds them
        // here.
        for (float zoom : SvgRasters::Zooms()) std::filesystem::copy_file(LogoRaster(zoom), file(zoom));
    }
    ~RasterFolder() { std::filesystem::remove_all(path); }
    std::string file(float zoom) const { return path + "/" + SvgRasters::RasterName("logo.svg", zoom); }
    // No file is written at this path; the SVG is loaded from its rasters alone.
    std::string svg() const { return path + "/logo.svg"; }
    void write(float zoom, const std::string& bytes) const {
        // Whatever stands at the name is removed first, so a new regular file is written there.
        std::filesystem::remove(file(zoom));
        std::ofstream(file(zoom), std::ios::binary) << bytes;
    }
    std::string path;
};

std::string Slurp(const std::string& path) {
    // The string is sized from the file's size and the whole file read into it.
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

TEST(Svg, MissingOrBrokenFirstRasterGivesAnEmptySvg) {
    Surface s;
    EXPECT_FALSE(s.g().LoadSVG("no-such-logo.svg").IsValid());
    EXPECT_FALSE(s.g().LoadSVG("").IsValid());
    const std::string png = Slurp(LogoRaster(1.f));
    std::string huge = png;  // the header claims 100000 x 100000 pixels
    // Each replace swaps four bytes for four, so the file keeps its length and only the two header
    // fields change.
    for (int i : {16, 20}) huge.replace(static_cast<std::size_t>(i), 4, std::string("\x00\x01\x86\xa0", 4));
    const struct {
        const char* what;
        std::function<void(const RasterFolder&, const std::string&)> spoil;
    } cases[] = {
        {"missing", [](const RasterFolder&, const std::string& f) { std::filesystem::remove(f); }},
        {"empty", [](const RasterFolder& d, const std::string&) { d.write(1.f, ""); }},
        {"not a PNG", [](const RasterFolder& d,
                         const std::string&) { d.write(1.f, "<svg xmlns='http://www.w3.org/2000/svg'><rect"); }},
        {"truncated",
         [&png](const RasterFolder& d, const std::string&) { d.write(1.f, png.substr(0, png.size() / 3)); }},
        {"huge picture", [&huge](const RasterFolder& d, const std::string&) { d.write(1.f, huge); }},
        {"huge file", [](const RasterFolder&, const std::string& f) { std::filesystem::resize_file(f, 64u << 20); }},
        {"FIFO",
         [](const RasterFolder&, const std::string& f) {
             // mkfifo fails if the name already exists, so the raster is removed first.
             std::filesystem::remove(f);
             ::mkfifo(f.c_str(), 0600);
         }},
        {"link to /dev/zero",
         [](const RasterFolder&, const std::string& f) {
             std::filesystem::remove(f);
             // create_symlink also fails on an existing name.
             std::filesystem::create_symlink("/dev/zero", f);
         }},
        {"folder",
         [](const RasterFolder&, const std::string& f) {
             std::filesystem::remove(f);
             // The raster's name becomes a folder, which must not be read as a file.
             std::filesystem::create_directory(f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case; its destructor removes the spoilt copy at the end of the
        // iteration.
        const RasterFolder folder("svg-spoilt");
        // The untouched folder must load, so the later failure comes from the spoilt 1x raster
        // alone.
        ASSERT_TRUE(s.g().LoadSVG(folder.svg().c_str()).IsValid());
        c.spoil(folder, folder.file(1.f));
        EXPECT_FALSE(s.g().LoadSVG(folder.svg().c_str()).IsValid());
    }
    // A font that is a FIFO is refused rather than waited on.
    const RasterFolder folder("font-fifo");
    // mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo((folder.path + "/font.ttf").c_str(), 0600), 0);
    EXPECT_FALSE(s.g().LoadFont("Fifo", (folder.path + "/font.ttf").c_str()));
    // An empty SVG draws nothing and does not fail.
    s.g().AttachControl(new ISVGControl(IRECT(0, 0, 50, 50), ISVG()));
    s.render();
}

TEST(Svg, BrokenOrForeignRastersBesideAGoodOneAreLeftOut) {
    const RasterFolder folder("svg-partly-spoilt");
    // The 2x raster is garbage, the 3x one is replaced by the 1x file of another size, and the 4x
    // one is removed.
    folder.write(2.f, "not a PNG");
    std::filesystem::remove(folder.file(3.f));
    std::filesystem::copy_file(folder.file(1.f), folder.file(3.f));  // of another size
    std::filesystem::remove(folder.file(4.f));
    Surface s(200, 40, 2.f);
    const ISVG logo = s.g().LoadSVG(folder.svg().c_str());
    ASSERT_TRUE(logo.IsValid());
    std::vector<float> zooms;
    for (const auto& r : logo.GetDocument()->Rasters()) zooms.push_back(r.zoom);
    // The 2x, 3x and 4x rasters are left out; the rest keep their order.
    EXPECT_EQ(zooms, (std::vector<float>{0.75f, 1.f, 1.25f, 1.5f, 2.5f}));
    // At scale 2 the next larger one stands in.
    s.g().AttachPanelBackground(COLOR_BLACK);
    s.g().AttachControl(new ISVGControl(IRECT(10, 10, 160, 32), logo));
    s.render();
    int lit = 0;
    for (int y = 0; y < s.pixelHeight(); ++y)
        for (int x = 0; x < s.pixelWidth(); ++x) lit += s.pixel(x, y)[0] > 60;
    // At scale 2 the 2.5x raster is drawn, and more than 300 pixels must show red above 60.
    EXPECT_GT(lit, 300);
}

TEST(Resources, PathsOutsideTheFoldersAreRefused) {
    Surface s(10, 10, 1.f, false);
    EXPECT_NE(s.g().LocateResource("Roboto-Regular.ttf"), "");
    // A relative path climbing out of the folders with .. is refused.
    EXPECT_EQ(s.g().LocateResource("../unhinted/Roboto-Regular.ttf"), "");
    EXPECT_EQ(s.g().LocateResource(""), "");
    // An unknown font file fails to load.
    EXPECT_FALSE(s.g().LoadFont("X", "missing.ttf"));
}

}  // namespace
}  // namespace ovtest
