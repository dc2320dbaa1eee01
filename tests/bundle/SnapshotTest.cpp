// The snapshot tool's path: the built bundle, its editor view opened offscreen and sized through the
// host's resize calls.

#include "tests/support/EditorTestData.h"
#include "framework/graphics/SvgRasters.h"
#include "tools/snapshot/Snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ovtest {
namespace {

namespace fs = std::filesystem;
using ombrevallis::snapshot::Image;
using ombrevallis::snapshot::Options;

// Each test gets a fresh data directory from makeEditorTestData and the built bundle's path, and
// TearDown deletes the whole directory, so files written by one test never reach another.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        data = makeEditorTestData("ombrevallis-snapshot-test");
        // OMBREVALLIS_BINARY_DIR is a string macro joined to the literal at compile time, so the
        // tests render the bundle from the build tree.
        options.bundle = OMBREVALLIS_BINARY_DIR "/Ombrevallis.vst3";
    }
    void TearDown() override { fs::remove_all(data); }

    fs::path data;
    Options options;
};

// The expected sizes show the asked scale held within bounds: 0.5 is drawn at 660 x 471, which is
// 880 x 628 times 0.75, and 3 is drawn at 1760 x 1256, which is twice the 1x size.
TEST_F(Snapshot, DrawsTheEditorAtTheAskedScaleWithinTheLimits) {
    const struct {
        float scale;
        int width, height;
    } cases[] = {{1.f, 880, 628}, {1.5f, 1320, 942}, {0.5f, 660, 471}, {3.f, 1760, 1256}};
    for (const auto& c : cases) {
        Image image;
        std::string error;
        options.scale = c.scale;
        ASSERT_TRUE(ombrevallis::snapshot::renderEditor(options, image, error)) << error;
        EXPECT_EQ(image.width, c.width) << c.scale;
        EXPECT_EQ(image.height, c.height) << c.scale;
        // Pixels are RGBA, four bytes each, row after row, so at 1x the buffer holds 880 × 628 × 4
        // = 2,210,560 bytes.
        ASSERT_EQ(image.rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4u);
        EXPECT_EQ(image.rgba[0], 17);  // the preset bar in the top left corner
        EXPECT_EQ(image.rgba[3], 255);
        // The editor's background between the bar and the stage area.
        const std::size_t below = (std::size_t(50 * c.height / 628) * std::size_t(c.width) + 4u) * 4u;
        // The row is 50 points scaled with integer division, so at 1.5x it is 50 × 942 / 628 = 75,
        // and the index is (75 × 1320 + 4) × 4, the red byte of the pixel at x = 4.
        EXPECT_EQ(image.rgba[below], 10) << c.scale;
    }
}

TEST_F(Snapshot, FooterShowsTheBundlesLogoRasterPixelForPixel) {
    // At scales with a raster of their own the logo (22 points high at 28, 590) is that raster, as
    // the bundle holds it, over the background (10, 10, 10).
    const auto logo = iplug::igraphics::SvgRasters::Load(options.bundle + "/Contents/Resources/ombrevallis-lockup.svg");
    ASSERT_NE(logo, nullptr);
    for (const float scale : {1.f, 2.f}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale << "x");
        // Pick returns an index into Rasters, and the zoom check makes sure only an exact raster
        // for this scale is compared, not a scaled one.
        const auto& raster = logo->Rasters()[logo->Pick(scale)];
        ASSERT_EQ(raster.zoom, scale);
        Image image;
        std::string error;
        options.scale = scale;
        ASSERT_TRUE(ombrevallis::snapshot::renderEditor(options, image, error)) << error;
        // The origin truncates to whole pixels: it is (28, 590) at 1x and (56, 1180) at 2x.
        const int left = int(28 * scale);
        const int top = int(590 * scale);
        int differing = 0;
        int inked = 0;
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x) {
                const std::uint8_t* want =
                    &raster.rgba[(std::size_t(y) * std::size_t(raster.width) + std::size_t(x)) * 4u];
                const std::uint8_t* got =
                    &image.rgba[(std::size_t(top + y) * std::size_t(image.width) + std::size_t(left + x)) * 4u];
                // Counting pixels with alpha above 128 keeps an empty or fully transparent raster
                // from passing the comparison trivially.
                inked += want[3] > 128;
                // The expected channel is the raster's colour over the background 10, weighted by
                // the missing alpha. A transparent pixel gives 0 + 255 × 10 / 255 = 10, and each
                // channel may be off by 2.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - (want[c] + (255 - want[3]) * 10 / 255)) > 2) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_GT(inked, 100);
        // At most one pixel in a thousand, plus one, may differ; for example, a raster of 10,000
        // pixels allows up to 10.
        EXPECT_LT(differing, raster.width * raster.height / 1000 + 1);
    }
}

TEST_F(Snapshot, WritesAPng) {
    Image image;
    std::string error;
    ASSERT_TRUE(ombrevallis::snapshot::renderEditor(options, image, error)) << error;
    const fs::path png = data / "editor.png";
    ASSERT_TRUE(ombrevallis::snapshot::writePng(image, png.string()));
    std::ifstream in(png, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    // The first byte of the PNG signature is skipped; bytes 1 to 3 must read "PNG".
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // A path inside a directory that does not exist must make writePng return false.
    EXPECT_FALSE(ombrevallis::snapshot::writePng(image, (data / "missing" / "editor.png").string()));
}

TEST_F(Snapshot, AccentSettingsAndSignalReachTheEditorBeforeItIsDrawn) {
    // Each drawing starts from a copy of the fixture's options. EXPECT is used instead of ASSERT
    // because gtest's ASSERT cannot be used in a lambda that returns a value.
    const auto draw = [this](int accent, std::vector<std::pair<unsigned int, double>> settings, double seconds) {
        Options o = options;
        o.accent = accent;
        o.settings = std::move(settings);
        o.signalSeconds = seconds;
        Image image;
        std::string error;
        EXPECT_TRUE(ombrevallis::snapshot::renderEditor(o, image, error)) << error;
        return image;
    };
    // The part of a rectangle (points at 1x) whose pixels differ between two pictures.
    const auto changed = [](const Image& a, const Image& b, int l, int t, int r, int bottom) {
        int n = 0;
        for (int y = t; y < bottom; ++y)
            for (int x = l; x < r; ++x) {
                const std::size_t i = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 4u;
                // A pixel counts as changed when its summed red, green and blue differences exceed
                // 24, and alpha is ignored. The index uses a.width for both pictures, which the
                // size assertions below make valid.
                n += std::abs(int(a.rgba[i]) - int(b.rgba[i])) + std::abs(int(a.rgba[i + 1]) - int(b.rgba[i + 1])) +
                         std::abs(int(a.rgba[i + 2]) - int(b.rgba[i + 2])) >
                     24;
            }
        // The result is a fraction of the rectangle. The chip row 28..322 by 536..560 is 294 × 24
        // = 7056 pixels, so more than 0.05 needs at least 353 changed pixels.
        return double(n) / double((r - l) * (bottom - t));
    };
    const Image plain = draw(-1, {}, 0.0);
    const Image purple = draw(4, {}, 0.0);
    // Settings are pairs of parameter id and value applied before drawing; id 0 is set to 1.0.
    const Image bypassed = draw(-1, {{0u, 1.0}}, 0.0);  // the plug-in's own Bypass
    const Image playing = draw(-1, {}, 1.0);
    ASSERT_EQ(purple.rgba.size(), plain.rgba.size());
    ASSERT_EQ(bypassed.rgba.size(), plain.rgba.size());
    ASSERT_EQ(playing.rgba.size(), plain.rgba.size());
    // Purple: the node chips take the accent; the footer does not change.
    EXPECT_GT(changed(plain, purple, 28, 536, 322, 560), 0.05);
    // The footer must match exactly, with not a single pixel over the threshold.
    EXPECT_EQ(changed(plain, purple, 28, 590, 300, 612), 0.0);
    // Bypass: the shade over the whole stage area, down to the knobs.
    EXPECT_GT(changed(plain, bypassed, 28, 394, 88, 454), 0.05);
    // A signal: the spectrum shows it, and the output meter moves.
    EXPECT_GT(changed(plain, playing, 28, 144, 852, 360), 0.02);
    // The meter rectangle is 14 × 105 pixels, and more than a tenth of them must change.
    EXPECT_GT(changed(plain, playing, 836, 426, 850, 531), 0.1);
}

TEST_F(Snapshot, ReviewWritesItsFivePictures) {
    std::string error;
    ASSERT_TRUE(ombrevallis::snapshot::writeReviewPictures(options.bundle, data.string(), error)) << error;
    for (const char* name : {"editor-1x", "editor-2x", "editor-accent", "editor-smoother-off", "editor-bypass"}) {
        std::ifstream in(data / (std::string(name) + ".png"), std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << name;
    }
    // Writing into a directory that does not exist must fail, and the error must name
    // editor-1x.png.
    EXPECT_FALSE(ombrevallis::snapshot::writeReviewPictures(options.bundle, (data / "missing").string(), error));
    EXPECT_NE(error.find("editor-1x.png"), std::string::npos) << error;
}

TEST_F(Snapshot, ReportsABundleThatIsNotThere) {
    options.bundle = (data / "Nothing.vst3").string();
    Image image;
    std::string error;
    // A bundle path that does not exist must make renderEditor return false with a non-empty
    // error.
    EXPECT_FALSE(ombrevallis::snapshot::renderEditor(options, image, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ovtest
