#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "presets/Presets.h"

namespace fernhollow::presets {

/// The presets of one folder as listPresets finds them at the moment of each call, kept from one
/// call to the next so that a large folder is not read again for every click. A watch on the
/// folder (inotify) names every entry that any process created, wrote, truncated, changed the
/// attributes of, moved or deleted since the last call; each call reads exactly those again.
/// What no event in the folder tells is looked at every call: links (their targets may change
/// anywhere) and files with more names than this one (they may be written through another; a
/// second name made elsewhere for a file already listed shows only once the file changes here).
/// When the watch cannot say what changed (its queue overflowed, the folder itself was moved,
/// deleted or made anew, the watch failed) the call reads every file. Where no watch can be set
/// up (the user's limit of watches is reached, or the folder lies on a network file system whose
/// other clients no watch hears), every call reads every file.
/// The entries carry name and path; their state is left empty (a load reads its file again).
/// Main thread; the watch is set up at the first call and closed with close() or the listing.
class PresetListing {
public:
    /// How the listing learns of changes: from a watch on the folder, or (kNone, as where no
    /// watch can be set up) by reading every file at every call.
    enum class Watch { kFolder, kNone };

    explicit PresetListing(const Format& format_, Watch watch_ = Watch::kFolder) : format(format_), watch(watch_) {}
    ~PresetListing();
    PresetListing(const PresetListing&) = delete;
    PresetListing& operator=(const PresetListing&) = delete;

    /// The folder's readable presets sorted by name, as listPresets sorts them; empty for a missing
    /// folder. An error in the middle of the folder walk throws std::filesystem::filesystem_error.
    const std::vector<SavedPreset>& presets(const std::filesystem::path& folder);

    /// Closes the watch and lets go of what was kept, for a time when no list is shown; the next
    /// call sets the watch up again and reads every file.
    void close();

private:
    /// One entry of the folder with the extension, as last read.
    struct File {
        bool readable = false;
        bool rechecked = false;  // a link, or a file with other names: read at every call
        std::string name;
    };
    /// What draining the watch's events found.
    enum class Drained { kNames, kEverything, kFolderGone, kFailed };

    /// Reads every file of the folder; the listing is made anew.
    void readAll(const std::filesystem::path& folder);
    /// Reads one entry of the folder again and, with patch, moves its listed preset accordingly.
    void reread(const std::string& fileName, bool patch);
    /// The entry as it is now; none when nothing stands at its name.
    std::optional<File> examine(const std::string& fileName) const;
    void sortListing();
    /// Sets the watch on the folder; false when none can be set up (errno tells why).
    bool watchFolder(const std::filesystem::path& folder, int& watchDescriptor);
    /// Reads every queued event; the names of changed entries with the extension go to `changed`.
    Drained drain(std::unordered_set<std::string>* changed);
    void dropWatch();
    void closeWatch();

    const Format& format;
    const Watch watch;
    int notifier = -1;      // the inotify descriptor, non-blocking and closed on exec
    int watched = -1;       // the folder's watch descriptor on it
    bool remote = false;    // the watched folder lies on a network file system
    bool complete = false;  // the map and listing stand for the watched folder
    std::filesystem::path folderPath;
    std::unordered_map<std::string, File> files;  // by file name
    std::unordered_set<std::string> rechecked;    // names of the files read at every call
    std::vector<SavedPreset> listed;
};

}  // namespace fernhollow::presets
