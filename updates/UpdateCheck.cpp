#include "updates/UpdateCheck.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileReplacement.h"
#include "ombrevallis/Identity.h"
#include "updates/Json.h"
#include "updates/Site.h"

namespace fernhollow::updates {

namespace {

constexpr const char* kOffFileName = "updates-off";
constexpr const char* kRecordFileName = "updates.json";
constexpr int kFetchTimeoutSeconds = 8;
constexpr std::size_t kMaxPageBytes = 100;

using json::Value;

/// The marker's text: it stops the update checks of every plug-in of the maker's.
std::string offText() {
    return std::string("The ") + ombrevallis::kVendorName +
           " plug-ins do not check for updates while this file is here.\n";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A path on the maker's site: 1 to 100 bytes of letters, digits and "/#-_", starting with exactly one
// slash, so that the notice can only ever open a page of that site.
bool validPage(const std::string& page) {
    if (page.empty() || page.size() > kMaxPageBytes || page[0] != '/') return false;
    if (page.size() > 1 && page[1] == '/') return false;
    for (const char c : page) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '/' || c == '#' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// An integral number inside the signed 64-bit range; anything else reads as 0 (due at once).
long long checkedAtFrom(const Value& value) {
    if (value.kind != Value::Kind::kNumber) return 0;
    const double d = value.number;
    // -2^63 is exactly representable; 2^63 is the first double past the top of the range.
    constexpr double kLow = -9223372036854775808.0;
    constexpr double kHigh = 9223372036854775808.0;
    if (!(d >= kLow && d < kHigh) || d != static_cast<double>(static_cast<long long>(d))) return 0;
    return static_cast<long long>(d);
}

// The first member named key, or null.
const Value* member(const Value& object, const std::string& key) {
    for (const auto& [name, value] : object.members)
        if (name == key) return &value;
    return nullptr;
}

// Due when the clock went back, or when at least the interval has passed; written so that no
// subtraction can overflow whatever the two times are.
bool due(long long now, long long checkedAt) {
    if (now < checkedAt) return true;
    if (now < std::numeric_limits<long long>::min() + kCheckIntervalSeconds) return false;
    return checkedAt <= now - kCheckIntervalSeconds;
}

long long wallClockSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<Version> parseVersion(const std::string& s) {
    int groups[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int g = 0; g < 3; ++g) {
        if (g > 0) {
            if (i >= s.size() || s[i] != '.') return std::nullopt;
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && isDigit(s[i]) && i - start < 4) groups[g] = groups[g] * 10 + (s[i++] - '0');
        if (i == start) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    return Version{groups[0], groups[1], groups[2]};
}

Config UpdateCheck::withDefaults(Config config) {
    if (!config.now) config.now = wallClockSeconds;
    if (!config.fetch)
        config.fetch = [](const std::string& url) { return platform::getJson(url, kFetchTimeoutSeconds); };
    if (!config.mayUseNetwork) config.mayUseNetwork = platform::mayUseNetwork;
    // The developer's override, taken as given; the fetch itself refuses anything but http(s).
    if (const char* url = std::getenv("FERNHOLLOW_UPDATES_URL"); url != nullptr && *url != '\0') config.feedUrl = url;
    return config;
}

UpdateCheck::UpdateCheck(Config cfg) : config(withDefaults(std::move(cfg))) { reload(); }

std::filesystem::path UpdateCheck::offFile() const { return config.directory / kOffFileName; }

std::filesystem::path UpdateCheck::recordFile() const { return config.directory / kRecordFileName; }

bool UpdateCheck::markerPresent() const {
    std::error_code error;
    return std::filesystem::exists(offFile(), error);  // follows links; any failure counts as absent
}

void UpdateCheck::reload() {
    const bool on = !markerPresent();
    std::optional<Notice> candidate = on ? noticeFrom(readRecord()) : std::nullopt;

    std::lock_guard lock(mutex);
    const bool noticeChanged = candidate.has_value() != notice.has_value() ||
                               (candidate && (candidate->version != notice->version || candidate->url != notice->url));
    if (on != enabled || noticeChanged) ++generation;
    enabled = on;
    notice = std::move(candidate);
}

void UpdateCheck::checkIfDue() {
    if (markerPresent() || !config.mayUseNetwork()) return;
    Record record = readRecord();
    const long long now = config.now();
    if (!due(now, record.checkedAt)) return;

    // Stamp first: every instance sharing the folder sees the attempt at once, and a failed fetch
    // waits its interval too. No stamp, no fetch.
    record.checkedAt = now;
    if (!writeRecord(record)) return;

    const platform::HttpResult result = config.fetch(config.feedUrl);
    if (result.status != 200 || result.body.size() > kMaxFileBytes) return;
    const std::optional<Value> document = json::read(result.body);
    if (!document || document->kind != Value::Kind::kObject) return;
    // A feed whose record line would not read back is not accepted, or every tick would fetch again.
    Record accepted{now, result.body};
    if (recordLine(accepted).size() > kMaxFileBytes) return;
    writeRecord(accepted);
}

UpdateCheck::Record UpdateCheck::readRecord() const {
    Record record;
    const std::optional<std::string> text = readFile(recordFile());
    if (!text) return record;
    const std::optional<Value> document = json::read(*text);
    if (!document || document->kind != Value::Kind::kObject) return record;

    if (const Value* checkedAt = member(*document, "checked_at")) record.checkedAt = checkedAtFrom(*checkedAt);
    if (const Value* feed = member(*document, "feed"); feed != nullptr && feed->kind == Value::Kind::kString &&
                                                       feed->text.size() <= kMaxFileBytes && json::read(feed->text))
        record.feed = feed->text;
    return record;
}

std::string UpdateCheck::recordLine(const Record& record) {
    return "{\"version\":1,\"checked_at\":" + std::to_string(record.checkedAt) +
           ",\"feed\":" + json::quote(record.feed) + "}\n";
}

bool UpdateCheck::writeRecord(const Record& record) const { return writeFile(recordFile(), recordLine(record)); }

std::optional<Notice> UpdateCheck::noticeFrom(const Record& record) const {
    if (record.feed.size() > kMaxFileBytes) return std::nullopt;
    const std::optional<Value> feed = json::read(record.feed);
    if (!feed || feed->kind != Value::Kind::kObject || feed->members.empty()) return std::nullopt;
    const Value* entry = member(*feed, config.product);
    if (entry == nullptr) return std::nullopt;
    const std::optional<std::string> version = entry->string("version");
    const std::optional<std::string> page = entry->string("page");
    if (!version || !page || !validPage(*page)) return std::nullopt;
    const std::optional<Version> latest = parseVersion(*version);
    const std::optional<Version> current = parseVersion(config.currentVersion);
    if (!latest || !current) return std::nullopt;
    if (std::tie(current->major, current->minor, current->patch) >=
        std::tie(latest->major, latest->minor, latest->patch))
        return std::nullopt;
    return Notice{*version, siteOrigin() + *page};
}

void UpdateCheck::setEnabled(bool on) {
    if (on) {
        std::error_code error;
        std::filesystem::remove(offFile(), error);
    } else {
        writeFile(offFile(), offText());
    }
    reload();
}

std::optional<std::string> UpdateCheck::readFile(const std::filesystem::path& path) {
    // Only a regular file at the path itself: a link is not followed, and a FIFO, device or folder
    // is never read. The open does not wait for a FIFO's writer, so neither the host's main thread
    // nor the worker can hang here; the type is checked again on the open file.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto within = [](const struct stat& s) {
        return S_ISREG(s.st_mode) && s.st_size <= static_cast<off_t>(kMaxFileBytes);
    };
    // One byte past the cap tells a file that grew since its size was read.
    std::string bytes(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    bool ok = ::fstat(fd, &status) == 0 && within(status);
    while (ok && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok || got > kMaxFileBytes) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

bool UpdateCheck::writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::string error;  // a failed write is told by the result alone
    return files::replaceFile(path, bytes, error);
}

bool UpdateCheck::isEnabled() const {
    std::lock_guard lock(mutex);
    return enabled;
}

std::optional<Notice> UpdateCheck::currentNotice() const {
    std::lock_guard lock(mutex);
    return notice;
}

int UpdateCheck::currentGeneration() const {
    std::lock_guard lock(mutex);
    return generation;
}

}  // namespace fernhollow::updates
