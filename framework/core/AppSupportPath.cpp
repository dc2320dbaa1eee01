/*
 * Works out the base data folder from the environment, or from the password database when HOME is
 * not absolute, and strips trailing slashes from the result.
 */
#include "framework/core/AppSupportPath.h"

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace iplug {
namespace {

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

std::string homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit; a 16384-byte buffer is used then.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* result = nullptr;
    // A lookup error or no entry for the user gives an empty result, and AppSupportPath then sets
    // an empty path.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return {};
    return isAbsolute(result->pw_dir) ? std::string(result->pw_dir) : std::string();
}

void stripTrailingSlashes(std::string& path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

}  // namespace

void AppSupportPath(WDL_String& path, bool isSystem) {
    std::string base;
    if (isSystem) {
        base = "/usr/local/share";
    } else if (const char* xdg = getenv("XDG_DATA_HOME"); isAbsolute(xdg)) {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        std::string dir = isAbsolute(home) ? std::string(home) : homeFromPasswordDatabase();
        if (!dir.empty()) {
            stripTrailingSlashes(dir);
            // For a home of "/", this avoids producing "//.local/share".
            base = (dir == "/" ? std::string() : dir) + "/.local/share";
        }
    }
    stripTrailingSlashes(base);
    path.Set(base.c_str());
}

}  // namespace iplug
