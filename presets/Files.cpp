#include "presets/Files.h"

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <system_error>

namespace fernhollow::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 80;

// Characters that some common file system refuses in a file name.
constexpr std::string_view kForbidden = "\"*/:<>?\\|";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on some systems, whatever follows
// the first full stop.
bool isReservedDeviceName(std::string_view name) {
    std::string head(name.substr(0, name.find('.')));
    for (char& c : head) c = asciiUpper(c);
    if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
    return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '1' && head[3] <= '9';
}

// The file name's extension: from its last full stop on; none for a leading full stop alone.
std::string_view extensionOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return fileName.substr(dot);
}

}  // namespace

fs::path pathForName(const fs::path& folder, std::string_view name, std::string_view extension,
                     std::string_view fallback) {
    std::string cleaned(name);
    for (char& c : cleaned) {
        if (static_cast<unsigned char>(c) < 0x20u || kForbidden.find(c) != std::string_view::npos) c = '-';
    }

    if (cleaned.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && isContinuationByte(cleaned[cut])) --cut;
        cleaned.resize(cut);
    }

    const std::size_t first = cleaned.find_first_not_of(". ");
    if (first == std::string::npos)
        cleaned.assign(fallback);
    else
        cleaned = cleaned.substr(first, cleaned.find_last_not_of(". ") - first + 1);

    if (isReservedDeviceName(cleaned)) cleaned += '-';

    cleaned += extension;
    return folder / cleaned;
}

bool deleteNamedFile(const fs::path& file, std::string& error) {
    std::error_code ec;
    const bool removed = fs::remove(file, ec);
    if (removed && !ec) return true;
    error = "could not delete " + file.filename().string();
    return false;
}

std::vector<fs::path> filesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> found;
    for (const FoundFile& file : filesWithExtensionAndStatus(folder, extension)) found.push_back(folder / file.name);
    return found;
}

std::vector<FoundFile> filesWithExtensionAndStatus(const fs::path& folder, std::string_view extension,
                                                   const KeptFile& kept) {
    std::vector<FoundFile> found;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    // Each status is taken relative to the open folder: one look-up of the entry, not of the whole path.
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || extensionOf(name) != extension) continue;
        if (kept && entry->d_type == DT_REG && kept(name, entry->d_ino)) continue;
        if (::fstatat(dirFd, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
        found.push_back({std::string(name), entry->d_ino, status});
    }
    const int walkError = errno;
    ::closedir(dir);
    if (walkError != 0)
        throw fs::filesystem_error("cannot walk the folder", folder,
                                   std::error_code(walkError, std::generic_category()));
    return found;
}

}  // namespace fernhollow::files
