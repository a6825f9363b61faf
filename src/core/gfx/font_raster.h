// The glyph rasteriser under the fonts: face names as projects store them
// (Windows names in CP932) matched to installed faces through fontconfig, and
// FreeType rendering of one glyph at a time as solid pixels (no anti-aliasing),
// so that a glyph can be drawn in one palette colour at any colour depth.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k4 {

// What a face name stands for when the face itself is not installed.
enum class eFaceClass { JaGothic, JaPGothic, JaMincho, JaPMincho, LatinSans, LatinSerif, LatinMono };
eFaceClass ClassifyFaceName(const std::string& utf8Name);
inline bool IsJapaneseClass(eFaceClass c) { return c <= eFaceClass::JaPMincho; }

// An installed face chosen for a face name and a pixel height.
struct cFaceChoice {
  std::string szFile;    // font file
  int nIndex = 0;        // face index inside the file
  std::string szFamily;  // the installed family (UTF-8)
  bool bExact = false;   // the named face itself is installed
  bool bSmallBitmap = false;  // a bitmap-style face drawn at a multiple of 8 pixels
};
// Never fails while any face is installed; an empty szFile means none at all.
cFaceChoice ResolveFontFace(const char* szFaceSjis, int nHeight);
// The face that fills in characters the chosen face lacks (Japanese text in a
// Latin face and the like).
cFaceChoice ResolveFallbackFace(const cFaceChoice& primary, int nHeight);

// One rendered glyph: ink pixels of a box placed relative to the pen position
// (x) and the top of the text line (y).
struct cGlyph {
  int nLeft = 0, nTop = 0;
  int nWidth = 0, nHeight = 0;
  int nAdvance = 0;
  std::vector<uint8_t> aInk;  // nWidth × nHeight, 1 = ink
  bool Ink(int x, int y) const { return aInk[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)] != 0; }
};

class cFontRasterizer {
 public:
  cFontRasterizer();
  ~cFontRasterizer();
  cFontRasterizer(const cFontRasterizer&) = delete;
  cFontRasterizer& operator=(const cFontRasterizer&) = delete;

  // A face for text nHeight pixels high; nWidth is the width of a half-width
  // character (0: chosen by the face). False when no face could be opened.
  bool Open(const char* szFaceSjis, int nWidth, int nHeight);
  void Close();
  bool IsOpen() const;
  // Renders code point cp into *out (its buffer is reused). False when neither
  // face has the character; out then holds nothing.
  bool Render(uint32_t cp, cGlyph* out);
  // Advance of cp in pixels (0 when no face has it).
  int Advance(uint32_t cp);
  const cFaceChoice& Face() const;
  int Height() const;

 private:
  struct cImpl;
  std::unique_ptr<cImpl> m_p;
};

}  // namespace k4
