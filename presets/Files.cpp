/*
 * Turns user text into file names and lists or deletes files by extension. pathForName replaces
 * control and forbidden characters, trims the name to 80 bytes without splitting a UTF-8
 * character, strips dots and spaces at both ends, and marks device names. namesWithExtension walks
 * the folder with opendir and readdir. filesWithExtension keeps only those names that stat,
 * following links, finds to be regular files.
 */
#include "presets/Files.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>

namespace fernhollow::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 80;

// Characters that some common file system refuses in a file name.
constexpr std::string_view kForbidden = "\"*/:<>?\\|";

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on some systems, whatever follows
// the first full stop.
bool isReservedDeviceName(std::string_view name) {
    // Without a full stop, find gives npos and the whole name is the head. For example "com3.txt"
    // gives "COM3", which is reserved.
    std::string head(name.substr(0, name.find('.')));
    for (char& c : head) c = asciiUpper(c);
    if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
    return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '1' && head[3] <= '9';
}

}  // namespace

fs::path pathForName(const fs::path& folder, std::string_view name, std::string_view extension,
                     std::string_view fallback) {
    std::string cleaned(name);
    for (char& c : cleaned) {
        // Bytes from 0x80 up are kept, so UTF-8 text passes through.
        if (static_cast<unsigned char>(c) < 0x20u || kForbidden.find(c) != std::string_view::npos) c = '-';
    }

    if (cleaned.size() > kMaxNameBytes) {
        // cleaned[cut] is the first byte dropped. For 79 ASCII bytes followed by a two-byte
        // character, byte 80 is a continuation byte, so cut falls to 79 and the character goes
        // whole.
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && isContinuationByte(cleaned[cut])) --cut;
        cleaned.resize(cut);
    }

    const std::size_t first = cleaned.find_first_not_of(". ");
    // An empty name, or one of only dots and spaces, takes the fallback as it is, uncleaned.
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
    // fs::remove gives false without an error for a missing path, so that case fails too.
    if (removed && !ec) return true;
    error = "could not delete " + file.filename().string();
    return false;
}

bool hasExtension(std::string_view fileName, std::string_view extension) {
    const std::size_t dot = fileName.rfind('.');
    // dot != 0 keeps a name like ".ovpreset" from counting.
    return dot != std::string_view::npos && dot != 0 && fileName.substr(dot) == extension;
}

std::vector<fs::path> filesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> found;
    struct stat status {};
    for (const std::string& name : namesWithExtension(folder, extension)) {
        fs::path file = folder / name;
        // stat follows links: a link to a regular file is kept, a broken link is dropped.
        if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) found.push_back(std::move(file));
    }
    return found;
}

std::vector<std::string> namesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    for (;;) {
        // readdir returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && hasExtension(name, extension)) found.emplace_back(name);
    }
    // Saved before closedir, which may set errno itself.
    const int walkError = errno;
    ::closedir(dir);
    if (walkError != 0)
        throw fs::filesystem_error("cannot walk the folder", folder,
                                   std::error_code(walkError, std::generic_category()));
    return found;
}

}  // namespace fernhollow::files
