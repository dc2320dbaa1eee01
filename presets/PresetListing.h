#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "presets/Presets.h"

namespace fernhollow::presets {

/// The presets of one folder as listPresets finds them, kept from one call to the next so that a
/// large folder is not read again for every click. The folder is walked again only when its own
/// status (device, inode, size, modification and change times) differs from the last walk. There
/// a file listed as a regular file under the name and inode number it had is kept as it was;
/// every other file has its status taken and is read again when that differs. A status younger
/// than the file system's timestamps can tell apart from a later change is not trusted: the next
/// call looks again. So a save, rename or delete by this or any other process shows at the next
/// call: saves replace a file by a rename, which gives the name a new inode.
/// What it misses: a file whose contents change while its name and inode number stay, that is
/// one rewritten in place, or one deleted and another made under its name between two calls when
/// the file system hands the new file the freed number (ext4 does), keeps the name line it had
/// until its own status is taken again (a later save over it). No save of ours or of any other
/// instance writes in place; a delete and a save between two calls change the name line only
/// when two preset names share a file name.
/// The entries carry name and path; their state is left empty (a load reads its file again).
/// Main thread.
class PresetListing {
public:
    /// Timestamps advance in steps (a timer tick on most file systems): a change in the same step
    /// as a walk would leave the status as the walk saw it. A status is trusted only once it is
    /// older than the walk by the settle time; by two seconds when its times are whole seconds,
    /// as on file systems whose timestamps are that coarse.
    static constexpr std::chrono::milliseconds kSettle{50};
    static constexpr std::chrono::milliseconds kWholeSecondSettle{2000};

    explicit PresetListing(const Format& format_, std::chrono::milliseconds settle_ = kSettle)
        : format(format_), settle(settle_) {}

    /// The folder's readable presets sorted by name, as listPresets sorts them; empty for a missing
    /// folder. An error in the middle of the folder walk throws std::filesystem::filesystem_error.
    const std::vector<SavedPreset>& presets(const std::filesystem::path& folder);

private:
    /// What tells a file or folder apart from its earlier versions.
    struct Status {
        mode_t type = 0;  // the file type bits
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
        bool operator==(const Status& other) const;
    };
    struct File {
        Status status;
        ino_t listedInode = 0;  // the inode number the folder lists the file under
        bool trusted = false;   // the status is old enough to stand for the contents
        bool readable = false;
        std::string name;
        unsigned walk = 0;  // the last walk that found it
    };
    // File names looked up by their views, without a copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    static Status statusFrom(const struct stat& s);
    /// Whether both times of the status lie the settle time before the moment a walk began.
    bool settledBefore(const Status& status, const timespec& walkStart) const;

    const Format& format;
    std::chrono::milliseconds settle;
    std::filesystem::path folderPath;
    Status folderStatus;
    bool folderTrusted = false;
    std::unordered_map<std::string, File, NameHash, std::equal_to<>> files;  // by file name
    std::vector<SavedPreset> listed;
    unsigned walks = 0;
};

}  // namespace fernhollow::presets
