#pragma once
// Where the maker's web site and the per-user update files are. The origin is fixed when the
// library is built; by default it names a host that can never resolve, so that a build nobody
// configured contacts no one.

#include <filesystem>
#include <string>

namespace fernhollow::updates {

/// Name of the folder of the update files inside the maker's per-user folder.
inline constexpr const char* kFolderName = "Updates";

/// The maker's web-site origin: "https://" and the host, without a trailing slash.
const std::string& siteOrigin();

/// The address of the update feed: the origin followed by "/updates.json".
std::string feedUrl();

/// The folder of the update files: the maker's folder ("Fernhollow") and "Updates" under the
/// user's data folder.
std::filesystem::path updatesFolder(const std::filesystem::path& userDataFolder);

}  // namespace fernhollow::updates
