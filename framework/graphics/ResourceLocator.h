#pragma once
// Finding resource files: explicit folders first, then the bundle's Contents/Resources (found from
// the loaded module's own path), then a shared sub-folder under $XDG_DATA_HOME and /usr/share.

#include <cstddef>
#include <string>
#include <vector>

namespace iplug::igraphics {

/// Contents/Resources of the bundle this code was loaded from, or "" outside a bundle.
std::string BundleResourcesFolder();

/// The first existing regular file named fileName in the search order; "" when none.
std::string LocateResourceFile(const std::vector<std::string>& folders, const std::string& sharedSubPath,
                               const char* fileName);

/// The whole of a regular file of at most maxBytes (links followed). False for anything else (a
/// FIFO, a device, a folder, a larger file) or a failed read; a FIFO is never waited on.
bool ReadResourceFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& out);

}  // namespace iplug::igraphics
