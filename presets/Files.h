#pragma once

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

// Small file helpers: safe file names from user text, deletion and folder listing by extension
// (whole-file replacement is files/FileReplacement.h). Expected failures return
// false and set the error text (written only on failure). Main thread.
namespace fernhollow::files {

/// folder / (cleaned name + extension): a file name every common file system accepts, at most
/// 80 bytes before the extension; the fallback stands in for a name that cleans to nothing.
std::filesystem::path pathForName(const std::filesystem::path& folder, std::string_view name,
                                  std::string_view extension, std::string_view fallback);

/// Removes one file; a path that does not exist is a failure.
bool deleteNamedFile(const std::filesystem::path& file, std::string& error);

/// Regular files (links followed) directly in the folder whose extension is exactly this one,
/// in the file system's order. A missing folder gives an empty list; an error while walking the
/// folder throws std::filesystem::filesystem_error.
std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder, std::string_view extension);

/// A file that filesWithExtension finds: its name in the folder, its inode number as the folder
/// lists it, and the status (links followed) it was judged by.
struct FoundFile {
    std::string name;
    ino_t listedInode = 0;
    struct stat status;
};

/// Whether the caller still holds this file as it was (by its name and listed inode number), so
/// that the walk need not take its status again.
using KeptFile = std::function<bool(std::string_view name, ino_t listedInode)>;

/// filesWithExtension with each file's status, taken once per entry as the folder is walked. An
/// entry that the folder lists as a regular file (not a link, whose target may change under the
/// same link, nor of unknown type) and that `kept` accepts is left out without a status taken.
std::vector<FoundFile> filesWithExtensionAndStatus(const std::filesystem::path& folder, std::string_view extension,
                                                   const KeptFile& kept = {});

}  // namespace fernhollow::files
