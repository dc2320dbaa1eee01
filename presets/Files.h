#pragma once

#include <filesystem>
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

/// Whether the file name's extension (from its last full stop on; none for a name whose only
/// full stop leads it) is exactly this one.
bool hasExtension(std::string_view fileName, std::string_view extension);

/// The names of the entries of any type (links not followed) directly in the folder that
/// hasExtension, in the file system's order. A folder that cannot be opened gives an empty list;
/// an error while walking it throws std::filesystem::filesystem_error.
std::vector<std::string> namesWithExtension(const std::filesystem::path& folder, std::string_view extension);

}  // namespace fernhollow::files
