// The update check on real files in a temporary folder: the shared 600-second rule, the record and
// marker files of every kind (also while the worker runs), acceptance of fetched feeds, version
// comparison and the notice's page. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/updates/LocalHttpServer.h"
#include "tests/support/CaseText.h"
#include "tests/support/TempFolder.h"
#include "updates/Json.h"
#include "updates/Site.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateWorker.h"

namespace ovtest {

namespace {

namespace fs = std::filesystem;
using fernhollow::platform::HttpResult;
using fernhollow::updates::Config;
using fernhollow::updates::siteOrigin;
using fernhollow::updates::UpdateCheck;
using Record = fernhollow::updates::UpdateCheck::Record;
using ovtest::HttpReply;
using ovtest::HttpRequest;
using ovtest::isLoopbackUrl;
using ovtest::LocalHttpServer;
using ovtest::TempFolder;

// When set and non-empty, this variable replaces the configured feed URL, as
// EnvironmentReplacesTheFeedUrl shows.
constexpr const char* kEnvUrl = "FERNHOLLOW_UPDATES_URL";
// Seven digits, a count the record-line arithmetic in bodyWithRecordLine relies on.
constexpr long long kNow = 1'000'000;

// Builds a one-product feed. Version and page are pasted in without escaping, so callers pass text
// that needs none or is already escaped JSON, as "/a\\\\b" is.
std::string feedFor(const std::string& version, const std::string& page) {
    return R"({"ombrevallis":{"version":")" + version + R"(","page":")" + page + R"("}})";
}

// Creates missing parent folders first; a failed write is not reported.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives nullopt for a missing or unopenable file; otherwise reads exactly file_size bytes, so the
// result can be compared byte for byte.
std::optional<std::string> contents(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) return std::nullopt;
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // The earlier value is saved before any change so the destructor can restore it, or unset the
    // variable if there was none; a null value unsets it for the scope. Only the name pointer is
    // kept, so it must outlive the object, as the literals here do.
    ScopedEnv(const char* name, const char* value) : key(name) {
        if (const char* old = std::getenv(name)) saved = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (saved) {
            setenv(key, saved->c_str(), 1);
        } else {
            unsetenv(key);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* key;
    std::optional<std::string> saved;
};

// Each test gets its own folder, a clock it sets, and a fetch that never leaves the process:
// it counts the calls and answers with `reply`.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Declared before folder because folder is built from temp.path() and members start in
    // declaration order.
    TempFolder temp;
    fs::path folder = temp.path() / "Fernhollow" / "Updates";
    // Clears any override in the test's environment so every fixture test fetches from the URL its
    // config names.
    ScopedEnv noOverride{kEnvUrl, nullptr};
    long long now = kNow;
    int fetches = 0;
    std::string fetchedUrl;
    // Defaults to a 200 carrying 0.4.12, one step newer than the default current version 0.4.11,
    // so a fetched feed yields a notice.
    HttpResult reply{200, feedFor("0.4.12", "/downloads"), 0};
    bool networkAllowed = true;

    // The fetch and clock are lambdas over the fixture, so a test changes now, reply or
    // networkAllowed between calls and the instance sees the change; nothing connects to port 9.
    Config config(const fs::path& directory, const std::string& version = "0.4.11") {
        Config c;
        c.product = "ombrevallis";
        c.currentVersion = version;
        c.directory = directory;
        c.feedUrl = "http://127.0.0.1:9/updates.json";
        c.now = [this] { return now; };
        c.fetch = [this](const std::string& url) {
            ++fetches;
            fetchedUrl = url;
            return reply;
        };
        c.mayUseNetwork = [this] { return networkAllowed; };
        return c;
    }

    // The URL is checked after construction because the constructor may take it from the
    // environment override instead.
    std::unique_ptr<UpdateCheck> make(const fs::path& directory, const std::string& version = "0.4.11") {
        auto check = std::make_unique<UpdateCheck>(config(directory, version));
        EXPECT_TRUE(isLoopbackUrl(check->config.feedUrl)) << "test update check points off loopback";
        return check;
    }
    std::unique_ptr<UpdateCheck> make() { return make(folder); }

    fs::path recordPath() const { return folder / "updates.json"; }
    // checkedAt goes into the JSON unquoted and unchecked, so tests can plant fractions, strings
    // or huge numbers; feedLiteral has to be a JSON literal, by default the quoted string "{}".
    void putRecord(const std::string& checkedAt, const std::string& feedLiteral = R"("{}")") {
        put(recordPath(), R"({"version":1,"checked_at":)" + checkedAt + R"(,"feed":)" + feedLiteral + "}\n");
    }
};

struct DueCase {
    const char* name;
    std::optional<std::string> checkedAt;  // the record's "checked_at" text; none: no record
    long long now;
    bool fetch;
};

void PrintTo(const DueCase& c, std::ostream* os) {
    *os << "checked at " << (c.checkedAt ? excerpt(*c.checkedAt) : "(no record)") << ", now " << c.now
        << (c.fetch ? ": due" : ": not due");
}

class DueRule : public UpdateCheckTest, public ::testing::WithParamInterface<DueCase> {};

// A due check fetches exactly once and stamps now into the record; a check that is not due leaves
// the record byte for byte as it was.
TEST_P(DueRule, FetchesOncePerIntervalAndStampsFirst) {
    const DueCase& c = GetParam();
    if (c.checkedAt) putRecord(*c.checkedAt);
    const std::optional<std::string> before = contents(recordPath());
    now = c.now;
    auto check = make();
    check->checkIfDue();
    EXPECT_EQ(fetches, c.fetch ? 1 : 0);
    if (c.fetch) {
        // Compared as text: times beyond 2^53 do not survive the reader's doubles.
        EXPECT_NE(contents(recordPath()).value_or("").find("\"checked_at\":" + std::to_string(c.now) + ","),
                  std::string::npos);
    } else {
        EXPECT_EQ(contents(recordPath()), before) << "a check that was not due wrote the record";
    }
}

// The interval is 600 seconds: a record 599 seconds old is not due, one 600 old is, one in the
// future is due at once, and a record that is not an integer in range ("999999.5", a string,
// 1e300, or 9223372036854775807, which as a double rounds to 2^63) counts as none. The LLONG_MIN
// and LLONG_MAX cases need the age computed without signed overflow; "-5" with now 594 is 599
// seconds on and not yet due.
INSTANTIATE_TEST_SUITE_P(
    Times, DueRule,
    ::testing::Values(
        DueCase{"NoRecord", std::nullopt, kNow, true}, DueCase{"Ago599", std::to_string(kNow - 599), kNow, false},
        DueCase{"Ago600", std::to_string(kNow - 600), kNow, true},
        DueCase{"InTheFuture", std::to_string(kNow + 1), kNow, true},
        DueCase{"JustNow", std::to_string(kNow), kNow, false}, DueCase{"Fractional", "999999.5", kNow, true},
        DueCase{"String", R"("999999")", kNow, true}, DueCase{"BeyondInt64", "1e300", kNow, true},
        DueCase{"RoundsPastInt64Max", "9223372036854775807", kNow, true},
        DueCase{"Int64MinRecordNowMax", "-9223372036854775808", LLONG_MAX, true},
        DueCase{"Int64MinRecordNow599Later", "-9223372036854775808", LLONG_MIN + 599, false},
        DueCase{"Int64MinRecordNow600Later", "-9223372036854775808", LLONG_MIN + 600, true},
        DueCase{"ClockAtInt64Min", "0", LLONG_MIN, true}, DueCase{"ZeroRecordNowMax", "0", LLONG_MAX, true},
        DueCase{"NegativeRecord", "-5", 594, false}, DueCase{"NegativeRecordDue", "-5", 595, true}),
    [](const auto& param) { return std::string(param.param.name); });

// The interval lives in the folder's record, not in the instance: second, 599 seconds on, sees
// first's stamp, while a different folder fetches at once. A failed fetch still stamps the time,
// so the next one waits its full 600 seconds.
TEST_F(UpdateCheckTest, InstancesSharingAFolderShareTheInterval) {
    auto first = make();
    auto second = make();
    auto elsewhere = make(temp.path() / "other");
    first->checkIfDue();
    EXPECT_EQ(fetches, 1);
    now += 599;
    second->checkIfDue();
    first->checkIfDue();
    EXPECT_EQ(fetches, 1);
    elsewhere->checkIfDue();
    EXPECT_EQ(fetches, 2) << "a folder of its own keeps its own interval";
    now += 1;
    reply = HttpResult{};  // this attempt fails, and still counts
    second->checkIfDue();
    EXPECT_EQ(fetches, 3);
    now += 599;
    first->checkIfDue();
    EXPECT_EQ(fetches, 3);
    now += 1;
    first->checkIfDue();
    EXPECT_EQ(fetches, 4);
}

// With no network permission nothing is fetched and no record is made. Below a plain file the
// folder can never be created, and since the stamp is written before any fetch, three ticks 600
// seconds apart fetch nothing.
TEST_F(UpdateCheckTest, NothingIsFetchedWithoutNetworkPermissionOrAWritableFolder) {
    networkAllowed = false;
    auto check = make();
    check->checkIfDue();
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(fs::exists(recordPath()));

    networkAllowed = true;
    put(temp.path() / "plain-file", "x");
    auto unwritable = make(temp.path() / "plain-file" / "Updates");
    for (int tick = 0; tick < 3; ++tick, now += 600) {
        unwritable->checkIfDue();
        unwritable->reload();
    }
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(unwritable->currentNotice());
}

// Body of an object whose record line at time kNow is exactly `lineBytes` long; its backslash pairs
// double when quoted, so the line is much longer than the body.
std::string bodyWithRecordLine(std::size_t lineBytes) {
    // Line: 36 frame bytes + 7 digits of kNow + 14 for the quoted {"a":"..."} + 4 per pair + 1 per x.
    constexpr std::size_t kPairs = 16000;
    // For a 65536-byte line: 65536 - 57 - 64000 leaves 1479 x's, and the body is 6 + 32000 + 1479
    // + 2 = 33487 bytes, well under the cap.
    const std::size_t xs = lineBytes - 57 - 4 * kPairs;
    std::string fill;
    for (std::size_t i = 0; i < kPairs; ++i) fill += "\\\\";
    return R"({"a":")" + fill + std::string(xs, 'x') + R"("})";
}

// Guards the fixture itself: both bodies stay within the 65536-byte file cap while their record
// lines sit exactly at and one past it.
TEST(UpdateRecordFixture, BodiesSitAtTheRecordLimit) {
    for (const std::size_t line : {std::size_t{65536}, std::size_t{65537}}) {
        const std::string body = bodyWithRecordLine(line);
        EXPECT_LE(body.size(), 65536u);
        EXPECT_EQ(UpdateCheck::recordLine({kNow, body}).size(), line);
    }
}

struct AcceptCase {
    const char* name;
    HttpResult reply;
    bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << "status " << c.reply.status << ", " << excerpt(c.reply.body) << (c.accepted ? ": kept" : ": refused");
}

class Acceptance : public UpdateCheckTest, public ::testing::WithParamInterface<AcceptCase> {};

// The record starts at checked_at 0, so the check is due. The time is stamped whatever the reply;
// the feed is replaced only by a 200 whose body is a JSON object, at most 65536 bytes, whose
// record line also fits in 65536 bytes, and it is stored exactly as sent, surrounding spaces
// included.
TEST_P(Acceptance, OnlyA200ObjectThatFitsItsRecordReplacesTheFeed) {
    const AcceptCase& c = GetParam();
    const std::string oldFeed = feedFor("0.4.13", "/old");
    putRecord("0", fernhollow::json::quote(oldFeed));
    reply = c.reply;
    auto check = make();
    check->checkIfDue();
    ASSERT_EQ(fetches, 1);
    const Record record = check->readRecord();
    EXPECT_EQ(record.checkedAt, kNow);
    EXPECT_EQ(record.feed, c.accepted ? c.reply.body : oldFeed);
    EXPECT_LE(fs::file_size(recordPath()), 65536u);
}

INSTANTIATE_TEST_SUITE_P(Replies, Acceptance,
                         ::testing::Values(AcceptCase{"Object", {200, feedFor("0.4.12", "/new"), 0}, true},
                                           AcceptCase{"EmptyObject", {200, " {} ", 0}, true},
                                           AcceptCase{"Array", {200, "[1,2]", 0}, false},
                                           AcceptCase{"String", {200, R"("text")", 0}, false},
                                           AcceptCase{"Empty", {200, "", 0}, false},
                                           AcceptCase{"Malformed", {200, "{", 0}, false},
                                           AcceptCase{"NotFound", {404, feedFor("0.4.12", "/new"), 0}, false},
                                           AcceptCase{"NoResponse", {0, "", 0}, false},
                                           AcceptCase{"Over65536", {200, "{}" + std::string(65535, ' '), 0}, false},
                                           AcceptCase{"RecordLineFits", {200, bodyWithRecordLine(65536), 0}, true},
                                           AcceptCase{"RecordLineOneOver", {200, bodyWithRecordLine(65537), 0}, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The record is one line of compact JSON with a trailing newline: 43 bytes for time 100 and feed
// "{}". Each backslash of the feed is doubled by quoting and each quote gets a backslash, and
// reading undoes both; the one entry left in the folder shows the write used no lingering
// temporary.
TEST_F(UpdateCheckTest, RecordLineIsExact) {
    auto check = make();
    ASSERT_TRUE(check->writeRecord({100, "{}"}));
    EXPECT_EQ(contents(recordPath()), "{\"version\":1,\"checked_at\":100,\"feed\":\"{}\"}\n");
    EXPECT_EQ(fs::file_size(recordPath()), 43u);
    ASSERT_TRUE(check->writeRecord({-5, "{\"a\":\"\\\\\"}"}));
    EXPECT_EQ(contents(recordPath()), "{\"version\":1,\"checked_at\":-5,\"feed\":\"{\\\"a\\\":\\\"\\\\\\\\\\\"}\"}\n");
    const Record back = check->readRecord();
    EXPECT_EQ(back.checkedAt, -5);
    EXPECT_EQ(back.feed, "{\"a\":\"\\\\\"}");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a temporary was left";
}

// Each field is read on its own and falls back to 0 or empty. checked_at must be an integral
// number inside int64: 1e3 gives 1000, LLONG_MIN is exact and kept, 9223372036854775807 rounds to
// 2^63 and is dropped. feed must be a string that parses as JSON, an array included. The first of
// duplicate keys decides, even when it has the wrong type. A file of 65536 bytes is read; at 65537
// bytes the whole record reads as empty.
TEST_F(UpdateCheckTest, RecordReadsLeniently) {
    struct Case {
        std::optional<std::string> text;  // none: no file
        long long checkedAt;
        std::string feed;
    };
    const std::string padded = R"({"checked_at":5,"feed":"{}")";
    const Case cases[] = {
        {std::nullopt, 0, ""},
        {"", 0, ""},
        {"garbage", 0, ""},
        {"[1]", 0, ""},
        {R"({ "feed" : "{}" , "checked_at" : 42, "extra": [true] })", 42, "{}"},
        {R"({"checked_at":1.5,"feed":"{}"})", 0, "{}"},
        {R"({"checked_at":"100"})", 0, ""},
        {R"({"checked_at":1e3})", 1000, ""},
        {R"({"checked_at":-0})", 0, ""},
        {R"({"checked_at":1e300})", 0, ""},
        {R"({"checked_at":-9223372036854775808})", LLONG_MIN, ""},
        {R"({"checked_at":9223372036854775807})", 0, ""},
        {R"({"checked_at":5,"checked_at":9})", 5, ""},
        {R"({"feed":5,"checked_at":7})", 7, ""},
        {R"({"feed":"not json"})", 0, ""},
        {R"({"feed":"[1,2]"})", 0, "[1,2]"},
        {R"({"feed":"{}","feed":"[]"})", 0, "{}"},
        {R"({"feed":7,"feed":"[]"})", 0, ""},
        {padded + std::string(65536 - padded.size() - 1, ' ') + "}", 5, "{}"},
        {padded + std::string(65536 - padded.size(), ' ') + "}", 0, ""},
    };
    auto check = make();
    for (const Case& c : cases) {
        fs::remove(recordPath());
        if (c.text) put(recordPath(), *c.text);
        const Record record = check->readRecord();
        const std::string shown = c.text ? c.text->substr(0, 60) : "(no file)";
        EXPECT_EQ(record.checkedAt, c.checkedAt) << shown;
        EXPECT_EQ(record.feed, c.feed) << shown;
    }
}

// writeFile writes 65537 bytes, but readFile refuses anything over 65536. The final count of two
// entries is "f" and the "new" folder, so no temporary was left.
TEST_F(UpdateCheckTest, FilesAreCappedAndReplacedWhole) {
    const fs::path path = temp.path() / "f";
    EXPECT_FALSE(UpdateCheck::readFile(path));
    for (const std::size_t size : {std::size_t{0}, std::size_t{65536}}) {
        ASSERT_TRUE(UpdateCheck::writeFile(path, std::string(size, 'a')));
        EXPECT_EQ(UpdateCheck::readFile(path), std::string(size, 'a'));
    }
    ASSERT_TRUE(UpdateCheck::writeFile(path, std::string(65537, 'a')));
    EXPECT_FALSE(UpdateCheck::readFile(path));
    EXPECT_FALSE(UpdateCheck::readFile(temp.path())) << "a folder is not a file";
    EXPECT_TRUE(UpdateCheck::writeFile(temp.path() / "new" / "deeper" / "f", "x")) << "missing folders are made";
    EXPECT_FALSE(UpdateCheck::writeFile(path / "below-a-file", "x"));
    EXPECT_FALSE(UpdateCheck::writeFile(temp.path(), "x")) << "a folder cannot be replaced by a file";
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2)
        << "a temporary was left";
}

// Holds the size of every file this process writes under `bytes` for one scope; a write past it
// fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, so an oversized write returns an error
    // instead of ending the process. The limit is process-wide, and the destructor restores the
    // old limit before the old handler.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

// The record goes through the durable file writer: a link at the record's name is replaced, never
// written through, and a write that fails half way leaves the old record whole, nothing beside it,
// and no fetch.
TEST_F(UpdateCheckTest, RecordWritesReplaceALinkAndAFailedOneKeepsTheOldRecord) {
    const fs::path outside = temp.path() / "outside.json";
    const std::string planted = UpdateCheck::recordLine({kNow - 600, feedFor("0.4.12", "/downloads")});
    put(outside, planted);
    fs::create_directories(folder);
    fs::create_symlink(outside, recordPath());
    const auto names = [this] {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        return found;
    };

    auto check = make();
    check->checkIfDue();  // a link is no record: due at once
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(contents(outside), planted) << "the record was written through the link";
    EXPECT_FALSE(fs::is_symlink(recordPath()));
    const std::string written = UpdateCheck::recordLine({kNow, reply.body});
    EXPECT_EQ(contents(recordPath()), written);

    now += 600;
    {
        const FileSizeLimit limit(16);  // the new record's first 16 bytes are written, then the rest fails
        check->checkIfDue();
    }
    // The stamp could not be stored, so no fetch follows, and the old record stays whole because
    // the partly written temporary is discarded.
    EXPECT_EQ(fetches, 1) << "fetched although the check time could not be stored";
    EXPECT_EQ(contents(recordPath()), written);
    EXPECT_EQ(names(), std::vector<std::string>{"updates.json"}) << "a temporary was left";

    check->checkIfDue();  // the limit gone, the same check stores its time and fetches
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(contents(recordPath()), UpdateCheck::recordLine({now, reply.body}));
}

struct NoticeCase {
    std::string feed;
    std::optional<std::string> version;  // expected notice version; none: no notice
    std::string page = "/downloads";
};

// A version is exactly three dot-separated runs of one to four digits, compared by numeric value,
// so 00.004.0012 beats 0.4.11 while 12345.0.0 and 0.4.11-beta are refused; only a strictly newer
// one notices. The passing pages start with one '/', run to at most 100 bytes and use only
// letters, '-', '_', '#' and '/'. At each level the first of duplicate keys decides, and the
// notice's URL is siteOrigin() followed by the page.
TEST_F(UpdateCheckTest, NoticeOnlyForANewerVersionAndAValidPage) {
    const std::string page100 = "/" + std::string(99, 'p');
    const NoticeCase cases[] = {
        {feedFor("0.4.12", "/downloads"), "0.4.12"},
        {feedFor("0.4.11", "/downloads"), std::nullopt},
        {feedFor("0.4.10", "/downloads"), std::nullopt},
        {feedFor("0.3.99", "/downloads"), std::nullopt},
        {feedFor("0.5.0", "/downloads"), "0.5.0"},
        {feedFor("1.0.0", "/downloads"), "1.0.0"},
        {feedFor("9999.9999.9999", "/downloads"), "9999.9999.9999"},
        {feedFor("00.004.0012", "/downloads"), "00.004.0012"},
        {feedFor("00.004.0011", "/downloads"), std::nullopt},
        {feedFor("1.0", "/downloads"), std::nullopt},
        {feedFor("0.4.11-beta", "/downloads"), std::nullopt},
        {feedFor("0.4.12 ", "/downloads"), std::nullopt},
        {feedFor(" 0.4.12", "/downloads"), std::nullopt},
        {feedFor("12345.0.0", "/downloads"), std::nullopt},
        {feedFor("0.4.12.1", "/downloads"), std::nullopt},
        {feedFor("0..12", "/downloads"), std::nullopt},
        {feedFor("+1.0.0", "/downloads"), std::nullopt},
        {feedFor("", "/downloads"), std::nullopt},
        {feedFor("0.4.12", "/"), "0.4.12", "/"},
        {feedFor("0.4.12", "/a-b_c#d"), "0.4.12", "/a-b_c#d"},
        {feedFor("0.4.12", page100), "0.4.12", page100},
        {feedFor("0.4.12", page100 + "p"), std::nullopt},
        {feedFor("0.4.12", ""), std::nullopt},
        {feedFor("0.4.12", "//host"), std::nullopt},
        {feedFor("0.4.12", "downloads"), std::nullopt},
        {feedFor("0.4.12", "/file.html"), std::nullopt},
        {feedFor("0.4.12", "/a?b"), std::nullopt},
        {feedFor("0.4.12", "/a%2e"), std::nullopt},
        {feedFor("0.4.12", "/a:b"), std::nullopt},
        {feedFor("0.4.12", "/a b"), std::nullopt},
        {feedFor("0.4.12", "/\xC3\xA9"), std::nullopt},
        {feedFor("0.4.12", "/a\\\\b"), std::nullopt},
        {R"({"ombrevallis":"0.4.12"})", std::nullopt},
        {R"({"ombrevallis":{"version":"0.4.12"}})", std::nullopt},
        {R"({"ombrevallis":{"version":"0.4.12","page":5}})", std::nullopt},
        {R"({"ombrevallis":{"version":"0.4.12","page":"/downloads","version":"9.9.9"}})", "0.4.12"},
        {R"({"ombrevallis":{"version":"0.4.10","page":"/x"},"ombrevallis":{"version":"0.4.12","page":"/x"}})",
         std::nullopt},
        {R"({"ombrevallis":{"version":"0.4.12","page":"/downloads"},"ombrevallis":5})", "0.4.12"},
        {R"({"other":{"version":"9.0.0","page":"/x"}})", std::nullopt},
        {"{}", std::nullopt},
        {R"([{"ombrevallis":{"version":"0.4.12","page":"/x"}}])", std::nullopt},
        {"", std::nullopt},
    };
    auto check = make();
    for (const NoticeCase& c : cases) {
        const auto notice = check->noticeFrom({0, c.feed});
        ASSERT_EQ(notice.has_value(), c.version.has_value()) << c.feed;
        if (!notice) continue;
        EXPECT_EQ(notice->version, *c.version) << c.feed;
        EXPECT_EQ(notice->url, siteOrigin() + c.page) << c.feed;
    }
    // With an own version of only two parts, no feed can count as newer.
    auto badCurrent = make(folder, "0.4");
    EXPECT_FALSE(badCurrent->noticeFrom({0, feedFor("9.9.9", "/x")})) << "an invalid own version never notices";
}

// The generation is 1 once the constructor has read the record and rises only when the published
// notice changes: same feed, no change; a new version or page, plus one; the notice vanishing,
// plus one; "{}" after that, no change.
TEST_F(UpdateCheckTest, ReloadPublishesTheRecordAndCountsChanges) {
    putRecord("0", fernhollow::json::quote(feedFor("0.4.12", "/downloads")));
    auto check = make();
    EXPECT_EQ(check->currentGeneration(), 1) << "the constructor reads the record";
    ASSERT_TRUE(check->currentNotice());
    EXPECT_EQ(check->currentNotice()->url, siteOrigin() + "/downloads");

    struct Step {
        std::string feed;
        int generation;
        bool notice;
    };
    const Step steps[] = {
        {feedFor("0.4.12", "/downloads"), 1, true},  // unchanged
        {feedFor("0.4.13", "/downloads"), 2, true},  // another version
        {feedFor("0.4.13", "/elsewhere"), 3, true},  // another page
        {feedFor("0.4.11", "/elsewhere"), 4, false}, {"{}", 4, false},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(check->writeRecord({0, step.feed}));
        check->reload();
        EXPECT_EQ(check->currentGeneration(), step.generation) << step.feed;
        EXPECT_EQ(check->currentNotice().has_value(), step.notice) << step.feed;
    }
}

TEST_F(UpdateCheckTest, MarkerSwitchesChecksOffAndOn) {
    putRecord("0", fernhollow::json::quote(feedFor("0.4.12", "/downloads")));
    const std::optional<std::string> record = contents(recordPath());
    auto check = make();
    auto other = make();
    ASSERT_TRUE(check->currentNotice());
    const int generation = check->currentGeneration();

    // Switching off writes a 74-byte marker, clears the notice and bumps the generation; every
    // instance on the folder then skips its checks without touching the record. Switching on
    // removes the marker and brings back the notice from the record without a fetch; a repeated
    // switch-on changes nothing.
    check->setEnabled(false);
    EXPECT_EQ(contents(folder / "updates-off"),
              "The Fernhollow plug-ins do not check for updates while this file is here.\n");
    EXPECT_EQ(fs::file_size(folder / "updates-off"), 74u);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(check->currentNotice());
    EXPECT_EQ(check->currentGeneration(), generation + 1);
    check->checkIfDue();
    other->checkIfDue();
    other->reload();
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(other->isEnabled()) << "every instance sharing the folder is switched off";
    EXPECT_EQ(contents(recordPath()), record);

    check->setEnabled(true);
    EXPECT_FALSE(fs::exists(folder / "updates-off"));
    EXPECT_TRUE(check->isEnabled());
    ASSERT_TRUE(check->currentNotice()) << "the recorded notice returns without a fetch";
    EXPECT_EQ(check->currentGeneration(), generation + 2);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(contents(recordPath()), record);
    check->setEnabled(true);
    EXPECT_EQ(check->currentGeneration(), generation + 2);
}

TEST_F(UpdateCheckTest, MarkerIsAnyEntryButADanglingLink) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& marker);
        bool off;
    };
    // Any entry at the marker's name, its content and kind ignored, switches checks off, except a
    // link whose target is missing.
    const Case cases[] = {
        {"file", [](const fs::path& m) { put(m, ""); }, true},
        {"folder", [](const fs::path& m) { fs::create_directories(m); }, true},
        {"link to a file",
         [](const fs::path& m) {
             put(m.parent_path() / "target", "");
             fs::create_symlink("target", m);
         },
         true},
        {"dangling link", [](const fs::path& m) { fs::create_symlink("nowhere", m); }, false},
    };
    for (const Case& c : cases) {
        // Its own folder per case, so one case's marker or record cannot reach the next.
        TempFolder own;
        fs::create_directories(own.path());
        c.plant(own.path() / "updates-off");
        auto check = make(own.path());
        check->checkIfDue();
        EXPECT_EQ(check->isEnabled(), !c.off) << c.name;
        EXPECT_EQ(fetches, c.off ? 0 : 1) << c.name;
        EXPECT_EQ(fs::exists(own.path() / "updates.json"), !c.off) << c.name;
        fetches = 0;
    }
}

// What can stand at the record's or the marker's name.
enum class Entry { kRegular, kFifo, kFolder, kLink, kOversized };

const char* entryName(Entry entry) {
    switch (entry) {
        case Entry::kRegular:
            return "regular file";
        case Entry::kFifo:
            return "FIFO";
        case Entry::kFolder:
            return "folder";
        case Entry::kLink:
            return "link to a regular file";
        case Entry::kOversized:
            return "oversized file";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Replaces whatever stands at path with an entry of that kind; the files hold text (the oversized
// one followed by enough spaces to pass the cap, so it is still the same JSON).
void plant(const fs::path& path, Entry entry, const std::string& text) {
    // Removes whatever stood there first, so a folder or a FIFO from the previous kind is gone.
    // The link is relative, to elsewhere/<name> beside it, and the text goes to that target; the
    // oversized file adds kMaxFileBytes spaces, which pushes it past the cap while leaving the
    // JSON the same.
    std::error_code ignored;
    fs::remove_all(path, ignored);
    switch (entry) {
        case Entry::kRegular:
            put(path, text);
            break;
        case Entry::kFifo:
            // ASSERT_EQ returns from plant only; the calling test goes on.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Entry::kFolder:
            put(path / "inside", text);
            break;
        case Entry::kLink:
            put(path.parent_path() / "elsewhere" / path.filename(), text);
            fs::create_symlink(fs::path("elsewhere") / path.filename(), path);
            break;
        case Entry::kOversized:
            put(path, text + std::string(fernhollow::updates::kMaxFileBytes, ' '));
            break;
    }
}

// A reader stuck in opening a FIFO waits for a writer: open it for writing and close it again,
// so that a failing test ends instead of hanging.
void releaseFifoReaders(const fs::path& path) {
    // A non-blocking write open of a FIFO succeeds only while some reader has it open, and that
    // open lets a blocked reader's open return; closing again gives the reader end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

template <typename Done>
bool within10s(Done done) {
    // Polls done every millisecond until it holds or ten seconds on the steady clock pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The real worker, running one real tick each time the test asks for one, so that entries are
// planted between ticks and never during one.
class SteppedWorker {
public:
    explicit SteppedWorker(std::shared_ptr<UpdateCheck> check) {
        // The hook runs a real tick only while done trails asked, so each call of tick yields
        // exactly one tick however often the hook is called.
        worker.start(
            [this, tick = fernhollow::updates::updateTickHook(std::move(check))] {
                if (done.load() < asked.load()) {
                    tick();
                    ++done;
                }
            },
            std::chrono::milliseconds(0), std::chrono::milliseconds(1));
    }
    // One tick; false when it did not finish, after releasing whatever held it in a FIFO.
    bool tick(const fs::path& fifo) {
        // When ten seconds pass, FIFO readers are released until the tick ends, so the test
        // reports false instead of hanging.
        ++asked;
        if (within10s([this] { return done.load() == asked.load(); })) return true;
        while (done.load() < asked.load()) {
            releaseFifoReaders(fifo);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void stop() { worker.stop(); }

private:
    std::atomic<int> asked{0};
    std::atomic<int> done{0};
    fernhollow::updates::UpdateWorker worker;
};

// The record and the marker of every kind, planted before the instance is made or while its
// worker runs. Nothing may block; the record counts only as a regular file of at most the cap at
// its own name (anything else reads as no record: due at once), while the marker counts as soon
// as any entry stands there, whatever it is and holds.
TEST_F(UpdateCheckTest, RecordAndMarkerOfEveryKindNeverBlock) {
    // The planted record is stamped kNow, so with now at kNow a regular record is not due; the
    // fetched reply carries 0.4.13, so any fetch shows up as a changed notice.
    const std::string record = UpdateCheck::recordLine({kNow, feedFor("0.4.12", "/downloads")});
    reply = HttpResult{200, feedFor("0.4.13", "/downloads"), 0};
    struct Case {
        bool marker;  // the entry is the marker (with the record above as a regular file); else the record
        Entry entry;
        std::optional<std::string> noticeAtCreation;
        int fetches;  // by the tick after planting
        std::optional<std::string> noticeAfterTick;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {false, Entry::kRegular, "0.4.12", 0, "0.4.12"},
        {false, Entry::kFifo, none, 1, "0.4.13"},  // the stamp replaces the FIFO with a record
        {false, Entry::kFolder, none, 0, none},    // no stamp over a folder, so no fetch
        {false, Entry::kLink, none, 1, "0.4.13"},  // the stamp replaces the link, not its target
        {false, Entry::kOversized, none, 1, "0.4.13"},
        {true, Entry::kRegular, none, 0, none},
        {true, Entry::kFifo, none, 0, none},
        {true, Entry::kFolder, none, 0, none},
        {true, Entry::kLink, none, 0, none},
        {true, Entry::kOversized, none, 0, none},
    };
    for (const Case& c : cases) {
        for (const bool whileRunning : {false, true}) {
            const std::string what = std::string(c.marker ? "marker: " : "record: ") + entryName(c.entry) +
                                     (whileRunning ? ", planted while the worker runs" : ", planted before creation");
            TempFolder own;
            const fs::path path = own.path() / (c.marker ? "updates-off" : "updates.json");
            // The regular record is always put first, so marker cases have a valid record and
            // record cases replace it with the planted kind.
            put(own.path() / "updates.json", record);
            if (!whileRunning) plant(path, c.entry, c.marker ? "" : record);
            fetches = 0;

            // The constructor reads the record on the thread that makes the instance: the host's.
            auto made = std::async(std::launch::async, [&] { return std::shared_ptr<UpdateCheck>(make(own.path())); });
            if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << what << ": creating the instance blocked";
                while (made.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                    releaseFifoReaders(path);
            }
            const std::shared_ptr<UpdateCheck> check = made.get();
            SteppedWorker worker(check);
            if (whileRunning) {
                ASSERT_TRUE(worker.tick(path)) << what;
                // The first tick must publish 0.4.12 from the good record before the entry is
                // planted.
                EXPECT_EQ(check->currentNotice().value_or(fernhollow::updates::Notice{}).version, "0.4.12") << what;
                plant(path, c.entry, c.marker ? "" : record);
            } else {
                EXPECT_EQ(check->isEnabled(), !c.marker) << what;
                EXPECT_EQ(check->currentNotice() ? std::optional(check->currentNotice()->version) : none,
                          c.noticeAtCreation)
                    << what;
            }
            // Stopped before the counts are checked, so no tick can run during the checks.
            EXPECT_TRUE(worker.tick(path)) << what << ": the worker's tick blocked";
            worker.stop();

            EXPECT_EQ(fetches, c.fetches) << what;
            EXPECT_EQ(check->isEnabled(), !c.marker) << what;
            EXPECT_EQ(check->currentNotice() ? std::optional(check->currentNotice()->version) : none, c.noticeAfterTick)
                << what;
            // For a link, its target must keep what was planted; a stamp replaces only the link
            // itself.
            if (c.entry == Entry::kLink) {
                EXPECT_EQ(contents(own.path() / "elsewhere" / path.filename()), c.marker ? "" : record)
                    << what << ": the link's target changed";
            }
        }
    }
}

TEST_F(UpdateCheckTest, EnvironmentReplacesTheFeedUrl) {
    {
        // The override is used as given, query included, in place of the configured URL.
        ScopedEnv env(kEnvUrl, "http://127.0.0.1:1/custom.json?x=1");
        auto check = make();
        check->checkIfDue();
        EXPECT_EQ(fetchedUrl, "http://127.0.0.1:1/custom.json?x=1");
    }
    {
        ScopedEnv env(kEnvUrl, "");
        auto check = make();
        // An empty value leaves the configured URL in place.
        EXPECT_EQ(check->config.feedUrl, "http://127.0.0.1:9/updates.json") << "an empty override is ignored";
    }
}

TEST(UpdateSite, OriginFeedAndFolder) {
    // The origin is https and has no trailing slash, so appending a page that starts with '/'
    // gives one slash between them.
    const std::string& origin = siteOrigin();
    EXPECT_EQ(origin.rfind("https://", 0), 0u);
    EXPECT_NE(origin.back(), '/');
    EXPECT_EQ(fernhollow::updates::feedUrl(), origin + "/updates.json");
    EXPECT_EQ(fernhollow::updates::updatesFolder("/data"), fs::path("/data/Fernhollow/Updates"));
}

// The defaults end to end: the real GET against a loopback server, the wall clock and the
// platform's network permission.
TEST(UpdateCheckDefaults, FetchFromALoopbackFeed) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply::ok(feedFor("0.5.0", "/downloads")); });
    // The override points the default fetch at the loopback server; the feedUrl set below is the
    // value it replaces.
    ScopedEnv env(kEnvUrl, server.url("/updates.json").c_str());
    TempFolder temp;
    // now, fetch and mayUseNetwork are left unset, so the defaults run: wall clock, a real GET and
    // the platform's permission.
    Config config;
    config.product = "ombrevallis";
    config.currentVersion = "0.4.11";
    config.directory = temp.path();
    config.feedUrl = "http://127.0.0.1:9/unused.json";
    UpdateCheck check(std::move(config));
    ASSERT_TRUE(isLoopbackUrl(check.config.feedUrl)) << check.config.feedUrl;
    ASSERT_EQ(check.config.feedUrl, server.url("/updates.json"));

    const auto wallClock = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The stamp must fall between wall-clock readings taken before and after the check.
    const long long before = wallClock();
    check.checkIfDue();
    check.reload();
    const long long after = wallClock();
    ASSERT_EQ(server.requests().size(), 1u);
    const Record record = check.readRecord();
    EXPECT_GE(record.checkedAt, before);
    EXPECT_LE(record.checkedAt, after);
    const auto notice = check.currentNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->version, "0.5.0");
    EXPECT_EQ(notice->url, siteOrigin() + "/downloads");
    // The stamp just written makes this second check not due, so the server still counts one
    // request.
    check.checkIfDue();
    EXPECT_EQ(server.requests().size(), 1u) << "fetched again within the interval";
}

}  // namespace

}  // namespace ovtest
