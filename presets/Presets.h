#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "presets/Base64.h"

// User presets: one small UTF-8 text file per preset in a per-user folder, holding a header
// line, the display name and the state bytes in Base64. The library knows nothing of the
// plug-in; expected failures return false with an error text. Main thread.
namespace fernhollow::presets {

/// Largest preset file that is read at all; anything bigger is refused unread. A preset is a few
/// hundred bytes, so this keeps every real one and bounds what a stray file can cost.
inline constexpr std::size_t kMaxPresetBytes = std::size_t{1} << 20;

/// One kind of preset file.
struct Format {
    const char* extension;    ///< file-name extension, with its dot
    const char* header;       ///< exact first line of every file of this kind
    const char* folder;       ///< folder below the user's application-support folder
    const char* displayName;  ///< name of the kind in error texts
};

/// One preset as read from its file. The name inside the file, not the file name, is its identity.
struct SavedPreset {
    std::string name;
    std::vector<std::uint8_t> state;
    std::filesystem::path path;
};

/// base / Format::folder / "Presets". Nothing is created here; the first write creates it.
std::filesystem::path userPresetDirectory(const Format& format, const std::filesystem::path& base);

/// Every readable preset in the folder, sorted by the bytes of the name; unreadable files are
/// left out. A missing folder gives an empty list; an error in the middle of the folder walk
/// throws std::filesystem::filesystem_error.
std::vector<SavedPreset> listPresets(const Format& format, const std::filesystem::path& folder);

/// Reads one preset file: only a regular file (links followed) of at most kMaxPresetBytes whose
/// first line is the format's header; the header is checked before the rest is read. A larger
/// file is refused unread as too large.
bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& preset, std::string& error);

/// readPreset on a file's contents already in memory; file gives the fallback name and the error texts.
bool readPresetText(const Format& format, std::string_view contents, const std::filesystem::path& file,
                    SavedPreset& preset, std::string& error);

/// Writes the preset to the file presetPathForName picks, replacing it atomically. Fails without
/// touching anything when every candidate file holds another preset.
bool writePreset(const Format& format, const std::filesystem::path& folder, std::string_view name,
                 const std::vector<std::uint8_t>& state, std::string& error);

/// The file a save under this name writes: the cleaned name's file, or the first numbered one
/// ("name-1" .. "name-999") that is free or already holds a preset of exactly this name. When
/// every candidate holds something else, the plain file (which writePreset then refuses).
std::filesystem::path presetPathForName(const Format& format, const std::filesystem::path& folder,
                                        std::string_view name);

}  // namespace fernhollow::presets
