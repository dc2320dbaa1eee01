#pragma once
// Tells the user when the maker publishes a newer version of this product. A worker fetches the
// maker's feed at most once per 600 s for all of the user's instances, judged by the time in a
// record file they share; the recorded feed yields the Notice the editor shows.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "updates/Http.h"

namespace fernhollow::updates {

/// A fetch at most this often, for every instance sharing one record folder.
inline constexpr long long kCheckIntervalSeconds = 600;
/// Largest record or feed text that is read or accepted.
inline constexpr std::size_t kMaxFileBytes = 65536;

struct Config {
    std::string product;              // this product's key in the feed
    std::string currentVersion;       // MAJOR.MINOR.PATCH of this build
    std::filesystem::path directory;  // folder of the record and the marker
    std::string feedUrl;              // replaced by FERNHOLLOW_UPDATES_URL when that is set
    std::function<long long()> now;   // Unix seconds; default the wall clock
    std::function<platform::HttpResult(const std::string&)> fetch;  // default getJson(url, 8)
    std::function<bool()> mayUseNetwork;                            // default platform::mayUseNetwork
};

struct Notice {
    std::string version;  // the newer version exactly as the feed writes it
    std::string url;      // the site origin followed by the feed's page path
};

struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

/// Three groups of 1 to 4 ASCII digits separated by single points, nothing else.
std::optional<Version> parseVersion(const std::string& s);

class UpdateCheck {
public:
    struct Record {
        long long checkedAt = 0;  // Unix seconds of the last fetch attempt; 0 when none
        std::string feed;         // last accepted feed text, byte for byte
    };

    /// Main thread. Fills empty callbacks with their defaults, applies FERNHOLLOW_UPDATES_URL and
    /// reads the stored record once. Never uses the network.
    explicit UpdateCheck(Config config);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    /// Worker thread: stamps the record and fetches the feed when 600 s have passed.
    void checkIfDue();
    /// Any thread: recomputes enabled and notice from the files; bumps generation on a change.
    void reload();
    /// Main thread: writes or removes the marker, then reloads.
    void setEnabled(bool on);

    std::filesystem::path offFile() const;
    std::filesystem::path recordFile() const;
    Record readRecord() const;
    bool writeRecord(const Record& record) const;
    std::optional<Notice> noticeFrom(const Record& record) const;

    /// The whole file when a regular file (not a link) of at most kMaxFileBytes stands at path.
    static std::optional<std::string> readFile(const std::filesystem::path& path);
    /// Replaces path whole through the durable file writer (a temporary of its own beside it,
    /// brought to the disk, then renamed; a link at path is replaced, never followed); creates
    /// missing folders. On failure the old file stays.
    static bool writeFile(const std::filesystem::path& path, const std::string& bytes);
    /// The exact record line stored for record.
    static std::string recordLine(const Record& record);

    // Locked reads of the published state (any thread).
    bool isEnabled() const;
    std::optional<Notice> currentNotice() const;
    int currentGeneration() const;

    const Config config;  // immutable after construction, read without locking

    mutable std::mutex mutex;      // guards the three fields below, held only to copy them
    std::optional<Notice> notice;  // what the update pill shows
    bool enabled = true;
    int generation = 0;  // bumped whenever enabled or notice changes

private:
    static Config withDefaults(Config config);
    bool markerPresent() const;
};

}  // namespace fernhollow::updates
