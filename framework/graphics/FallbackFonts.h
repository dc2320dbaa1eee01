#pragma once
// The font files that fill in the characters the editor's own fonts lack: a free font shipped in
// the bundle's resources for symbols, Greek and Cyrillic, then the system's CJK font when one is
// installed. Found by plain file paths (no font configuration library: a plug-in loads no more
// shared libraries than it needs). Any thread; reads the files to check them.

#include <string>
#include <vector>

namespace iplug::igraphics {

/// The fallback font shipped among the bundle's resources.
inline constexpr const char* kBundledFallbackFont = "DejaVuSans.ttf";

/// Where Debian's CJK font packages put their fonts, best first. Every collection (.ttc) here
/// holds a face that covers CJK at index 0, the face that is read.
const std::vector<std::string>& SystemCjkFontCandidates();

/// The fallback font files, in the order to try them, as full paths: kBundledFallbackFont where
/// resources are looked for (resourceFolders, the bundle's Resources, then sharedSubPath under
/// $XDG_DATA_HOME and /usr/share), then the first of cjkCandidates that is a regular file whose bytes
/// pass CheckedFontOffset. Files not found or not passing are left out, so the list may be empty.
std::vector<std::string> FallbackFontFiles(const std::vector<std::string>& resourceFolders = {},
                                           const std::string& sharedSubPath = {},
                                           const std::vector<std::string>& cjkCandidates = SystemCjkFontCandidates());

}  // namespace iplug::igraphics
