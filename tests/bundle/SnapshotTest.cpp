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

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        data = makeEditorTestData("ombrevallis-snapshot-test");
        options.bundle = OMBREVALLIS_BINARY_DIR "/Ombrevallis.vst3";
    }
    void TearDown() override { fs::remove_all(data); }

    fs::path data;
    Options options;
};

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
        ASSERT_EQ(image.rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4u);
        EXPECT_EQ(image.rgba[0], 17);  // the preset bar in the top left corner
        EXPECT_EQ(image.rgba[3], 255);
        // The editor's background between the bar and the stage area.
        const std::size_t below = (std::size_t(50 * c.height / 628) * std::size_t(c.width) + 4u) * 4u;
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
        const auto& raster = logo->Rasters()[logo->Pick(scale)];
        ASSERT_EQ(raster.zoom, scale);
        Image image;
        std::string error;
        options.scale = scale;
        ASSERT_TRUE(ombrevallis::snapshot::renderEditor(options, image, error)) << error;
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
                inked += want[3] > 128;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - (want[c] + (255 - want[3]) * 10 / 255)) > 2) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_GT(inked, 100);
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
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_FALSE(ombrevallis::snapshot::writePng(image, (data / "missing" / "editor.png").string()));
}

TEST_F(Snapshot, ReportsABundleThatIsNotThere) {
    options.bundle = (data / "Nothing.vst3").string();
    Image image;
    std::string error;
    EXPECT_FALSE(ombrevallis::snapshot::renderEditor(options, image, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ovtest
