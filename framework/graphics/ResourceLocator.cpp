#include "framework/graphics/ResourceLocator.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace iplug::igraphics {

namespace {

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::string BundleResourcesFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&BundleResourcesFolder), &info) == 0 || !info.dli_fname) return {};
  // <bundle>/Contents/<arch>-linux/<module>.so -> <bundle>/Contents/Resources
  const fs::path module(info.dli_fname);
  const fs::path archFolder = module.parent_path();
  const fs::path contents = archFolder.parent_path();
  if (contents.filename() != "Contents") return {};
  return (contents / "Resources").string();
}

std::string LocateResourceFile(const std::vector<std::string>& folders, const std::string& sharedSubPath,
                               const char* fileName) {
  if (!fileName || !*fileName) return {};
  const fs::path name(fileName);
  if (name.is_absolute()) return IsRegularFile(name) ? name.string() : std::string();
  // Only plain relative names below the search folders; no climbing out with "..".
  for (const auto& part : name)
    if (part == "..") return {};

  std::vector<fs::path> search(folders.begin(), folders.end());
  if (const std::string bundle = BundleResourcesFolder(); !bundle.empty()) search.emplace_back(bundle);
  if (!sharedSubPath.empty()) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) search.emplace_back(fs::path(xdg) / sharedSubPath);
    search.emplace_back(fs::path("/usr/share") / sharedSubPath);
  }
  for (const auto& folder : search) {
    const fs::path candidate = folder / name;
    if (IsRegularFile(candidate)) return candidate.string();
  }
  return {};
}

}  // namespace iplug::igraphics
