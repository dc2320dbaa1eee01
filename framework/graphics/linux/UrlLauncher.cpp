#include "framework/graphics/linux/UrlLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace iplug::igraphics {

bool isOpenableUrl(std::string_view url) {
    const auto startsWith = [url](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

int spawnDetached(const char* program, const char* const argv[]) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t pid = -1;
    if (ok) {
        // posix_spawnp takes char* const[] for historical reasons; it does not write to the strings.
        ok = posix_spawnp(&pid, program, &actions, nullptr, const_cast<char* const*>(argv), environ) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return -1;

    // The host may run long after the browser starts; wait for exactly this child in the background
    // so it never lingers as a zombie and the UI thread never blocks.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

bool openUrlInBrowser(const char* url) {
    if (url == nullptr || !isOpenableUrl(url)) return false;
    const char* const argv[] = {"xdg-open", url, nullptr};
    return spawnDetached("xdg-open", argv) > 0;
}

}  // namespace iplug::igraphics
