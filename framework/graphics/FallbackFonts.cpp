/*
 * Builds the list of fallback font files: the bundled font from the resource folders, then at most
 * one system CJK font. Each file is kept only when it can be read and its bytes pass the font
 * check, so every path returned is one the rasteriser can open.
 */
#include "framework/graphics/FallbackFonts.h"

#include "framework/graphics/FontFileCheck.h"
#include "framework/graphics/ResourceLocator.h"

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
    // One buffer shared by every check. Its bytes are thrown away, because only whether the check
    // passes matters here.
    std::vector<unsigned char> bytes;
    const auto usable = [&](const std::string& path) { return ReadCheckedFontFile(path, bytes) >= 0; };
    if (std::string bundled = LocateResourceFile(resourceFolders, sharedSubPath, kBundledFallbackFont);
        !bundled.empty() && usable(bundled))
        files.push_back(std::move(bundled));
    for (const std::string& candidate : cjkCandidates) {
        // Empty candidate paths are skipped without touching the disk.
        if (!candidate.empty() && usable(candidate)) {
            files.push_back(candidate);
            // Only the first usable candidate is kept. With the default list, a system that has
            // both Noto CJK and WenQuanYi gets Noto alone.
            break;
        }
    }
    return files;
}

}  // namespace iplug::igraphics
