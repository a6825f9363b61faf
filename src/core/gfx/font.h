// Fonts: Shift-JIS text in one palette colour, on a fixed character grid or
// proportional, with an optional window box and picture glyphs for a to z, and
// the glyph caches that turn repeated text into keyed copies. Also the two small
// text helpers: numbers from a digit strip and fixed-grid text from a sheet.
// Everything here runs on the drawing thread.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "gfx/font_raster.h"
#include "gfx/surface.h"

namespace k4 {

// A glyph cache: a keyed surface of columns × rows cells and the characters in
// it, in the order they were added. Cell k lies at column k mod columns, row
// k div columns.
struct cGlyphCache {
  struct cEntry {
    uint16_t wChar = 0;
    int nCell = 0, nX = 0, nY = 0;
  };
  int nKind = 0;  // 0 single-byte codes, 1 double-byte characters
  int nCellWidth = 0, nCellHeight = 0;
  int nColumns = 0, nRows = 0, nCapacity = 0, nUsed = 0;
  DDSURFACEDATA sd;
  std::vector<cEntry> aEntry;

  // Entry of a character, or -1.
  int Find(uint16_t wChar) const;
  // Adds a character in the next cell; -1 when the cache is full.
  int Add(uint16_t wChar);
  void ClearEntries();

 private:
  std::vector<int16_t> m_aIndex;  // character → entry, -1 none (double-byte caches)
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Face name (CP932), character width and height in pixels, the cell pitch
  // (nPitchX 0: proportional text), the text colour as a palette number, the
  // box image with its border, the picture glyph image (26 cells for a to z),
  // and the cache flag (0 off, 1 on, 2 the configured value of the back end).
  bool Init(const char* szFace, int nCharWidth, int nCharHeight, int nPitchX, int nPitchY, uint32_t dwPalNum,
            DDSURFACEDATA* lpBoxImage = nullptr, int nBoxBorder = 0, uint32_t dwBoxBorderColor = 0,
            DDSURFACEDATA* lpPicGlyph = nullptr, int nCache = 0);
  void Release();
  bool IsReady() const { return m_raster.IsOpen(); }

  // The text with its top-left at (x, y); bPlain switches picture glyphs off.
  void Draw(DDSURFACEDATA* lpDst, int x, int y, const char* text, bool bPlain = false);
  void DrawF(DDSURFACEDATA* lpDst, int x, int y, const char* format, ...) K4_PRINTF(5, 6);
  // The box, then the text at (x + nMargin, y). A width or height of 0 is
  // measured from the text; x or y of 10000 centres the box.
  void DrawBox(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, const char* text, int nMargin = 0);
  void DrawBoxF(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, const char* format, ...)
      K4_PRINTF(7, 8);
  // Width of the longest line and lines × the line pitch.
  void Measure(const char* text, int* pWidth, int* pHeight);
  // Redraws the caches after their surfaces were recreated (device reset, lost surfaces).
  void Restore();
  // Characters held by the double-byte cache.
  int CacheCount() const { return m_lpFastFont_FullAdd ? m_lpFastFont_FullAdd->nUsed : 0; }
  const cFontRasterizer& Rasterizer() const { return m_raster; }

  int nId = 0;
  int nCharWidth = 0, nCharHeight = 0;
  int nPitchX = 0, nPitchY = 0;
  uint32_t dwPalNum = 0;
  bool bCenter = false;  // each glyph centred in its cell
  DDSURFACEDATA* lpBoxImage = nullptr;
  int nBoxBorder = 0;
  uint32_t dwBoxBorderColor = 0;
  DDSURFACEDATA* lpPicGlyph = nullptr;
  bool bPicGlyphOn = false;
  int bCache = 0;
  DDSURFACEDATA Work;  // back-buffer-sized keyed work surface
  cGlyphCache* m_lpFastFont_Half = nullptr;
  cGlyphCache* m_lpFastFont_FullAdd = nullptr;

 private:
  bool BuildCaches();
  void FreeCaches();
  void RedrawHalf();
  void RedrawFullAdd();
  bool CheckLost();
  void ClearTransparent(DDSURFACEDATA* s, int x, int y, int w, int h);
  void RenderText(DDSURFACEDATA* dst, int x, int y, std::string_view text, bool bUseCache, bool bPictures);
  void RenderProportional(DDSURFACEDATA* dst, int x, int y, std::string_view text);
  void DrawPictures(DDSURFACEDATA* dst, int x, int y, std::string_view text);
  void RenderSingle(DDSURFACEDATA* dst, int x, int y, unsigned char c);
  void RenderDouble(DDSURFACEDATA* dst, int x, int y, uint16_t wChar);
  // Ink of one glyph with its pen at (penX, top), clipped to the clip rectangle.
  void Ink(DDSURFACEDATA* dst, const cGlyph& g, int penX, int top, int cx, int cy, int cw, int ch);
  int LineHeight() const { return nPitchY > 0 ? nPitchY : nCharHeight; }

  cFontRasterizer m_raster;
  cGlyph m_glyph;
  std::string m_szFace;
};

// The font objects alive, in creation order (the engine tells them about device loss).
const std::vector<Font*>& FontList();
// Restore of every live font (after DDRestoreSurface or DDRestore).
void RestoreAllFonts();

// The 256 characters the double-byte cache starts with (CP932).
std::string_view FontPreloadText();

// Number n (≥ 0) from a digit strip: right-aligned to nMinDigits cells (half of
// that with bCenter), each digit's cell at (nStripX + nCellWidth × digit, nStripY).
void DDDrawNumber(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpStrip, int nStripX,
                  int nStripY, int bKeyed, int nNumber, int nMinDigits, bool bCenter);
// The box image's top-left nWidth × nHeight and a border of nBorder pixels around it.
void DDDrawBox(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpBox, int nBorder,
               uint32_t dwBorderColor);
// Fixed-grid text from a 16-column character sheet.
void DDTextOut(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpSheet,
               const char* text);
void DDTextOutF(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpSheet,
                const char* format, ...) K4_PRINTF(7, 8);

// A digit strip: what it looks like and how its surface is made.
struct cDigitStripDesc {
  int nDigitWidth = 0, nDigitHeight = 0;
  int bColorKey = 1;
  uint32_t dwMemTypeDD = 1, dwMemTypeDT = 0;
};
// For each font: a surface 10 digit widths wide, cleared to transparent, with
// "0123456789" drawn on it. False when a surface cannot be made.
bool DDMakeDigitStrips(DDSURFACEDATA* lpStrips, Font* const* lpFonts, const cDigitStripDesc* lpDesc, int nCount);

}  // namespace k4
