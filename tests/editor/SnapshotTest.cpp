// The snapshot tool's path: the built bundle, its editor view opened offscreen and sized through the
// host's resize calls.

#include "EditorTestData.h"
#include "tools/snapshot/Snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ovtest {
namespace {

namespace fs = std::filesystem;
using ombrevallis::snapshot::Image;
using ombrevallis::snapshot::Options;

// Each test gets a fresh folder from makeEditorTestData, which TearDown removes. The options point
// at the bundle in the build folder, and a test may change them before rendering.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    data = makeEditorTestData("ombrevallis-snapshot-test");
    // The bundle path is formed by joining adjacent string literals, so OMBREVALLIS_BINARY_DIR has
    // to expand to a string literal.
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
    // The buffer holds four bytes per pixel with no padding. At scale 1 that is 880 * 628 * 4 =
    // 2,210,560 bytes.
    ASSERT_EQ(image.rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4u);
    EXPECT_EQ(image.rgba[0], 10);  // the editor's background in the top left corner
    // Byte 3 is the first pixel's alpha, which must be fully opaque.
    EXPECT_EQ(image.rgba[3], 255);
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
  // Bytes 1 to 3 of the PNG signature spell "PNG"; byte 0 is not plain text, so it is skipped.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  // writePng does not create missing folders, so a path under a folder that does not exist fails.
  EXPECT_FALSE(ombrevallis::snapshot::writePng(image, (data / "missing" / "editor.png").string()));
}

TEST_F(Snapshot, ReportsABundleThatIsNotThere) {
  options.bundle = (data / "Nothing.vst3").string();
  Image image;
  std::string error;
  EXPECT_FALSE(ombrevallis::snapshot::renderEditor(options, image, error));
  // A failed render must explain itself in error rather than leaving it empty.
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ovtest
