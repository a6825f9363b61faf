/*
 * Turns BMP bytes into a top-down pixel array and maps project paths to names on disk. BmpLoadFile
 * gathers the file in memory and hands it to BmpDecode, which runs the internal Decode on a
 * temporary image. Decode works in a fixed order: headers, limits, colour table, size of the pixel
 * data, and only then the pixel arrays and the row loop. GfxResolvePath stands apart: it only
 * finds a path, and the caller opens it.
 */
#include "gfx/bmp.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/shell.h"
#include "base/sjis.h"

namespace k4 {

namespace {

// Values are built byte by byte, low byte first, so neither the alignment of the field nor the
// byte order of the machine matters.
uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

namespace {
bool Decode(const uint8_t* data, size_t size, cBmpImage* out, std::string* why);
}  // namespace

// Decode fills in the size and colour table before its last checks, so it works on a temporary;
// the caller gets a complete image or an empty one, never a partial one.
bool BmpDecode(const uint8_t* data, size_t size, cBmpImage* out, std::string* why) {
  cBmpImage img;
  if (!Decode(data, size, &img, why)) {
    *out = cBmpImage{};
    return false;
  }
  *out = std::move(img);
  return true;
}

namespace {
bool Decode(const uint8_t* data, size_t size, cBmpImage* out, std::string* why) {
  if (!data || size < 14 + 12) return Fail(why, "file too short");
  if (data[0] != 'B' || data[1] != 'M') return Fail(why, "not a BMP file");
  const uint32_t offBits = Rd32(data + 10);
  const uint32_t hdrSize = Rd32(data + 14);
  // The size check above guarantees at least 26 bytes, so size - 14 cannot wrap.
  if (hdrSize < 12 || hdrSize > size - 14) return Fail(why, "bad header size");
  int64_t w = 0, h = 0;
  unsigned bits = 0, compression = 0, clrUsed = 0;
  size_t tableEntrySize = 4;
  if (hdrSize == 12) {  // OS/2 core header
    w = Rd16(data + 18);
    h = static_cast<int16_t>(Rd16(data + 20));
    bits = Rd16(data + 24);
    tableEntrySize = 3;
  } else {
    // Sizes 13 to 39 are refused here, which keeps the reads below, up to offset 49, inside the
    // header.
    if (hdrSize < 40) return Fail(why, "bad header size");
    w = static_cast<int32_t>(Rd32(data + 18));
    h = static_cast<int32_t>(Rd32(data + 22));
    if (Rd16(data + 26) != 1) return Fail(why, "bad plane count");
    bits = Rd16(data + 28);
    compression = Rd32(data + 30);
    clrUsed = Rd32(data + 46);
  }
  const bool topDown = h < 0;
  // A negative height marks rows stored top first. The 64-bit type lets even the lowest 32-bit
  // value be negated.
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > kBmpMaxSide || h > kBmpMaxSide) return Fail(why, "bad image size");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return Fail(why, "unsupported bit count");
  // BI_RGB, or BI_BITFIELDS with the usual 32-bit masks.
  if (compression == 3 && bits == 32 && size >= 66) {  // masks follow the 40-byte header
    if (Rd32(data + 54) != 0x00FF0000u || Rd32(data + 58) != 0x0000FF00u || Rd32(data + 62) != 0x000000FFu)
      return Fail(why, "unsupported bit fields");
  } else if (compression != 0) {
    return Fail(why, "compressed BMP not supported");
  }
  out->nWidth = static_cast<int>(w);
  out->nHeight = static_cast<int>(h);
  out->nBitCount = static_cast<int>(bits);
  if (bits <= 8) {
    // A count of zero means the full table, 16 entries at 4 bits. More than 256 could not be
    // reached by a one-byte index.
    size_t n = clrUsed ? clrUsed : (1u << bits);
    if (n > 256) n = 256;
    const size_t tableOff = 14 + hdrSize;
    // Dividing the bytes left avoids an overflowing product: 30 bytes at 4 per entry hold 7
    // colours. Indices beyond a short table read as black in RGBAt.
    if (tableOff > size || n > (size - tableOff) / tableEntrySize) {
      // Fewer entries present than announced: take what is there.
      n = tableOff > size ? 0 : (size - tableOff) / tableEntrySize;
    }
    out->aColors.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = data + tableOff + i * tableEntrySize;
      out->aColors[i] = (static_cast<uint32_t>(e[2]) << 16) | (static_cast<uint32_t>(e[1]) << 8) | e[0];
    }
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  const uint64_t need = stride * static_cast<uint64_t>(h);
  // offBits is tested first so that the subtraction cannot wrap. Passing this check means each row
  // read below lies within the data.
  if (offBits > size || need > size - offBits) return Fail(why, "pixel data truncated");
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (bits <= 8)
    out->aIndex.assign(count, 0);
  else
    out->aRGB.assign(count, 0);
  for (int64_t row = 0; row < h; ++row) {
    // Bottom-up files are flipped here: with h = 3, output row 0 comes from stored row 2.
    const uint8_t* src = data + offBits + stride * static_cast<uint64_t>(topDown ? row : h - 1 - row);
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(w);
    switch (bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        for (int64_t x = 0; x < w; ++x) out->aIndex[base + x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        for (int64_t x = 0; x < w; ++x) out->aIndex[base + x] = (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4);
        break;
      case 8:
        std::memcpy(&out->aIndex[base], src, static_cast<size_t>(w));
        break;
      case 24:
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* p = src + x * 3;
          out->aRGB[base + x] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
        break;
      default:
        for (int64_t x = 0; x < w; ++x) out->aRGB[base + x] = Rd32(src + x * 4) & 0xFFFFFFu;
        break;
    }
  }
  return true;
}
}  // namespace

bool BmpLoadFile(const std::string& utf8Path, cBmpImage* out, std::string* why) {
  *out = cBmpImage{};
  FILE* f = std::fopen(utf8Path.c_str(), "rb");
  if (!f) return Fail(why, "cannot open file");
  std::vector<uint8_t> buf;
  uint8_t chunk[65536];
  size_t n;
  // Read in chunks: a file larger than any image we accept is rejected early.
  const size_t limit = 14 + 2048 + static_cast<size_t>(kBmpMaxSide) * kBmpMaxSide * 4;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    buf.insert(buf.end(), chunk, chunk + n);
    if (buf.size() > limit) {
      std::fclose(f);
      return Fail(why, "file too large");
    }
  }
  std::fclose(f);
  return BmpDecode(buf.data(), buf.size(), out, why);
}

// An exact match is returned at once. Otherwise the path is rebuilt one component at a time,
// listing the folder found so far; a component with no match is kept as given, so the result may
// name a file that does not exist.
std::string GfxResolvePath(const char* sjisPath) {
  std::string rel = SjisToUtf8(sjisPath ? sjisPath : "");
  // Separators are replaced after the conversion because in CP932 the backslash byte can also be
  // the second half of a two-byte character.
  for (char& c : rel)
    if (c == '\\') c = '/';
  std::string base;
  if (rel.empty() || rel[0] != '/') base = g_shell.szProjectDir;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string full = base + rel;
  struct stat st;
  if (stat(full.c_str(), &st) == 0) return full;
  // Project files come from a case-insensitive file system: match each component.
  std::string cur = base.empty() ? std::string(".") : base;
  std::string result = base;
  size_t pos = 0;
  while (pos <= rel.size()) {
    size_t next = rel.find('/', pos);
    if (next == std::string::npos) next = rel.size();
    std::string part = rel.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::string found = part;
    if (DIR* d = opendir(cur.c_str())) {
      while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, part.c_str()) == 0) {
          found = e->d_name;
          break;
        }
      }
      closedir(d);
    }
    result += found;
    if (next < rel.size()) result += '/';
    // The next component is looked up in the folder as spelled on disk, so this must follow the
    // update of result.
    cur = result.empty() ? std::string(".") : result;
  }
  return result;
}

}  // namespace k4
