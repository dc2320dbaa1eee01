#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole-file replacement that a reader never sees half done, and the clean-up of replacements
// that writers left behind. Any one thread per replacement; several threads and processes may
// write into one folder at the same moment.
namespace fernhollow::files {

/// Temporaries end in this; the folder listing never takes them for the files they replace.
inline constexpr std::string_view kTemporarySuffix = ".partial";

/// The random part of a temporary's name: this many lower-case hexadecimal digits.
inline constexpr std::size_t kTemporaryRandomDigits = 16;

/// A temporary left this long without its writer holding it is taken to be abandoned.
inline constexpr std::chrono::hours kAbandonedAfter{1};

/// Writes a file beside its target under a name of its own ("<target>.<random>.partial"), created
/// exclusively and never through a link, and locked while it is written; commit renames it over the
/// target in one step. So writers of one target never touch each other's temporaries, and a reader
/// finds the old file or a whole new one. Dropped uncommitted, it removes its temporary.
class FileReplacement {
public:
    /// None when no temporary can be created beside the target.
    static std::optional<FileReplacement> begin(const std::filesystem::path& target);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    /// Writes the whole contents, brings them to the disk and closes the temporary. Once only.
    bool write(std::string_view contents);
    /// Renames the written temporary over the target.
    bool commit();

    const std::filesystem::path& temporary() const { return temp; }

private:
    FileReplacement(std::filesystem::path target, std::filesystem::path temp, int fd);

    std::filesystem::path target;
    std::filesystem::path temp;
    int fd = -1;  ///< open and locked until written
    bool written = false;
    bool committed = false;
};

/// Writes the contents to a temporary of this call's own beside the target and renames it over
/// the target, creating missing folders first; temporaries that dead writers left in the folder
/// are cleared on the way. On failure the target is untouched and the error text names the
/// target (it is written only on failure).
bool replaceFile(const std::filesystem::path& target, std::string_view contents, std::string& error);

/// Whether the file name has the form FileReplacement gives its temporaries: a target's name, a
/// dot, kTemporaryRandomDigits lower-case hexadecimal digits and kTemporarySuffix.
bool isTemporaryName(std::string_view fileName);

/// Removes the temporaries in the folder (regular files whose name isTemporaryName) that were last
/// written at least kAbandonedAfter before now and that no writer holds locked: writers that died
/// or were killed left them. A live writer's temporary is never removed, nor any other file whose
/// name merely ends in kTemporarySuffix.
void removeAbandonedTemporaries(const std::filesystem::path& folder,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace fernhollow::files
