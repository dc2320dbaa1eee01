#pragma once
// Who the plug-in is: its names, its maker's and their four-character codes, written once here for
// the framework's configuration, the VST3 class registration, the editor, the preset files and the
// update check's folder and texts. The version is beside it, generated into ombrevallis/Version.h.
// Below every other layer of ours: it includes nothing of ours.

#include <cstdint>

namespace ombrevallis {

/// A four-character code as the 32-bit number whose first character is the high byte.
constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

inline constexpr const char* kProductName = "Ombrevallis";
inline constexpr const char* kVendorName = "Fernhollow";

inline constexpr std::uint32_t kProductCode = fourCharCode("FhOv");
inline constexpr std::uint32_t kVendorCode = fourCharCode("Fhlw");

inline constexpr const char* kBundleId = "com.Fernhollow.vst3.Ombrevallis";
inline constexpr const char* kAppGroupId = "group.com.Fernhollow.Ombrevallis";

}  // namespace ombrevallis
