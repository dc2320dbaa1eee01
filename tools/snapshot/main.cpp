// ombrevallis-snapshot: writes a PNG of the plug-in's editor, drawn offscreen through the plug-in's
// own VST3 view.
//
//   ombrevallis-snapshot [--bundle DIR.vst3] [--scale S] [--content-scale C] [--out FILE.png]
//   ombrevallis-snapshot [--bundle DIR.vst3] --review FOLDER
//
// --review writes the pictures for a look by eye into FOLDER, with a signal playing: the editor at
// 1x and 2x, with another accent, with the Smoother off and with Bypass on.

#include "tools/snapshot/Snapshot.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool parseScale(std::string_view text, float& out) {
    // from_chars reads the C locale's format whatever the process locale says.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0.0f;
}

int usage() {
    std::fprintf(stderr,
                 "usage: ombrevallis-snapshot [--bundle DIR.vst3] [--scale S] [--content-scale C] "
                 "[--out FILE.png]\n"
                 "       ombrevallis-snapshot [--bundle DIR.vst3] --review FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ombrevallis::snapshot::Options options;
    options.bundle = OMBREVALLIS_DEFAULT_BUNDLE;
    std::string out = "ombrevallis-editor.png";
    std::string review;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--bundle" && hasValue) {
            options.bundle = argv[++i];
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--review" && hasValue) {
            review = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            if (!parseScale(argv[++i], options.scale)) return usage();
        } else if (arg == "--content-scale" && hasValue) {
            if (!parseScale(argv[++i], options.contentScale)) return usage();
        } else {
            return usage();
        }
    }
    std::string error;
    if (!review.empty()) {
        if (ombrevallis::snapshot::writeReviewPictures(options.bundle, review, error)) return 0;
        std::fprintf(stderr, "ombrevallis-snapshot: %s\n", error.c_str());
        return 1;
    }
    ombrevallis::snapshot::Image image;
    if (!ombrevallis::snapshot::renderEditor(options, image, error)) {
        std::fprintf(stderr, "ombrevallis-snapshot: %s\n", error.c_str());
        return 1;
    }
    if (!ombrevallis::snapshot::writePng(image, out)) {
        std::fprintf(stderr, "ombrevallis-snapshot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", out.c_str(), image.width, image.height);
    return 0;
}
