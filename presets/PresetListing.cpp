#include "presets/PresetListing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "presets/Files.h"

namespace fernhollow::presets {

namespace fs = std::filesystem;

namespace {

// Every change to an entry of the folder or to the folder itself; an entry unlinked while open
// tells nothing more.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;
// The watched folder is no longer the one at its path, or the watch is gone.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// With more names to read again than this, the listing is sorted anew rather than patched.
constexpr std::size_t kMostPatched = 64;

// File systems whose files other machines change without an event here. A folder whose file
// system cannot be told counts as one.
bool onNetworkFileSystem(const fs::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return true;
    switch (static_cast<std::uint32_t>(info.f_type)) {
        case 0x6969u:      // NFS
        case 0x517Bu:      // SMB
        case 0xFF534D42u:  // CIFS
        case 0xFE534D42u:  // SMB2
        case 0x65735546u:  // FUSE (sshfs and the like)
        case 0x01021997u:  // 9P
        case 0x00C36400u:  // Ceph
        case 0x5346414Fu:  // AFS
        case 0x6B414653u:  // kAFS
        case 0x73757245u:  // Coda
            return true;
        default:
            return false;
    }
}

// std::string compares bytes as unsigned values, as listPresets sorts.
bool byName(const SavedPreset& a, const SavedPreset& b) { return a.name < b.name; }

}  // namespace

PresetListing::~PresetListing() { closeWatch(); }

const std::vector<SavedPreset>& PresetListing::presets(const fs::path& folder) {
    if (watch == Watch::kNone) {
        readAll(folder);
        return listed;
    }
    // Two rounds at most: a folder that went since the last call is watched anew once.
    for (int round = 0; round < 2; ++round) {
        int descriptor = -1;
        if (!watchFolder(folder, descriptor)) {
            const int error = errno;
            dropWatch();
            if (error == ENOENT || error == ENOTDIR) {
                // No folder: nothing to list until one is made (the first save makes it).
                files.clear();
                rechecked.clear();
                listed.clear();
                folderPath = folder;
                return listed;
            }
            readAll(folder);
            return listed;
        }
        // The call for an inode already watched returns its descriptor again: a new one means
        // another folder stands at the path now (or it is the first call).
        if (descriptor != watched || folder != folderPath || !complete) {
            if (watched >= 0 && watched != descriptor) ::inotify_rm_watch(notifier, watched);
            watched = descriptor;
            remote = onNetworkFileSystem(folder);
            // What is queued tells of the old folder or of what the walk reads anyway; what
            // happens from here on is queued for the next call.
            if (drain(nullptr) == Drained::kFailed) closeWatch();
            readAll(folder);
            return listed;
        }
        // Drained before anything is read: a change while the files are read is queued for the
        // next call.
        std::unordered_set<std::string> changed;
        switch (drain(&changed)) {
            case Drained::kNames:
                break;
            case Drained::kEverything:
                readAll(folder);
                return listed;
            case Drained::kFolderGone:
                dropWatch();
                continue;
            case Drained::kFailed:
                closeWatch();
                readAll(folder);
                return listed;
        }
        if (remote) {
            readAll(folder);
            return listed;
        }
        std::vector<std::string> names(changed.begin(), changed.end());
        for (const std::string& name : rechecked)
            if (!changed.contains(name)) names.push_back(name);
        const bool patch = names.size() <= kMostPatched;
        for (const std::string& name : names) reread(name, patch);
        if (!patch) sortListing();
        return listed;
    }
    readAll(folder);
    return listed;
}

void PresetListing::close() {
    closeWatch();
    files = {};
    rechecked = {};
    listed = {};
}

void PresetListing::readAll(const fs::path& folder) {
    complete = false;
    folderPath = folder;
    files.clear();
    rechecked.clear();
    listed.clear();
    for (std::string& fileName : files::namesWithExtension(folder, format.extension)) {
        if (std::optional<File> file = examine(fileName)) {
            if (file->rechecked) rechecked.insert(fileName);
            files.emplace(std::move(fileName), std::move(*file));
        }
    }
    sortListing();
    complete = true;
}

void PresetListing::reread(const std::string& fileName, bool patch) {
    std::optional<File> now = examine(fileName);
    const auto kept = files.find(fileName);
    const bool wasListed = kept != files.end() && kept->second.readable;
    const bool isListed = now && now->readable;
    if (patch && (wasListed != isListed || (isListed && now->name != kept->second.name))) {
        const fs::path path = folderPath / fileName;
        if (wasListed) {
            auto [first, last] =
                std::equal_range(listed.begin(), listed.end(), SavedPreset{kept->second.name, {}, {}}, byName);
            const auto at = std::find_if(first, last, [&](const SavedPreset& p) { return p.path == path; });
            if (at != last) listed.erase(at);
        }
        if (isListed) {
            SavedPreset preset{now->name, {}, path};
            listed.insert(std::upper_bound(listed.begin(), listed.end(), preset, byName), std::move(preset));
        }
    }
    if (now && now->rechecked)
        rechecked.insert(fileName);
    else
        rechecked.erase(fileName);
    if (!now) {
        if (kept != files.end()) files.erase(kept);
    } else if (kept != files.end()) {
        kept->second = std::move(*now);
    } else {
        files.emplace(fileName, std::move(*now));
    }
}

std::optional<PresetListing::File> PresetListing::examine(const std::string& fileName) const {
    const fs::path path = folderPath / fileName;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        // Present but not to be told now: looked at again at the next call.
        return File{false, true, {}};
    }
    File file;
    // A link's target, and a file with other names, change without an event in this folder.
    file.rechecked = S_ISLNK(entry.st_mode) || (S_ISREG(entry.st_mode) && entry.st_nlink > 1);
    SavedPreset preset;
    std::string ignored;
    file.readable = readPreset(format, path, preset, ignored);
    file.name = std::move(preset.name);
    return file;
}

void PresetListing::sortListing() {
    listed.clear();
    listed.reserve(files.size());
    for (const auto& [fileName, file] : files)
        if (file.readable) listed.push_back({file.name, {}, folderPath / fileName});
    std::sort(listed.begin(), listed.end(), byName);
}

bool PresetListing::watchFolder(const fs::path& folder, int& descriptor) {
    if (notifier < 0) notifier = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notifier < 0) return false;
    descriptor = ::inotify_add_watch(notifier, folder.c_str(), kEvents);
    return descriptor >= 0;
}

PresetListing::Drained PresetListing::drain(std::unordered_set<std::string>* changed) {
    // Room for many events per read; any one event (with a name of NAME_MAX bytes) fits.
    alignas(inotify_event) char buffer[16384];
    Drained result = Drained::kNames;
    for (;;) {
        const ssize_t got = ::read(notifier, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
        if (got <= 0) return Drained::kFailed;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: nothing says which names changed.
                result = std::max(result, Drained::kEverything);
            } else if (event->wd != watched) {
                // A watch dropped earlier.
            } else if (event->mask & kFolderGone) {
                result = std::max(result, Drained::kFolderGone);
            } else if (event->len == 0) {
                // The folder's own attributes: whether it can be read at all may have changed.
                result = std::max(result, Drained::kEverything);
            } else if (changed) {
                const std::string_view name(event->name, ::strnlen(event->name, event->len));
                if (files::hasExtension(name, format.extension)) changed->emplace(name);
            }
        }
    }
}

void PresetListing::dropWatch() {
    if (watched >= 0 && notifier >= 0) ::inotify_rm_watch(notifier, watched);
    watched = -1;
    complete = false;
}

void PresetListing::closeWatch() {
    if (notifier >= 0) ::close(notifier);
    notifier = -1;
    watched = -1;
    complete = false;
}

}  // namespace fernhollow::presets
