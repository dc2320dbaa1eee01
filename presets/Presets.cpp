#include "presets/Presets.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileReplacement.h"
#include "presets/Files.h"

namespace fernhollow::presets {

namespace fs = std::filesystem;

namespace {

// Numbered candidates "name-1" .. "name-999" follow the plain file when it holds another preset.
constexpr int kCandidates = 1000;

constexpr std::string_view kFallbackName = "Preset";

// Splits off the next line (without its line feed and one carriage return before it).
std::string_view takeLine(std::string_view& rest) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Appends bytes until contents holds total bytes or the file ends; false on a read error.
bool readUpTo(int fd, std::string& contents, std::size_t total) {
    char buffer[16384];
    while (contents.size() < total) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, total - contents.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool isOverPresetSize(const struct stat& status) { return status.st_size > static_cast<off_t>(kMaxPresetBytes); }

enum class ReadResult { kRead, kNotAPreset, kTooLarge };

// The file's bytes when it is a regular file of at most kMaxPresetBytes whose first line is the
// header. A device, FIFO or folder is refused before it is opened; the open is non-blocking and
// the type checked again on the open file, in case the entry changed in between. A regular file
// over the limit is refused unread; one whose first line is not the header costs one short read.
ReadResult readPresetBytes(const Format& format, const fs::path& file, std::string& contents) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return ReadResult::kNotAPreset;
    if (isOverPresetSize(status)) return ReadResult::kTooLarge;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadResult::kNotAPreset;
    // The header, one carriage return and the line feed: enough to know whether the first line is
    // the header.
    const std::size_t firstLineBytes = std::char_traits<char>::length(format.header) + 2;
    ReadResult result = ReadResult::kNotAPreset;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        if (isOverPresetSize(status)) {
            result = ReadResult::kTooLarge;
        } else if (readUpTo(fd, contents, firstLineBytes)) {
            std::string_view prefix = contents;
            // One byte past the limit tells a file that grew since the status was read.
            if (takeLine(prefix) == format.header && readUpTo(fd, contents, kMaxPresetBytes + 1))
                result = contents.size() <= kMaxPresetBytes ? ReadResult::kRead : ReadResult::kTooLarge;
        }
    }
    ::close(fd);
    return result;
}

std::string notAPreset(const Format& format, const fs::path& file) {
    return std::string("not an ") + format.displayName + " preset: " + file.filename().string();
}

std::string tooLarge(const fs::path& file) { return "the preset file is too large: " + file.filename().string(); }

// A save under this name may write the first candidate that is free (or whose status cannot be
// read) or that already holds a preset of exactly this name; none when all hold something else.
std::optional<fs::path> ownOrFreePath(const Format& format, const fs::path& folder, std::string_view name) {
    const fs::path first = files::pathForName(folder, name, format.extension, kFallbackName);
    const std::string base = first.stem().string();
    for (int n = 0; n < kCandidates; ++n) {
        const fs::path candidate = n == 0 ? first : folder / (base + "-" + std::to_string(n) + format.extension);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) != 0) return candidate;
        SavedPreset existing;
        std::string ignored;
        if (readPreset(format, candidate, existing, ignored) && existing.name == name) return candidate;
    }
    return std::nullopt;
}

}  // namespace

fs::path userPresetDirectory(const Format& format, const fs::path& base) { return base / format.folder / "Presets"; }

std::vector<SavedPreset> listPresets(const Format& format, const fs::path& folder) {
    std::vector<SavedPreset> presets;
    for (const fs::path& file : files::filesWithExtension(folder, format.extension)) {
        SavedPreset preset;
        std::string ignored;
        if (readPreset(format, file, preset, ignored)) presets.push_back(std::move(preset));
    }
    // std::string compares bytes as unsigned values, so "B" < "a" < "b" and a prefix comes first.
    std::sort(presets.begin(), presets.end(),
              [](const SavedPreset& a, const SavedPreset& b) { return a.name < b.name; });
    return presets;
}

bool readPreset(const Format& format, const fs::path& file, SavedPreset& preset, std::string& error) {
    std::string contents;
    switch (readPresetBytes(format, file, contents)) {
        case ReadResult::kRead:
            break;
        case ReadResult::kNotAPreset:
            error = notAPreset(format, file);
            return false;
        case ReadResult::kTooLarge:
            error = tooLarge(file);
            return false;
    }
    return readPresetText(format, contents, file, preset, error);
}

bool readPresetText(const Format& format, std::string_view contents, const fs::path& file, SavedPreset& preset,
                    std::string& error) {
    std::string_view rest = contents;
    if (rest.empty() || takeLine(rest) != format.header) {
        error = notAPreset(format, file);
        return false;
    }

    preset = SavedPreset{};
    bool stateReadable = false;
    while (!rest.empty()) {
        const std::string_view line = takeLine(rest);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "name") {
            preset.name = value;
        } else if (key == "state") {
            // The last state line decides.
            stateReadable = fromBase64(value, preset.state) && !preset.state.empty();
        }
    }

    if (!stateReadable) {
        error = "the preset has no readable state: " + file.filename().string();
        return false;
    }
    if (preset.name.empty()) preset.name = file.stem().string();
    preset.path = file;
    return true;
}

bool writePreset(const Format& format, const fs::path& folder, std::string_view name,
                 const std::vector<std::uint8_t>& state, std::string& error) {
    const std::optional<fs::path> target = ownOrFreePath(format, folder, name);
    if (!target) {
        // Every candidate holds another preset: overwriting one would lose it.
        error = "could not write " + files::pathForName(folder, name, format.extension, kFallbackName).string();
        return false;
    }

    std::string nameLine(name);
    std::replace_if(
        nameLine.begin(), nameLine.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');

    std::string contents = format.header;
    contents += "\nname=";
    contents += nameLine;
    contents += "\nstate=";
    contents += toBase64(state);
    contents += '\n';
    return files::replaceFile(*target, contents, error);
}

fs::path presetPathForName(const Format& format, const fs::path& folder, std::string_view name) {
    if (std::optional<fs::path> path = ownOrFreePath(format, folder, name)) return *path;
    return files::pathForName(folder, name, format.extension, kFallbackName);
}

}  // namespace fernhollow::presets
