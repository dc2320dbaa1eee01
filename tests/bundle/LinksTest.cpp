// What the built bundle brings into a host's process: the shared libraries its module needs, and
// the editor's logo beside it as the rasters the drawing layer reads.

#include "framework/graphics/SvgRasters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ovtest {
namespace {

namespace fs = std::filesystem;
using iplug::igraphics::SvgRasters;

const fs::path kBundle = fs::path(OMBREVALLIS_BINARY_DIR) / "Ombrevallis.vst3";

/// The DT_NEEDED entries of a shared object, as readelf lists them.
std::vector<std::string> neededLibraries(const fs::path& module) {
    std::vector<std::string> needed;
    const std::string command = "readelf -d '" + module.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return needed;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        const auto open = text.find("Shared library: [");
        if (text.find("(NEEDED)") == std::string::npos || open == std::string::npos) continue;
        const auto start = open + 17;
        needed.push_back(text.substr(start, text.find(']', start) - start));
    }
    pclose(pipe);
    return needed;
}

/// "libcurl.so.4" -> "libcurl.so".
std::string withoutVersion(const std::string& soname) {
    const auto so = soname.find(".so");
    return so == std::string::npos ? soname : soname.substr(0, so + 3);
}

TEST(Bundle, ModuleNeedsOnlyWhatItDrawsAndPlaysWith) {
    const fs::path module = kBundle / "Contents" / "x86_64-linux" / "Ombrevallis.so";
    ASSERT_TRUE(fs::exists(module));
    const std::vector<std::string> needed = neededLibraries(module);
    ASSERT_FALSE(needed.empty()) << "readelf gave nothing for " << module;

    // An SVG or text library would bring its font and object systems (and their threads) along.
    for (const std::string& lib : needed)
        for (const char* unwanted :
             {"rsvg", "cairo", "pango", "glib", "gobject", "gio", "fontconfig", "freetype", "harfbuzz", "png", "xml"})
            EXPECT_EQ(lib.find(unwanted), std::string::npos) << lib;

    // The C and C++ runtimes, X11 and GL for the window, EGL for the offscreen view, curl for the
    // update check; sanitizer builds add their runtimes.
    std::set<std::string> allowed = {"libc.so",   "libm.so",       "libstdc++.so", "libgcc_s.so",  "ld-linux-x86-64.so",
                                     "libX11.so", "libXcursor.so", "libGLX.so",    "libOpenGL.so", "libEGL.so",
                                     "libcurl.so"};
    if (OMBREVALLIS_SANITIZED) allowed.insert({"libasan.so", "libubsan.so", "libtsan.so"});
    for (const std::string& lib : needed) EXPECT_TRUE(allowed.count(withoutVersion(lib))) << "unexpected " << lib;
}

TEST(Bundle, ResourcesHoldTheLogoAtEveryZoomTheEditorDraws) {
    const fs::path resources = kBundle / "Contents" / "Resources";
    for (const float zoom : SvgRasters::Zooms())
        EXPECT_TRUE(fs::is_regular_file(resources / SvgRasters::RasterName("ombrevallis-lockup.svg", zoom))) << zoom;
    const auto logo = SvgRasters::Load((resources / "ombrevallis-lockup.svg").string());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Rasters().size(), SvgRasters::Zooms().size());
    EXPECT_EQ(logo->Width(), 150.f);
    EXPECT_EQ(logo->Height(), 22.f);
}

}  // namespace
}  // namespace ovtest
