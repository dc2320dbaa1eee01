#include "framework/graphics/FallbackFonts.h"

#include "framework/graphics/ResourceLocator.h"

#include <filesystem>
#include <system_error>

namespace iplug::igraphics {

const std::vector<std::string>& SystemCjkFontCandidates() {
    static const std::vector<std::string> candidates{
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",     // fonts-noto-cjk
        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",             // fonts-wqy-microhei
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",               // fonts-wqy-zenhei
        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",  // fonts-droid-fallback
        "/usr/share/fonts/truetype/arphic/uming.ttc",                 // fonts-arphic-uming
    };
    return candidates;
}

std::vector<std::string> FallbackFontFiles(const std::vector<std::string>& resourceFolders,
                                           const std::string& sharedSubPath,
                                           const std::vector<std::string>& cjkCandidates) {
    std::vector<std::string> files;
    if (std::string bundled = LocateResourceFile(resourceFolders, sharedSubPath, kBundledFallbackFont);
        !bundled.empty())
        files.push_back(std::move(bundled));
    for (const std::string& candidate : cjkCandidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            files.push_back(candidate);
            break;
        }
    }
    return files;
}

}  // namespace iplug::igraphics
