#pragma once
// Compares a frame (RGBA, top row first) with a stored PNG, 1/255 per channel; with the environment
// variable named by FRAMEWORK_TEST_REGENERATE_ENV set to 1 it rewrites the PNG instead.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace ovtest {

inline void ExpectGoldenImage(const std::string& path, int w, int h, const std::vector<unsigned char>& frame) {
    if (const char* regen = std::getenv(FRAMEWORK_TEST_REGENERATE_ENV); regen && std::string(regen) == "1") {
        ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, frame.data(), w * 4), 0) << path;
        return;
    }
    int gw = 0, gh = 0, gn = 0;
    unsigned char* golden = stbi_load(path.c_str(), &gw, &gh, &gn, 4);
    ASSERT_NE(golden, nullptr) << "missing " << path << " (run with " FRAMEWORK_TEST_REGENERATE_ENV "=1)";
    const bool sameSize = gw == w && gh == h;
    int worst = 0;
    if (sameSize)
        for (std::size_t i = 0; i < frame.size(); ++i) worst = std::max(worst, std::abs(frame[i] - golden[i]));
    stbi_image_free(golden);
    ASSERT_TRUE(sameSize) << path << ": " << gw << "x" << gh << " stored, " << w << "x" << h << " drawn";
    EXPECT_LE(worst, 1) << path;
}

}  // namespace ovtest
