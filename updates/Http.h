#pragma once
// The only ways this library reaches outside the process: a blocking HTTP GET of a small JSON
// document, and whether the host lets the plug-in use the network at all. Both are called from the
// update worker only.

#include <cstddef>
#include <string>

namespace fernhollow::platform {

/// Largest body accepted; a longer one ends the transfer and gives status 0.
inline constexpr std::size_t kMaxBodyBytes = 65536;

struct HttpResult {
    int status = 0;      // HTTP status of an accepted response; 0 when there was none
    std::string body;    // at most kMaxBodyBytes; empty when status is 0
    int retryAfter = 0;  // "Retry-After" in seconds when 1..3600, else 0
};

/// GET url (http or https only) with "Accept: application/json", no cookies and no cache.
/// Any failure (also a connection that ends inside the headers, or before the body that a
/// Content-Length announced), a redirect to another address or a body over the cap gives status 0.
/// Blocks for at most about timeoutSeconds (clamped to 1..3600).
HttpResult getJson(const std::string& url, int timeoutSeconds);

/// Whether getJson would request url: it parses, its scheme is http or https, and its host is
/// not a reserved name that can never resolve (".invalid").
bool fetchable(const std::string& url);

/// Whether this process may open network connections; computed once, thread-safe.
bool mayUseNetwork();

}  // namespace fernhollow::platform
