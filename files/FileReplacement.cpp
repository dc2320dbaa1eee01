#include "files/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fernhollow::files {

namespace fs = std::filesystem;

namespace {

// Fresh names to try before giving up; a clash of 64 random bits means something is wrong.
constexpr int kNameAttempts = 16;

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    // Without the kernel's pool (very early boot): unlikely to repeat, and a clash is caught by
    // the exclusive create anyway.
    // Atomic: the preset saves on the main thread and the update check's worker both write.
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(::getpid()) << 40) ^ ticks ^ (++counter * 0x9E3779B97F4A7C15ull);
}

// The random part of a temporary's name, kTemporaryRandomDigits digits.
std::string randomPart(std::uint64_t bits) {
    static_assert(kTemporaryRandomDigits == 2 * sizeof bits);
    char text[kTemporaryRandomDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes one temporary when it is abandoned: a regular file (not a link), untouched since the
// cut-off, and not locked by a writer. The lock is taken on the entry itself and held while it
// is removed, so a writer that still holds it keeps its file.
void removeIfAbandoned(const fs::path& path, std::time_t cutOff) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_mtime > cutOff) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    struct stat now {};
    if (::fstat(fd, &opened) == 0 && sameEntry(before, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &now) == 0 && sameEntry(now, opened))
        ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

FileReplacement::FileReplacement(fs::path targetPath, fs::path tempPath, int file)
    : target(std::move(targetPath)), temp(std::move(tempPath)), fd(file) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target(std::move(other.target)),
      temp(std::move(other.temp)),
      fd(std::exchange(other.fd, -1)),
      written(other.written),
      committed(std::exchange(other.committed, true)) {}

FileReplacement::~FileReplacement() {
    if (fd >= 0) ::close(fd);
    if (!committed) ::unlink(temp.c_str());
}

std::optional<FileReplacement> FileReplacement::begin(const fs::path& target) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path temp = target.native() + "." + randomPart(randomBits()) + std::string(kTemporarySuffix);
        // Exclusive and without following links: nothing that stands at the name is written through.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The lock tells other writers' clean-up that this file is in use. Where the file
            // system has no locks, the age alone protects it.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return FileReplacement(target, std::move(temp), fd);
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool FileReplacement::write(std::string_view contents) {
    if (fd < 0 || written) return false;
    // The data reaches the disk before the rename, so a crash leaves the old file or the new one.
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(std::exchange(fd, -1)) == 0) && ok;
    written = ok;
    return ok;
}

bool FileReplacement::commit() {
    if (!written || committed) return false;
    committed = ::rename(temp.c_str(), target.c_str()) == 0;
    return committed;
}

bool replaceFile(const fs::path& target, std::string_view contents, std::string& error) {
    // A failure to create the folder shows up as a failed write below.
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    removeAbandonedTemporaries(target.parent_path());

    std::optional<FileReplacement> replacement = FileReplacement::begin(target);
    if (replacement && replacement->write(contents) && replacement->commit()) return true;
    // The replacement removes its temporary as it goes.
    error = "could not write " + target.string();
    return false;
}

bool isTemporaryName(std::string_view fileName) {
    if (!fileName.ends_with(kTemporarySuffix)) return false;
    fileName.remove_suffix(kTemporarySuffix.size());
    // The target's name (never empty), a dot, then the random part.
    if (fileName.size() < kTemporaryRandomDigits + 2) return false;
    const std::string_view random = fileName.substr(fileName.size() - kTemporaryRandomDigits);
    return fileName[fileName.size() - kTemporaryRandomDigits - 1] == '.' &&
           std::all_of(random.begin(), random.end(), isLowerHexDigit);
}

void removeAbandonedTemporaries(const fs::path& folder, std::chrono::system_clock::time_point now) {
    const std::time_t cutOff = std::chrono::system_clock::to_time_t(now - kAbandonedAfter);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (isTemporaryName(name)) removeIfAbandoned(it->path(), cutOff);
    }
}

}  // namespace fernhollow::files
