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
    const bool wholeSeconds = status.modified.tv_nsec == 0 && status.changed.tv_nsec == 0;
    const nanoseconds limitNs =
        seconds(walkStart.tv_sec) + nanoseconds(walkStart.tv_nsec) - (wholeSeconds ? kWholeSecondSettle : settle);
    const seconds limitS = floor<seconds>(limitNs);
    const timespec limit{static_cast<time_t>(limitS.count()), static_cast<long>((limitNs - limitS).count())};
    return before(status.modified, limit) && before(status.changed, limit);
}

const std::vector<SavedPreset>& PresetListing::presets(const fs::path& folder) {
    struct stat folderStat {};
    const bool isFolder = ::stat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode);
    const Status status = statusFrom(folderStat);
    if (isFolder && folderTrusted && folder == folderPath && status == folderStatus) return listed;

    // Nothing of the last walk stands for the folder until this one is complete.
    folderTrusted = false;
    // Inode numbers tell files apart only within one folder: one made anew in its place (or
    // another one's) starts from nothing.
    const bool sameFolder =
        folder == folderPath && status.device == folderStatus.device && status.inode == folderStatus.inode;
    if (!sameFolder || !isFolder) {
        files.clear();
        listed.clear();
    }
    folderPath = folder;
    if (!isFolder) return listed;
    timespec walkStart{};
    ::clock_gettime(CLOCK_REALTIME, &walkStart);
    ++walks;

    // A trusted regular file listed under its name and inode number as before is kept without a
    // status taken: a save replaces its file by a rename, so a changed preset comes with another
    // inode. Every other file's status is taken before it is read: a change after that shows as a
    // new status at the next call. The listing is patched when presets only came in, and made
    // anew when one went or changed its name.
    std::size_t found = 0;  // files of the folder this walk met
    const auto keptAsItWas = [&](std::string_view fileName, ino_t listedInode) {
        const auto kept = files.find(fileName);
        if (kept == files.end() || !kept->second.trusted || kept->second.listedInode != listedInode) return false;
        kept->second.walk = walks;
        ++found;
        return true;
    };
    bool remake = listed.empty();
    std::vector<SavedPreset> added;
    for (files::FoundFile& entry : files::filesWithExtensionAndStatus(folder, format.extension, keptAsItWas)) {
        ++found;
        const Status fileStatus = statusFrom(entry.status);
        const auto kept = files.find(entry.name);
        if (kept != files.end() && kept->second.trusted && kept->second.status == fileStatus) {
            kept->second.listedInode = entry.listedInode;
            kept->second.walk = walks;
            continue;
        }
        SavedPreset preset;
        std::string ignored;
        File file{fileStatus, entry.listedInode, settledBefore(fileStatus, walkStart), false, {}, walks};
        file.readable = readPreset(format, folder / entry.name, preset, ignored);
        file.name = std::move(preset.name);
        if (kept == files.end()) {
            if (file.readable) added.push_back({file.name, {}, folder / entry.name});
            files.emplace(std::move(entry.name), std::move(file));
        } else {
            remake = remake || file.readable != kept->second.readable || file.name != kept->second.name;
            kept->second = std::move(file);
        }
    }
    // Every file the walk met is in the map: when they are all of it, none went.
    if (found != files.size()) {
        std::erase_if(files, [&](const auto& kept) {
            const bool gone = kept.second.walk != walks;
            remake = remake || (gone && kept.second.readable);
            return gone;
        });
    }

    // std::string compares bytes as unsigned values, as listPresets sorts.
    const auto byName = [](const SavedPreset& a, const SavedPreset& b) { return a.name < b.name; };
    if (remake) {
        listed.clear();
        for (const auto& [fileName, file] : files)
            if (file.readable) listed.push_back({file.name, {}, folder / fileName});
        std::sort(listed.begin(), listed.end(), byName);
    } else {
        for (SavedPreset& preset : added)
            listed.insert(std::upper_bound(listed.begin(), listed.end(), preset, byName), std::move(preset));
    }
    folderStatus = status;
    folderTrusted = settledBefore(status, walkStart);
    return listed;
}

}  // namespace fernhollow::presets
