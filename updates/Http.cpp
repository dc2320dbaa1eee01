#include "updates/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string_view>

namespace fernhollow::platform {

namespace {

constexpr int kMinRetryAfter = 1;
constexpr int kMaxRetryAfter = 3600;
constexpr int kMaxTimeoutSeconds = 3600;

// libcurl's global set-up is not safe to race; every instance of every plug-in shares it.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Names under "invalid" are reserved never to resolve; they are refused without a lookup, so the
// default site of an unconfigured build costs not even a name query.
bool reservedInvalidHost(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    constexpr std::string_view kLabel = "invalid";
    if (host.size() < kLabel.size() || !equalsIgnoringCase(host.substr(host.size() - kLabel.size()), kLabel))
        return false;
    return host.size() == kLabel.size() || host[host.size() - kLabel.size() - 1] == '.';
}

// Leading whitespace, an optional sign, then decimal digits up to the first other character;
// saturates instead of overflowing, and gives 0 when no digit comes (an HTTP date, for example).
long long parseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

// What the callbacks collect during one transfer (worker thread only).
struct Transfer {
    std::string body;
    long long retryAfter = 0;
    // The blank line after the latest status line came. libcurl takes a connection that ends
    // inside the header block for a finished response; this flag tells the two apart.
    bool headersEnded = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Stop at the first byte over the cap rather than holding an oversized or endless body.
    if (bytes > kMaxBodyBytes - transfer.body.size()) return 0;
    transfer.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        transfer.retryAfter = 0;  // a new response (after an interim one) starts over
        transfer.headersEnded = false;
        return bytes;
    }
    if (line == "\r\n" || line == "\n") {
        transfer.headersEnded = true;
        return bytes;
    }
    constexpr std::string_view kName = "retry-after:";
    if (line.size() >= kName.size() && equalsIgnoringCase(line.substr(0, kName.size()), kName))
        transfer.retryAfter = parseDecimal(line.substr(kName.size()));
    return bytes;
}

}  // namespace

bool fetchable(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return false;
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        ok = (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) && !reservedInvalidHost(host);
    }
    curl_free(host);
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return ok;
}

HttpResult getJson(const std::string& url, int timeoutSeconds) {
    HttpResult result;
    if (!fetchable(url)) return result;
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return result;

    const long timeout = std::clamp(timeoutSeconds, 1, kMaxTimeoutSeconds);
    Transfer transfer;
    // The one header of our own; curl's default "Accept: */*" is replaced by it.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect answers for another address, which is not accepted; it is not followed either.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    // Worker threads of a host process: no signals for timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A fresh handle per call with no cookie engine, no cache and no stored connection:
    // nothing is kept between calls.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    char* redirect = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    // A transfer that libcurl ends in an error (a reset, a body shorter than its Content-Length, a
    // cut-off chunk) or that never finished its header block is no response at all.
    if (code == CURLE_OK && transfer.headersEnded && status > 0 && status <= INT_MAX && redirect == nullptr) {
        result.status = static_cast<int>(status);
        result.body = std::move(transfer.body);
        if (transfer.retryAfter >= kMinRetryAfter && transfer.retryAfter <= kMaxRetryAfter)
            result.retryAfter = static_cast<int>(transfer.retryAfter);
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result;
}

bool mayUseNetwork() {
    // Linux hosts run plug-ins without a sandbox that could withhold network access.
    return true;
}

}  // namespace fernhollow::platform
