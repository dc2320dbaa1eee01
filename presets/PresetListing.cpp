#include "presets/PresetListing.h"

#include <algorithm>
#include <sys/stat.h>

#include "presets/Files.h"

namespace fernhollow::presets {

namespace fs = std::filesystem;

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool before(const timespec& t, const timespec& limit) {
    return t.tv_sec < limit.tv_sec || (t.tv_sec == limit.tv_sec && t.tv_nsec < limit.tv_nsec);
}

}  // namespace

bool PresetListing::Status::operator==(const Status& other) const {
    return type == other.type && device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

PresetListing::Status PresetListing::statusFrom(const struct stat& s) {
    return {static_cast<mode_t>(s.st_mode & S_IFMT), s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim};
}

bool PresetListing::settledBefore(const Status& status, const timespec& walkStart) const {
    using namespace std::chrono;
    const nanoseconds limitNs = seconds(walkStart.tv_sec) + nanoseconds(walkStart.tv_nsec) - settle;
    const seconds limitS = floor<seconds>(limitNs);
    const timespec limit{static_cast<time_t>(limitS.count()), static_cast<long>((limitNs - limitS).count())};
    return before(status.modified, limit) && before(status.changed, limit);
}

const std::vector<SavedPreset>& PresetListing::presets(const fs::path& folder) {
    struct stat folderStat {};
    const bool isFolder = ::stat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode);
    const Status status = statusFrom(folderStat);
    if (isFolder && folderTrusted && folder == folderPath && status == folderStatus) return listed;

    // Nothing of the last walk stands until this one is complete.
    folderTrusted = false;
    listed.clear();
    if (folder != folderPath) files.clear();
    folderPath = folder;
    if (!isFolder) {
        files.clear();
        return listed;
    }
    timespec walkStart{};
    ::clock_gettime(CLOCK_REALTIME, &walkStart);

    // The status of each file is taken before it is read: a change after that shows as a new
    // status at the next call.
    std::unordered_map<std::string, File> seen;
    for (files::FoundFile& found : files::filesWithExtensionAndStatus(folder, format.extension)) {
        File file;
        file.status = statusFrom(found.status);
        const fs::path& path = found.path;
        std::string fileName = path.filename().string();
        const auto kept = files.find(fileName);
        if (kept != files.end() && kept->second.trusted && kept->second.status == file.status) {
            file = std::move(kept->second);
        } else {
            SavedPreset preset;
            std::string ignored;
            file.readable = readPreset(format, path, preset, ignored);
            file.name = std::move(preset.name);
            file.trusted = settledBefore(file.status, walkStart);
        }
        if (file.readable) listed.push_back({file.name, {}, path});
        seen.emplace(std::move(fileName), std::move(file));
    }
    files = std::move(seen);
    // std::string compares bytes as unsigned values, as listPresets sorts.
    std::sort(listed.begin(), listed.end(), [](const SavedPreset& a, const SavedPreset& b) { return a.name < b.name; });
    folderStatus = status;
    folderTrusted = settledBefore(status, walkStart);
    return listed;
}

}  // namespace fernhollow::presets
