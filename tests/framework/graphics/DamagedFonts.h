#pragma once
// Damaged copies of a real font file, written into a folder of the test's own (the font itself is
// only read): cut short at several lengths, a collection's face offset or a table record pointing
// past the end, a table the rasteriser needs renamed away, random bytes, an empty file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ovtest {

class DamagedFonts {
public:
    struct Copy {
        std::string what;
        std::string path;
    };

    /// Copies of `font` (a single face or a collection) in a new folder under the test's temporary
    /// folder; the folder goes with the object.
    explicit DamagedFonts(const std::string& font) {
        std::string pattern = ::testing::TempDir() + "/damaged-fonts-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        folder = pattern;
        std::ifstream in(font, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_GT(bytes.size(), 128u * 1024u) << font;
        if (bytes.size() < 1024) return;
        const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
        const bool collection = u32(bytes, 0) == 0x74746366u;  // "ttcf"
        const std::uint32_t face = collection ? u32(bytes, 12) : 0;

        // Where the face's last table ends (the file may hold padding after it).
        std::size_t tablesEnd = 0;
        for (std::uint32_t t = 0; t < u16(bytes, face + 4); ++t)
            tablesEnd = std::max<std::size_t>(
                tablesEnd, std::size_t(u32(bytes, face + 12 + 16 * t + 8)) + u32(bytes, face + 12 + 16 * t + 12));
        EXPECT_LE(tablesEnd, bytes.size());

        add("empty", {});
        for (const std::size_t length : {std::size_t{11}, std::size_t{4096}, std::size_t{65536}, bytes.size() / 2,
                                         std::min(tablesEnd, bytes.size()) - 1})
            add("cut to " + std::to_string(length) + " bytes",
                std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        if (collection) {
            std::vector<unsigned char> far = bytes;
            put32(far, 12, size + 16);
            add("the collection's face offset past the end", far);
            put32(far, 12, 0xFFFFFFF0u);
            add("the collection's face offset near 4 GiB", far);
        }
        // The first table record: its offset past the end, then its length reaching past the end.
        std::vector<unsigned char> record = bytes;
        put32(record, face + 12 + 8, size);
        add("a table's offset past the end", record);
        record = bytes;
        put32(record, face + 12 + 12, size - u32(bytes, face + 12 + 8) + 1);
        add("a table's length past the end", record);
        std::vector<unsigned char> renamed = bytes;
        for (std::uint32_t t = 0; t < u16(bytes, face + 4); ++t)
            if (u32(bytes, face + 12 + 16 * t) == 0x636D6170u) put32(renamed, face + 12 + 16 * t, 0x636D6171u);
        add("no character map", renamed);

        const unsigned seed = std::random_device{}();
        std::mt19937 random(seed);
        std::vector<unsigned char> noise(65536);
        for (unsigned char& b : noise) b = static_cast<unsigned char>(random());
        add("random bytes (seed " + std::to_string(seed) + ")", noise);
        // The file's own header, then random table records.
        std::vector<unsigned char> records = bytes;
        for (std::uint32_t at = face + 12; at < face + 12 + 16u * u16(bytes, face + 4); ++at)
            records[at] = static_cast<unsigned char>(random());
        add("random table records (seed " + std::to_string(seed) + ")", records);
    }
    ~DamagedFonts() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    DamagedFonts(const DamagedFonts&) = delete;
    DamagedFonts& operator=(const DamagedFonts&) = delete;

    std::vector<Copy> copies;

private:
    static std::uint32_t u16(const std::vector<unsigned char>& b, std::size_t at) {
        return (std::uint32_t(b[at]) << 8) | b[at + 1];
    }
    static std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
        return (u16(b, at) << 16) | u16(b, at + 2);
    }
    static void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
    void add(const std::string& what, const std::vector<unsigned char>& bytes) {
        const std::string path = folder + "/" + std::to_string(copies.size()) + ".ttc";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        copies.push_back({what, path});
    }

    std::string folder;
};

}  // namespace ovtest
