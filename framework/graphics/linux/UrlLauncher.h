#pragma once
// Opening a web page in the user's browser through xdg-open: started directly from an argument
// vector (no shell), with no descriptor of the host inherited, and reaped when it ends.

#include <string_view>

namespace iplug::igraphics {

/// Only http and https addresses without control characters or spaces are handed on: the page
/// address can come from a downloaded feed and must not start local programs or look like an option.
bool isOpenableUrl(std::string_view url);

/// Starts `program` (looked up on PATH) with the given argument vector (argv[0] first, null at the
/// end), stdin/stdout/stderr on /dev/null and every other descriptor closed; a background thread
/// waits for it. The child's process id, or -1 when it could not start.
int spawnDetached(const char* program, const char* const argv[]);

/// isOpenableUrl, then xdg-open with the URL as its only argument.
bool openUrlInBrowser(const char* url);

}  // namespace iplug::igraphics
