/*
 * Finds resource files and reads them whole. LocateResourceFile builds a search list and returns
 * the first regular file in it. The list holds the caller's folders, then the bundle folder that
 * BundleResourcesFolder derives from this module's path, then a shared sub-folder under
 * $XDG_DATA_HOME and /usr/share. ReadResourceFile then loads a found path, up to a byte limit.
 */
#include "framework/graphics/ResourceLocator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace iplug::igraphics {

namespace {

// The error_code overload reports a missing or unreadable path as false instead of throwing.
bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::string BundleResourcesFolder() {
    Dl_info info{};
    // dladdr on this function's own address yields the file of the module that holds this code,
    // not the host executable.
    if (dladdr(reinterpret_cast<void*>(&BundleResourcesFolder), &info) == 0 || !info.dli_fname) return {};
    // <bundle>/Contents/<arch>-linux/<module>.so -> <bundle>/Contents/Resources
    const fs::path module(info.dli_fname);
    const fs::path archFolder = module.parent_path();
    const fs::path contents = archFolder.parent_path();
    // For /p/X.bundle/Contents/x86_64-linux/X.so, contents is /p/X.bundle/Contents and the result
    // is /p/X.bundle/Contents/Resources; any other layout gives an empty string.
    if (contents.filename() != "Contents") return {};
    return (contents / "Resources").string();
}

std::string LocateResourceFile(const std::vector<std::string>& folders, const std::string& sharedSubPath,
                               const char* fileName) {
    if (!fileName || !*fileName) return {};
    const fs::path name(fileName);
    // An absolute name is checked as it stands and never searched for.
    if (name.is_absolute()) return IsRegularFile(name) ? name.string() : std::string();
    // Only plain relative names below the search folders; no climbing out with "..".
    for (const auto& part : name)
        if (part == "..") return {};

    std::vector<fs::path> search(folders.begin(), folders.end());
    if (const std::string bundle = BundleResourcesFolder(); !bundle.empty()) search.emplace_back(bundle);
    if (!sharedSubPath.empty()) {
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            search.emplace_back(fs::path(xdg) / sharedSubPath);
        search.emplace_back(fs::path("/usr/share") / sharedSubPath);
    }
    for (const auto& folder : search) {
        const fs::path candidate = folder / name;
        if (IsRegularFile(candidate)) return candidate.string();
    }
    return {};
}

bool ReadResourceFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& out) {
    out.clear();
    // Non-blocking, so that opening a FIFO returns at once; it is then refused as not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= maxBytes;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            // A read interrupted by a signal is retried; end of file or any other error stops the
            // loop.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank while read is taken as it was read.
        out.resize(got);
        // An empty file counts as a failure, so out is cleared and false returned.
        ok = got > 0;
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace iplug::igraphics
