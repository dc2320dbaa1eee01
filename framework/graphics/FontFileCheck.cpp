#include "framework/graphics/FontFileCheck.h"

#include "framework/graphics/ResourceLocator.h"

#include <cstdint>
#include <limits>

namespace iplug::igraphics {

namespace {

// The file's bytes, read big-endian. Every position and length is 64-bit, so that no sum of
// values from the file wraps.
struct Bytes {
    const unsigned char* data;
    std::uint64_t size;

    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::uint32_t u8(std::uint64_t at) const { return data[at]; }
    std::uint32_t u16(std::uint64_t at) const { return (u8(at) << 8) | u8(at + 1); }
    std::int32_t s16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::uint64_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

constexpr std::uint32_t Tag(const char (&t)[5]) {
    return (std::uint32_t(static_cast<unsigned char>(t[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(t[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(t[2])) << 8) | std::uint32_t(static_cast<unsigned char>(t[3]));
}

// The versions of a single face that the rasteriser takes.
bool IsFaceVersion(std::uint32_t v) {
    return v == 0x00010000u || v == 0x31000000u || v == Tag("true") || v == Tag("typ1") || v == Tag("OTTO");
}

struct Table {
    std::uint64_t at = 0;  // offset in the file
    std::uint64_t length = 0;
    bool present = false;
};

// Where the character map lies and how many glyphs the face has.
struct CharacterMap {
    const Bytes& b;
    std::uint64_t at;   // the subtable's offset in the file
    std::uint64_t end;  // the end of the cmap table
    std::uint32_t glyphs;

    bool has(std::uint64_t offset, std::uint64_t n) const { return at + offset <= end && n <= end - (at + offset); }

    bool Check() const {
        if (!has(0, 4)) return false;
        switch (b.u16(at)) {
            case 0: {  // one byte per character below its length less 6
                const std::uint32_t bytes = b.u16(at + 2);
                if (bytes < 6 || !has(0, bytes)) return false;
                for (std::uint32_t i = 6; i < bytes; ++i)
                    if (b.u8(at + i) >= glyphs) return false;
                return true;
            }
            case 6: {  // a dense run of glyphs from the first character
                if (!has(0, 10)) return false;
                const std::uint32_t count = b.u16(at + 8);
                if (!has(10, 2ull * count)) return false;
                for (std::uint32_t i = 0; i < count; ++i)
                    if (b.u16(at + 10 + 2ull * i) >= glyphs) return false;
                return true;
            }
            case 4:
                return CheckSegments();
            case 12:
            case 13: {  // groups of characters: a run of glyphs (12) or one glyph (13) each
                if (!has(0, 16)) return false;
                const std::uint64_t groups = b.u32(at + 12);
                if (!has(16, 12 * groups)) return false;
                for (std::uint64_t g = 0; g < groups; ++g) {
                    const std::uint64_t first = b.u32(at + 16 + 12 * g);
                    const std::uint64_t last = b.u32(at + 20 + 12 * g);
                    const std::uint64_t glyph = b.u32(at + 24 + 12 * g);
                    if (last < first) continue;  // matches no character
                    if ((b.u16(at) == 12 ? glyph + (last - first) : glyph) >= glyphs) return false;
                }
                return true;
            }
            default:  // formats the rasteriser does not read
                return false;
        }
    }

    // Format 4: segments of characters found by a binary search whose steps the subtable gives.
    bool CheckSegments() const {
        if (!has(0, 14)) return false;
        const std::uint64_t segments = b.u16(at + 6) >> 1;
        const std::uint64_t searchRange = b.u16(at + 8) >> 1;
        const std::uint64_t rangeShift = b.u16(at + 12) >> 1;
        // The end codes, a pad, the start codes, the deltas, the range offsets.
        if (segments == 0 || !has(14, 8 * segments + 2)) return false;
        // The search reads end codes up to the one at rangeShift + searchRange - 1.
        if (rangeShift >= segments || rangeShift + searchRange > segments) return false;
        const std::uint64_t ends = at + 14, starts = ends + 2 * segments + 2;
        const std::uint64_t deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;
        for (std::uint64_t s = 0; s < segments; ++s) {
            const std::uint64_t first = b.u16(starts + 2 * s), last = b.u16(ends + 2 * s);
            if (last < first) continue;  // matches no character
            const std::uint64_t rangeOffset = b.u16(rangeOffsets + 2 * s);
            if (rangeOffset == 0) {
                // The character plus the delta, modulo 65536: a run that wraps would reach 65535.
                const std::uint64_t low = (first + static_cast<std::uint64_t>(b.u16(deltas + 2 * s))) & 0xFFFFu;
                if (low + (last - first) >= glyphs) return false;
                continue;
            }
            // Glyphs from an array that the range offset points into, counted from where it is stored.
            const std::uint64_t array = rangeOffsets + 2 * s + rangeOffset;
            if (array > end || 2 * (last - first + 1) > end - array) return false;
            for (std::uint64_t c = 0; c <= last - first; ++c)
                if (b.u16(array + 2 * c) >= glyphs) return false;
        }
        return true;
    }
};

// The character map the rasteriser uses: the last Unicode one.
bool CheckCharacterMap(const Bytes& b, const Table& cmap, std::uint32_t glyphs) {
    if (cmap.length < 4) return false;
    const std::uint64_t records = b.u16(cmap.at + 2);
    if (4 + 8 * records > cmap.length) return false;
    std::uint64_t chosen = 0;
    bool found = false;
    for (std::uint64_t r = 0; r < records; ++r) {
        const std::uint64_t record = cmap.at + 4 + 8 * r;
        const std::uint32_t platform = b.u16(record), encoding = b.u16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            chosen = b.u32(record + 4);
            found = true;
        }
    }
    if (!found || chosen >= cmap.length) return false;
    return CharacterMap{b, cmap.at + chosen, cmap.at + cmap.length, glyphs}.Check();
}

// The rasteriser's binary search over kerning pairs (the first subtable, when it is horizontal
// pairs) reads as many pairs as the subtable says.
bool CheckKerning(const Bytes& b, const Table& kern) {
    if (!kern.present) return true;
    if (kern.length < 4) return false;
    if (b.u16(kern.at + 2) < 1) return true;  // no subtable
    if (kern.length < 10) return false;
    if (b.u16(kern.at + 8) != 1) return true;  // not the kind it reads
    if (kern.length < 12) return false;
    return 18 + 6 * std::uint64_t(b.u16(kern.at + 10)) <= kern.length;
}

// The CFF table's structures that opening a face reads, all inside the table: the header, then the
// name, top dict, string and global subroutine INDEXes one after another; from the top dict, the
// charstrings INDEX (a charstring per glyph), the private dict and its local subroutines, and for a
// CID font the font dict INDEX, each font dict's private dict, and the font dict of every glyph.
struct CffTable {
    const Bytes& b;
    std::uint64_t at;      // the table's offset in the file
    std::uint64_t length;  // its length

    struct Index {
        std::uint64_t count = 0;
        std::uint64_t offsets = 0;  // where the offsets start, in the table
        std::uint32_t offsetSize = 0;
        std::uint64_t end = 0;  // where the INDEX ends, in the table

        std::uint64_t Data() const { return offsets + (count + 1) * offsetSize; }
    };

    std::uint64_t Offset(const Index& index, std::uint64_t i) const {
        std::uint64_t v = 0;
        for (std::uint32_t k = 0; k < index.offsetSize; ++k)
            v = (v << 8) | b.u8(at + index.offsets + i * index.offsetSize + k);
        return v;
    }

    // The INDEX at `offset`, when it lies inside the table with offsets of 1 to 4 bytes.
    bool ReadIndex(std::uint64_t offset, Index& index) const {
        if (offset > length || length - offset < 2) return false;
        index = Index{b.u16(at + offset), offset + 3, 0, offset + 2};
        if (index.count == 0) return true;
        if (length - offset < 3) return false;
        index.offsetSize = b.u8(at + offset + 2);
        if (index.offsetSize < 1 || index.offsetSize > 4) return false;
        if ((index.count + 1) * index.offsetSize > length - index.offsets) return false;
        const std::uint64_t last = Offset(index, index.count);
        if (last < 1 || last - 1 > length - index.Data()) return false;
        index.end = index.Data() + last - 1;
        return true;
    }

    // Item i of an INDEX: [first, last) in the table, inside the INDEX's data.
    bool Item(const Index& index, std::uint64_t i, std::uint64_t& first, std::uint64_t& last) const {
        if (i >= index.count) return false;
        const std::uint64_t from = Offset(index, i), to = Offset(index, i + 1);
        if (from < 1 || from > to || index.Data() + to - 1 > index.end) return false;
        first = index.Data() + from - 1;
        last = index.Data() + to - 1;
        return true;
    }

    // The integers before operator `key` (12 x as 0x100 | x) in the dict [first, last): at most two,
    // as the rasteriser reads them (unsigned). False for a dict the rasteriser cannot step through
    // (a reserved operand byte, an operand cut short) or a number that is not an integer before `key`.
    bool DictInts(std::uint64_t first, std::uint64_t last, std::uint32_t key, std::uint32_t (&out)[2]) const {
        std::uint32_t operands[2] = {0, 0};
        int count = 0;
        bool real = false;
        for (std::uint64_t p = first; p < last;) {
            const std::uint32_t b0 = b.u8(at + p);
            if (b0 >= 28) {
                std::uint64_t size = 1;
                std::uint32_t value = 0;
                if (b0 == 28) {
                    size = 3;
                } else if (b0 == 29) {
                    size = 5;
                } else if (b0 == 30) {
                    // Nibbles up to the one that ends the number.
                    size = 1;
                    while (true) {
                        if (p + size >= last) return false;
                        const std::uint32_t v = b.u8(at + p + size++);
                        if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
                    }
                } else if (b0 == 31 || b0 == 255) {
                    return false;
                } else if (b0 >= 247) {
                    size = 2;
                }
                if (size > last - p) return false;
                if (b0 == 28) value = b.u16(at + p + 1);
                if (b0 == 29) value = b.u32(at + p + 1);
                if (b0 >= 32 && b0 <= 246) value = b0 - 139;
                if (b0 >= 247 && b0 <= 250) value = (b0 - 247) * 256 + b.u8(at + p + 1) + 108;
                if (b0 >= 251 && b0 <= 254) value = 0u - ((b0 - 251) * 256 + b.u8(at + p + 1) + 108);
                if (count < 2) operands[count] = value;
                real = real || (b0 == 30 && count < 2);
                ++count;
                p += size;
                continue;
            }
            std::uint32_t op = b0;
            if (b0 == 12) {
                if (last - p < 2) return false;
                op = 0x100 | b.u8(at + p + 1);
            }
            p += b0 == 12 ? 2 : 1;
            if (op == key) {
                if (real) return false;
                out[0] = count > 0 ? operands[0] : out[0];
                out[1] = count > 1 ? operands[1] : out[1];
                return true;
            }
            count = 0;
            real = false;
        }
        return true;
    }

    // A private dict named by a top or font dict, and its local subroutines, inside the table.
    bool CheckPrivate(std::uint64_t first, std::uint64_t last) const {
        std::uint32_t location[2] = {0, 0};  // size, offset
        if (!DictInts(first, last, 18, location)) return false;
        if (location[0] == 0 || location[1] == 0) return true;
        if (location[1] > length || location[0] > length - location[1]) return false;
        std::uint32_t subrs[2] = {0, 0};
        if (!DictInts(location[1], std::uint64_t(location[1]) + location[0], 19, subrs)) return false;
        Index index;
        return subrs[0] == 0 || ReadIndex(std::uint32_t(location[1] + subrs[0]), index);
    }

    bool Check(std::uint32_t glyphs) const {
        if (length < 4) return false;
        Index names, top, strings, globals;
        if (!ReadIndex(b.u8(at + 2), names) || !ReadIndex(names.end, top) || !ReadIndex(top.end, strings) ||
            !ReadIndex(strings.end, globals))
            return false;
        std::uint64_t first = 0, last = 0;
        if (!Item(top, 0, first, last) || !CheckPrivate(first, last)) return false;
        std::uint32_t charstrings[2] = {0, 0}, type[2] = {2, 0}, fdArray[2] = {0, 0}, fdSelect[2] = {0, 0};
        if (!DictInts(first, last, 17, charstrings) || !DictInts(first, last, 0x106, type) ||
            !DictInts(first, last, 0x124, fdArray) || !DictInts(first, last, 0x125, fdSelect))
            return false;
        Index glyphIndex;
        if (type[0] != 2 || charstrings[0] == 0 || !ReadIndex(charstrings[0], glyphIndex) || glyphIndex.count < glyphs)
            return false;
        if (fdArray[0] == 0) return true;
        // A CID font: every font dict's private dict, and a font dict for every glyph.
        Index fonts;
        if (fdSelect[0] == 0 || !ReadIndex(fdArray[0], fonts) || fonts.count == 0) return false;
        for (std::uint64_t i = 0; i < fonts.count; ++i)
            if (!Item(fonts, i, first, last) || !CheckPrivate(first, last)) return false;
        const std::uint64_t select = fdSelect[0];
        if (select >= length) return false;
        if (b.u8(at + select) == 0) {
            if (glyphs > length - select - 1) return false;
            for (std::uint64_t g = 0; g < glyphs; ++g)
                if (b.u8(at + select + 1 + g) >= fonts.count) return false;
            return true;
        }
        if (b.u8(at + select) != 3 || length - select < 5) return false;
        const std::uint64_t ranges = b.u16(at + select + 1);
        if (5 + 3 * ranges > length - select) return false;
        // Ranges of a first glyph and a font dict each, then the end.
        for (std::uint64_t r = 0; r < ranges; ++r)
            if (b.u8(at + select + 5 + 3 * r) >= fonts.count) return false;
        return true;
    }
};

}  // namespace

int CheckedFontOffset(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < 12 || size > std::size_t(std::numeric_limits<std::int32_t>::max())) return -1;
    const Bytes b{data, size};

    std::uint64_t face = 0;
    if (!IsFaceVersion(b.u32(0))) {
        // A collection: the first face's offset, from a header of a version the rasteriser knows.
        const std::uint32_t version = b.u32(4);
        if (b.u32(0) != Tag("ttcf") || (version != 0x00010000u && version != 0x00020000u)) return -1;
        if (b.u32(8) < 1 || !b.has(12, 4)) return -1;
        face = b.u32(12);
        if (!b.has(face, 12) || !IsFaceVersion(b.u32(face))) return -1;
    }

    const std::uint64_t tables = b.u16(face + 4);
    if (tables == 0 || !b.has(face + 12, 16 * tables)) return -1;
    Table cmap, head, hhea, hmtx, maxp, glyf, loca, cff, kern;
    struct {
        std::uint32_t tag;
        Table* table;
        bool seen;
    } wanted[] = {{Tag("cmap"), &cmap, false}, {Tag("head"), &head, false}, {Tag("hhea"), &hhea, false},
                  {Tag("hmtx"), &hmtx, false}, {Tag("maxp"), &maxp, false}, {Tag("glyf"), &glyf, false},
                  {Tag("loca"), &loca, false}, {Tag("CFF "), &cff, false},  {Tag("kern"), &kern, false}};
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t record = face + 12 + 16 * i;
        const Table t{b.u32(record + 8), b.u32(record + 12), true};
        if (!b.has(t.at, t.length)) return -1;
        // The rasteriser takes the first record of a tag, and one at offset 0 as no table.
        for (auto& w : wanted)
            if (w.tag == b.u32(record) && !w.seen) {
                w.seen = true;
                if (t.at != 0) *w.table = t;
            }
    }
    if (!cmap.present || !head.present || !hhea.present || !hmtx.present || !maxp.present) return -1;
    if (glyf.present ? !loca.present : !cff.present) return -1;

    // The fields read at fixed places, and the sizes that scales are divided by.
    if (head.length < 54 || b.u16(head.at + 18) == 0) return -1;                  // units per em
    if (hhea.length < 36 || b.s16(hhea.at + 4) == b.s16(hhea.at + 6)) return -1;  // ascent, descent
    if (maxp.length < 6) return -1;
    const std::uint32_t glyphs = b.u16(maxp.at + 4);
    const std::uint64_t longMetrics = b.u16(hhea.at + 34);
    if (glyphs == 0 || longMetrics == 0) return -1;
    // Metrics: advance and bearing for the first glyphs, then bearings alone up to the glyph count.
    if (4 * longMetrics + (glyphs > longMetrics ? 2 * (glyphs - longMetrics) : 0) > hmtx.length) return -1;

    if (glyf.present) {
        const std::uint32_t format = b.u16(head.at + 50);
        if (format > 1) return -1;
        const std::uint64_t entry = format == 0 ? 2 : 4;
        if (entry * (std::uint64_t(glyphs) + 1) > loca.length) return -1;
        // A glyph whose location differs from the next one's has at least its header (contour
        // count and box) inside glyf.
        const auto location = [&](std::uint64_t g) -> std::uint64_t {
            return format == 0 ? 2ull * b.u16(loca.at + 2 * g) : b.u32(loca.at + 4 * g);
        };
        for (std::uint64_t g = 0; g < glyphs; ++g) {
            const std::uint64_t at = location(g), next = location(g + 1);
            if (next > glyf.length || (at != next && (at > glyf.length || glyf.length - at < 10))) return -1;
        }
    }
    if (!glyf.present && !CffTable{b, cff.at, cff.length}.Check(glyphs)) return -1;
    if (!CheckCharacterMap(b, cmap, glyphs) || !CheckKerning(b, kern)) return -1;
    return static_cast<int>(face);
}

int ReadCheckedFontFile(const std::string& path, std::vector<unsigned char>& data) {
    data.clear();
    if (!ReadResourceFile(path, kMaxFontFileBytes, data)) {
        data.clear();
        return -1;
    }
    const int offset = CheckedFontOffset(data.data(), data.size());
    if (offset < 0) data.clear();
    return offset;
}

}  // namespace iplug::igraphics
