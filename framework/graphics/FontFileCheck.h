#pragma once
// A font file's bytes checked before stb_truetype reads them. The rasteriser trusts every offset and
// count it finds, so a truncated or damaged file (a system font cut short by a full disk, a broken
// package) would have it read past the buffer. Every font the drawing layer and the message box read
// goes through this check first. Any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace iplug::igraphics {

/// Font files larger than this are not read (a CJK collection is about 20 MiB).
inline constexpr std::size_t kMaxFontFileBytes = 64u << 20;

/// The offset of the file's first face, for stbtt_InitFont, when what the rasteriser reads of it lies
/// inside the bytes: the collection's offset of the face; every table record of the face; the tables
/// it needs (cmap, head, hhea, hmtx, maxp, and glyf with loca or else CFF), each long enough for the
/// fields read from it; the character map it uses, with every glyph it gives below the face's glyph
/// count; each glyph's location and header inside glyf; the CFF table's INDEXes and dicts that
/// opening the face reads; the kerning pairs inside kern; a size of the em and a line height that
/// are not zero. -1 when any of that does not hold.
/// What lies deeper (glyph outlines and charstrings, GPOS lookups) is not checked.
int CheckedFontOffset(const unsigned char* data, std::size_t size);

/// Reads the font file at `path` (at most kMaxFontFileBytes) into `data` and checks it: the offset
/// of its first face, or -1 when it cannot be read or fails the check (`data` is then empty).
int ReadCheckedFontFile(const std::string& path, std::vector<unsigned char>& data);

}  // namespace iplug::igraphics
