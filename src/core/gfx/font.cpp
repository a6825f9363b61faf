/*
 * Draws Shift-JIS text in fixed cells or proportionally, and adds number, box and character-sheet
 * drawing on the same surfaces. Init opens the face, creates the Work surface and, when caching is
 * on, fills one cell sheet for single-byte codes and another for double-byte ones. Draw restores
 * lost surfaces, then sends the text through RenderText either straight to a render target or into
 * Work, which is then copied over. The sheets outlive single calls, and a double-byte character
 * met for the first time is added while drawing. Init must succeed before Draw shows anything.
 */
#include "gfx/font.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/dd.h"
#include "gfx/font_sjis.h"

namespace k4 {

namespace {

// Cursor positions stop growing here: far outside any surface, never overflowing.
constexpr int kFar = 1 << 24;
constexpr int kFormatBuffer = 1024;
constexpr uint16_t kFullWidthSpace = 0x8140;

// Init adds a font here and Release takes it out, so RestoreAllFonts reaches just the fonts in
// use.
std::vector<Font*> g_aFonts;
int g_nFontId = 0;

inline int Advance(int pos, int step) { return std::min(pos + step, kFar); }

// Frees a surface; once the engine has stopped only the memory goes (the device is gone).
void FreeSurface(DDSURFACEDATA& s) {
  if (DDInfo().bStarted) {
    DDReleaseSurface(&s);
  } else {
    delete s.lpDT;
    delete s.lpDDS;
    s.lpDT = nullptr;
    s.lpDDS = nullptr;
  }
}

// The formatted text, cut so that no half of a double-byte character is left at its end.
std::string FormatLine(const char* format, va_list args) {
  char buf[kFormatBuffer];
  // vsnprintf returns the length the whole text would need, so a result of 1024 or more means it
  // was cut to 1023 bytes. A negative result is a failure and gives an empty text.
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return std::string();
  std::string_view text(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
  if (static_cast<size_t>(n) >= sizeof buf) {
    // The walk has to start at the front: a Shift-JIS trail byte can have the value of a lead byte
    // or an ASCII letter, so the last byte alone does not tell whether it is half a character. If
    // byte 1023 is a lead byte that lost its partner, 1022 bytes remain.
    size_t i = 0, last = 0;
    while (i < text.size()) {
      last = i;
      i += static_cast<size_t>(SjisAt(text, i).nBytes);
    }
    if (!text.empty() && SjisAt(text, last).nBytes == 1 && IsSjisLead(static_cast<unsigned char>(text[last])))
      text = text.substr(0, last);
  }
  return std::string(text);
}

}  // namespace

// ---------------------------------------------------------------- glyph cache

int cGlyphCache::Find(uint16_t wChar) const {
  // The single-byte sheet is indexed by the code itself. The double-byte one goes through a table
  // that stays empty until the first Add, and -1 means the character has no cell.
  if (nKind == 0) return wChar < 256 ? wChar : -1;
  if (m_aIndex.empty()) return -1;
  return m_aIndex[wChar];
}

// Hands out cells left to right, then down: with 32 columns, cell 33 lands in column 1 of row 1.
// It returns -1 when the sheet is full and only records the position; the caller must draw the
// glyph there. The returned index is also the place in aEntry, so nUsed and aEntry have to grow
// together.
int cGlyphCache::Add(uint16_t wChar) {
  if (nUsed >= nCapacity || nColumns <= 0) return -1;
  if (m_aIndex.empty()) m_aIndex.assign(65536, -1);
  cEntry e;
  e.wChar = wChar;
  e.nCell = nUsed;
  e.nX = (nUsed % nColumns) * nCellWidth;
  e.nY = (nUsed / nColumns) * nCellHeight;
  aEntry.push_back(e);
  const int index = nUsed++;
  // A character listed twice keeps its first cell for look-ups.
  if (m_aIndex[wChar] < 0) m_aIndex[wChar] = static_cast<int16_t>(index);
  return index;
}

void cGlyphCache::ClearEntries() {
  aEntry.clear();
  m_aIndex.clear();
  nUsed = 0;
}

std::string_view FontPreloadText() {
  // Converted once and kept for the life of the program, so the returned view stays valid.
  static const std::string text = Utf8ToSjis(
      "０１２３４５６７８９ー～、。．！？「」（）・…※→↑↓←＋－＝○●×ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
      "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
      "まみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉっゃゅょアイウエオ"
      "カキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデト"
      "バビブベボヴパピプペポァィゥェォッャュョ□■☆★％＆＜＞：");
  return text;
}

// ---------------------------------------------------------------- font list

const std::vector<Font*>& FontList() { return g_aFonts; }

void RestoreAllFonts() {
  for (Font* f : g_aFonts) f->Restore();
}

// ---------------------------------------------------------------- Font

Font::Font() = default;

Font::~Font() { Release(); }

// Can run more than once, since the pointers it frees are set to null. The font leaves the list
// first, so RestoreAllFonts no longer finds it.
void Font::Release() {
  g_aFonts.erase(std::remove(g_aFonts.begin(), g_aFonts.end(), this), g_aFonts.end());
  FreeCaches();
  FreeSurface(Work);
  m_raster.Close();
}

void Font::FreeCaches() {
  // Goes through pointers to the members so that the members themselves become null; RenderText
  // and CheckLost test them.
  for (cGlyphCache** pp : {&m_lpFastFont_Half, &m_lpFastFont_FullAdd}) {
    if (!*pp) continue;
    FreeSurface((*pp)->sd);
    delete *pp;
    *pp = nullptr;
  }
}

// May be called again on the same font: Work is kept, the list entry is not doubled and the caches
// are rebuilt or freed. It returns false when the engine has not started, the face cannot be
// opened or a surface cannot be created.
bool Font::Init(const char* szFace, int nCharWidth_, int nCharHeight_, int nPitchX_, int nPitchY_, uint32_t dwPalNum_,
                DDSURFACEDATA* lpBoxImage_, int nBoxBorder_, uint32_t dwBoxBorderColor_, DDSURFACEDATA* lpPicGlyph_,
                int nCache) {
  const cEngineInfo& info = DDInfo();
  if (!info.bStarted) return false;
  nCharWidth = std::clamp(nCharWidth_, 0, 1024);
  nCharHeight = std::clamp(nCharHeight_, 0, 1024);
  nPitchX = std::clamp(nPitchX_, 0, 1024);
  nPitchY = std::clamp(nPitchY_, 0, 1024);
  dwPalNum = dwPalNum_ & 255;
  lpBoxImage = lpBoxImage_;
  nBoxBorder = std::max(nBoxBorder_, 0);
  dwBoxBorderColor = dwBoxBorderColor_;
  lpPicGlyph = lpPicGlyph_;
  bPicGlyphOn = lpPicGlyph_ != nullptr;
  // 2 leaves the choice to the configuration, which has a separate setting for each back end;
  // other nonzero values turn the cache on.
  if (nCache == 2) nCache = info.bAccelerated ? g_config.nD3DFontCache : g_config.nDDFontCache;
  bCache = nCache ? 1 : 0;
  m_szFace = szFace ? szFace : "";
  nId = ++g_nFontId;

  // The accelerated back end's fonts took the height alone (the face chose the width).
  if (!m_raster.Open(m_szFace.c_str(), info.bAccelerated ? 0 : nCharWidth, nCharHeight)) {
    ReportLog(SJ("フォントの作成に失敗しました！(%s)"), m_szFace.c_str());
    return false;
  }
  ReportLog("Font %d : %s (%s) %d x %d", nId, m_raster.Face().szFamily.c_str(), m_raster.Face().szFile.c_str(),
            nCharWidth, nCharHeight);
  // The work surface: of the back buffer's size, in system memory for the software
  // back end and as a render target for the accelerated one.
  if (!Work.lpDDS && !Work.lpDT) {
    if (!DDCreateSurface(&Work, info.nWidth, info.nHeight, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
      ReportLog("DDCreateSurface Font::Work");
      PostMessage(WM_CLOSE);
      return false;
    }
  }
  if (std::find(g_aFonts.begin(), g_aFonts.end(), this) == g_aFonts.end()) g_aFonts.push_back(this);
  if (!bCache) {
    FreeCaches();
    return true;
  }
  // Cache cells are one pitch wide and high, so without both pitches there is nothing to lay out.
  // The font still works, drawing its glyphs directly.
  if (nPitchX <= 0 || nPitchY <= 0) {
    ReportLog("%s", SJ("※フォントクラスで文字間が未設定！"));
    FreeCaches();
    bCache = 0;
    return true;
  }
  return BuildCaches();
}

// Allocates both sheets, then draws them. A failure in the second leaves the first in place, but
// RenderText uses the cache only when both exist.
bool Font::BuildCaches() {
  FreeCaches();
  const cEngineInfo& info = DDInfo();
  auto* half = new cGlyphCache;
  half->nKind = 0;
  half->nCellWidth = nPitchX;
  half->nCellHeight = nPitchY;
  half->nColumns = half->nRows = 16;
  // Marked full from the start: the 256 codes have fixed cells, so Add has none to give out here.
  half->nCapacity = half->nUsed = 256;
  if (!DDCreateSurface(&half->sd, 16 * nPitchX, 16 * nPitchY, 1, 0, DTMEMORYTYPE_VIDEO_RT)) {
    delete half;
    ReportLog("m_lpFastFont_Half Err");
    PostMessage(WM_CLOSE);
    return false;
  }
  m_lpFastFont_Half = half;

  auto* full = new cGlyphCache;
  full->nKind = 1;
  full->nCellWidth = nPitchX;
  full->nCellHeight = nPitchY;
  if (info.bAccelerated) {
    full->nColumns = std::min(1024 / nPitchX, 32);
    full->nRows = std::min(1024 / nPitchY, 32);
  } else {
    // The sheet is kept within the screen size here. At 640 x 480 with a pitch of 24 it gets 26
    // columns and 20 rows, 520 cells; a pitch larger than the screen gives 0 and fails below.
    full->nColumns = std::min(info.nWidth / nPitchX, 32);
    full->nRows = std::min(info.nHeight / nPitchY, 30);
  }
  full->nCapacity = full->nColumns * full->nRows;
  if (full->nCapacity <= 0 || !DDCreateSurface(&full->sd, full->nColumns * nPitchX, full->nRows * nPitchY, 1, 0,
                                                DTMEMORYTYPE_VIDEO_RT)) {
    delete full;
    ReportLog("m_lpFastFont_FullAdd Err");
    PostMessage(WM_CLOSE);
    return false;
  }
  m_lpFastFont_FullAdd = full;
  RedrawHalf();
  const std::string_view preload = FontPreloadText();
  // Only reserves cells; RedrawFullAdd then draws them in one go. Preloading stops at the first
  // character that does not fit, and later text finds the sheet full and draws such characters
  // directly.
  for (size_t i = 0; i < preload.size();) {
    const cSjisChar ch = SjisAt(preload, i);
    i += static_cast<size_t>(ch.nBytes);
    if (ch.bDouble && full->Add(ch.wCode) < 0) break;
  }
  RedrawFullAdd();
  return true;
}

// Fills with the surface's own colour key, or with 0 when it has no lpDDS, so that the keyed
// copies made later carry over the ink alone.
void Font::ClearTransparent(DDSURFACEDATA* s, int x, int y, int w, int h) {
  if (!s) return;
  if (s->lpDDS) DDBltColorRGB(s, x, y, w, h, s->lpDDS->dwColorKey);
  else DDBltColor(s, x, y, w, h, 0);
}

// Each code 16-255 in its own cell (row j holds 16j … 16j + 15; row 0 stays empty).
void Font::RedrawHalf() {
  cGlyphCache* c = m_lpFastFont_Half;
  if (!c) return;
  ClearTransparent(&c->sd, 0, 0, c->sd.nWidth, c->sd.nHeight);
  // Code 65 goes to column 1, row 4. RenderText computes the source cell with the same formula, so
  // the two must change together.
  for (int code = 16; code < 256; ++code)
    RenderSingle(&c->sd, (code % 16) * nPitchX, (code / 16) * nPitchY, static_cast<unsigned char>(code));
}

// Redraws from the recorded entries, so characters added while drawing come back in the same cells
// and the look-up table stays valid.
void Font::RedrawFullAdd() {
  cGlyphCache* c = m_lpFastFont_FullAdd;
  if (!c) return;
  ClearTransparent(&c->sd, 0, 0, c->sd.nWidth, c->sd.nHeight);
  for (const cGlyphCache::cEntry& e : c->aEntry) RenderDouble(&c->sd, e.nX, e.nY, e.wChar);
}

// Gathers the loss flags of both caches and of Work first, so one Restore covers them together.
// The result tells whether something had been lost.
bool Font::CheckLost() {
  bool lost = false;
  for (cGlyphCache* c : {m_lpFastFont_Half, m_lpFastFont_FullAdd}) {
    if (!c) continue;
    if (c->sd.bLost || (c->sd.lpDDS && c->sd.lpDDS->bReportsLost)) lost = true;
  }
  if (Work.lpDDS && Work.lpDDS->bReportsLost) lost = true;
  if (lost) Restore();
  return lost;
}

// The accelerated path redraws just the sheets marked lost, while the other redraws both. Work
// needs no more than its flags cleared, because Draw wipes the area it uses each time.
void Font::Restore() {
  if (!DDInfo().bStarted) return;
  if (DDInfo().bAccelerated) {
    if (m_lpFastFont_Half && m_lpFastFont_Half->sd.bLost) {
      RedrawHalf();
      m_lpFastFont_Half->sd.bLost = 0;
    }
    if (m_lpFastFont_FullAdd && m_lpFastFont_FullAdd->sd.bLost) {
      RedrawFullAdd();
      m_lpFastFont_FullAdd->sd.bLost = 0;
    }
    Work.bLost = 0;
    return;
  }
  if (Work.lpDDS) Work.lpDDS->bReportsLost = false;
  Work.bLost = 0;
  for (cGlyphCache* c : {m_lpFastFont_Half, m_lpFastFont_FullAdd}) {
    if (!c) continue;
    if (c->sd.lpDDS) c->sd.lpDDS->bReportsLost = false;
    c->sd.bLost = 0;
  }
  RedrawHalf();
  RedrawFullAdd();
}

// ---------------------------------------------------------------- measuring

void Font::Measure(const char* text, int* pWidth, int* pHeight) {
  int width = 0, lines = 1;
  if (text) {
    const std::string_view t(text);
    int line = 0;
    for (size_t i = 0; i < t.size();) {
      const cSjisChar ch = SjisAt(t, i);
      i += static_cast<size_t>(ch.nBytes);
      if (!ch.bDouble && ch.wCode == '\n') {
        width = std::max(width, line);
        line = 0;
        lines = std::min(lines + 1, kFar);
        continue;
      }
      if (nPitchX > 0) {
        line = Advance(line, nPitchX);
      } else if (m_raster.IsOpen()) {
        uint32_t cp;
        if (ch.bDouble) {
          cp = SjisToUnicode(ch.wCode, true);
          if (!cp) cp = kReplacementCodePoint;
        } else {
          const eSingleByte kind = SjisSingleKind(static_cast<unsigned char>(ch.wCode));
          // Without a pitch, blank codes take no width, as in RenderProportional; with one, they
          // take a full cell. The two walks must agree or Draw would cut the text.
          if (kind == eSingleByte::Blank) continue;
          cp = kind == eSingleByte::Glyph ? SjisToUnicode(ch.wCode, false) : kReplacementCodePoint;
        }
        int adv = m_raster.Advance(cp);
        if (!adv) adv = m_raster.Advance(kReplacementCodePoint);
        line = Advance(line, adv);
      }
    }
    width = std::max(width, line);
  }
  if (pWidth) *pWidth = width;
  // The product is formed in 64 bits: 2^24 lines of 1024 pixels would be 2^34, too large for an
  // int.
  if (pHeight) *pHeight = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(lines) * LineHeight(), kFar));
}

// ---------------------------------------------------------------- glyphs

void Font::Ink(DDSURFACEDATA* dst, const cGlyph& g, int penX, int top, int cx, int cy, int cw, int ch) {
  if (g.nWidth <= 0 || g.nHeight <= 0) return;
  const uint32_t color = PalNumToRGB(dwPalNum);
  const int x0 = penX + g.nLeft, y0 = top + g.nTop;
  const int clipL = cx, clipR = cx + cw, clipT = cy, clipB = cy + ch;
  for (int j = 0; j < g.nHeight; ++j) {
    const int yy = y0 + j;
    if (yy < clipT || yy >= clipB) continue;
    int i = 0;
    while (i < g.nWidth) {
      if (!g.Ink(i, j)) {
        ++i;
        continue;
      }
      const int start = i;
      while (i < g.nWidth && g.Ink(i, j)) ++i;
      const int a = std::max(x0 + start, clipL), b = std::min(x0 + i, clipR);
      if (a < b) DDBltColorRGB(dst, a, yy, b - a, 1, color);
    }
  }
}

// Draws one single-byte character into its cell. Blank codes leave the cell as it is, and codes
// without a glyph show the replacement character. The glyph is rendered into m_glyph, which the
// next render overwrites.
void Font::RenderSingle(DDSURFACEDATA* dst, int x, int y, unsigned char c) {
  const eSingleByte kind = SjisSingleKind(c);
  if (kind == eSingleByte::Blank) return;
  const uint32_t cp = kind == eSingleByte::Glyph ? SjisToUnicode(c, false) : kReplacementCodePoint;
  if (!m_raster.Render(cp, &m_glyph) && !m_raster.Render(kReplacementCodePoint, &m_glyph)) return;
  int penX, top;
  if (bCenter) {
    // Centring uses the glyph's own advance: in a pitch of 16, an advance of 10 starts 3 pixels
    // in. Otherwise the inset depends on the pitch alone, here 2 pixels.
    penX = x + (nPitchX - m_glyph.nAdvance) / 2;
    top = y + (nPitchY - nCharHeight) / 2;
  } else {
    penX = x + nPitchX / 8;
    top = y + nPitchY / 16 - 1;
  }
  Ink(dst, m_glyph, penX, top, x, y, nPitchX, nPitchY);
}

// Like RenderSingle, but a code that has no Unicode value becomes the replacement character, and
// without bCenter the glyph starts at the cell's corner with no inset.
void Font::RenderDouble(DDSURFACEDATA* dst, int x, int y, uint16_t wChar) {
  uint32_t cp = SjisToUnicode(wChar, true);
  if (!cp) cp = kReplacementCodePoint;
  if (!m_raster.Render(cp, &m_glyph) && !m_raster.Render(kReplacementCodePoint, &m_glyph)) return;
  int penX = x, top = y;
  if (bCenter) {
    penX = x + (nPitchX - m_glyph.nAdvance) / 2;
    top = y + (nPitchY - nCharHeight) / 2;
  }
  Ink(dst, m_glyph, penX, top, x, y, nPitchX, nPitchY);
}

// ---------------------------------------------------------------- text

void Font::RenderText(DDSURFACEDATA* dst, int x, int y, std::string_view text, bool bUseCache, bool bPictures) {
  if (nPitchX <= 0) {
    RenderProportional(dst, x, y, text);
    return;
  }
  const bool cache = bUseCache && bCache && m_lpFastFont_Half && m_lpFastFont_FullAdd;
  DDBeginBatch(false);
  int cx = 0, cy = 0;
  for (size_t i = 0; i < text.size();) {
    const cSjisChar ch = SjisAt(text, i);
    i += static_cast<size_t>(ch.nBytes);
    const int px = x + cx, py = y + cy;
    if (ch.bDouble) {
      if (ch.wCode != kFullWidthSpace) {
        if (cache) {
          cGlyphCache& c = *m_lpFastFont_FullAdd;
          int e = c.Find(ch.wCode);
          // A character seen for the first time is drawn into a new cell and then copied from
          // there like the rest. When the sheet is full, e stays negative and the glyph goes
          // straight to the destination.
          if (e < 0) {
            e = c.Add(ch.wCode);
            if (e >= 0) RenderDouble(&c.sd, c.aEntry[static_cast<size_t>(e)].nX, c.aEntry[static_cast<size_t>(e)].nY, ch.wCode);
          }
          if (e >= 0) {
            const cGlyphCache::cEntry& en = c.aEntry[static_cast<size_t>(e)];
            DDBltFast(dst, px, py, nPitchX, nPitchY, &c.sd, en.nX, en.nY, 1);
          } else {
            RenderDouble(dst, px, py, ch.wCode);
          }
        } else {
          RenderDouble(dst, px, py, ch.wCode);
        }
      }
      cx = Advance(cx, nPitchX);
      continue;
    }
    const auto b = static_cast<unsigned char>(ch.wCode);
    if (b == '\n') {
      cx = 0;
      cy = Advance(cy, nPitchY);
      continue;
    }
    // With pictures on, the letters a to z are left out here, and DrawPictures fills their cells
    // afterwards.
    if (b != ' ' && !(bPictures && b >= 'a' && b <= 'z') && SjisSingleKind(b) != eSingleByte::Blank) {
      if (cache) DDBltFast(dst, px, py, nPitchX, nPitchY, &m_lpFastFont_Half->sd, (b % 16) * nPitchX, (b / 16) * nPitchY, 1);
      else RenderSingle(dst, px, py, b);
    }
    cx = Advance(cx, nPitchX);
  }
  DDFlushBatch();
}

// Moves the pen by the advance of the glyph just rendered. Blank codes are skipped without moving
// it, and a character that cannot be rendered falls back to the replacement one.
void Font::RenderProportional(DDSURFACEDATA* dst, int x, int y, std::string_view text) {
  int pen = 0, line = 0;
  const int lh = LineHeight();
  for (size_t i = 0; i < text.size();) {
    const cSjisChar ch = SjisAt(text, i);
    i += static_cast<size_t>(ch.nBytes);
    uint32_t cp;
    if (ch.bDouble) {
      cp = SjisToUnicode(ch.wCode, true);
      if (!cp) cp = kReplacementCodePoint;
    } else {
      if (ch.wCode == '\n') {
        pen = 0;
        line = Advance(line, lh);
        continue;
      }
      const eSingleByte kind = SjisSingleKind(static_cast<unsigned char>(ch.wCode));
      if (kind == eSingleByte::Blank) continue;
      cp = kind == eSingleByte::Glyph ? SjisToUnicode(ch.wCode, false) : kReplacementCodePoint;
    }
    if (!m_raster.Render(cp, &m_glyph) && !m_raster.Render(kReplacementCodePoint, &m_glyph)) continue;
    // The clip rectangle spans -2^24 to 2^24 on both axes, in effect no clipping, since there are
    // no cells here. Text whose pen has reached kFar is no longer drawn.
    if (pen < kFar && line < kFar) Ink(dst, m_glyph, x + pen, y + line, -kFar, -kFar, 2 * kFar, 2 * kFar);
    pen = Advance(pen, m_glyph.nAdvance);
  }
}

// Walks the text with the same steps as RenderText so that the pictures land in the cells left
// free there. The strip holds one picture per letter from a: c is taken from 2 * nPitchX.
void Font::DrawPictures(DDSURFACEDATA* dst, int x, int y, std::string_view text) {
  int cx = 0, cy = 0;
  for (size_t i = 0; i < text.size();) {
    const cSjisChar ch = SjisAt(text, i);
    i += static_cast<size_t>(ch.nBytes);
    if (!ch.bDouble && ch.wCode == '\n') {
      cx = 0;
      cy = Advance(cy, nPitchY);
      continue;
    }
    if (!ch.bDouble && ch.wCode >= 'a' && ch.wCode <= 'z')
      DDBltFast(dst, x + cx, y + cy, nPitchX, nPitchY, lpPicGlyph, (ch.wCode - 'a') * nPitchX, 0, 1);
    cx = Advance(cx, nPitchX);
  }
}

void Font::Draw(DDSURFACEDATA* lpDst, int x, int y, const char* text, bool bPlain) {
  if (!lpDst || !text || !*text || !DDInfo().bStarted || !m_raster.IsOpen()) return;
  // Has to come before the text is drawn, because RenderText copies from the cached sheets without
  // checking them.
  CheckLost();
  const std::string_view t(text);
  const bool pictures = bPicGlyphOn && !bPlain && lpPicGlyph && nPitchX > 0;
  const bool accelerated = DDInfo().bAccelerated;
  if (accelerated && lpDst->lpDT && lpDst->lpDT->bRenderTarget && lpDst != &Work) {
    // A render target: drawn where it goes.
    RenderText(lpDst, x, y, t, true, pictures);
    if (pictures) DrawPictures(lpDst, x, y, t);
    return;
  }
  int w = 0, h = 0;
  Measure(text, &w, &h);
  // Work limits what can be shown on this path: text wider or higher than it is cut off. Only the
  // measured area is cleared and copied.
  w = std::min(w, Work.nWidth);
  h = std::min(h, Work.nHeight);
  if (w <= 0 || h <= 0) return;
  ClearTransparent(&Work, 0, 0, w, h);
  RenderText(&Work, 0, 0, t, true, pictures);
  // The accelerated path puts the pictures into Work and copies once. The other copies the text
  // first and then draws the pictures straight onto the destination.
  if (accelerated) {
    if (pictures) DrawPictures(&Work, 0, 0, t);
    DDBltFast(lpDst, x, y, w, h, &Work, 0, 0, 1);
  } else {
    DDBltFast(lpDst, x, y, w, h, &Work, 0, 0, 1);
    if (pictures) DrawPictures(lpDst, x, y, t);
  }
}

void Font::DrawF(DDSURFACEDATA* lpDst, int x, int y, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  Draw(lpDst, x, y, text.c_str());
}

// A width or height of 0 is taken from the text, and a position of 10000 centres the box: 200 wide
// in a frame of 640 starts at 220. Sizes must be settled before centring uses them. The text is
// drawn last, so it lies on top of the box.
void Font::DrawBox(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, const char* text, int nMargin) {
  if (!lpDst) return;
  int tw = 0, th = 0;
  Measure(text ? text : "", &tw, &th);
  if (nWidth == 0) nWidth = tw + nMargin;
  if (nHeight == 0) nHeight = th;
  // Centred on the box image (on the destination when there is none).
  const DDSURFACEDATA* frame = lpBoxImage && lpBoxImage->nWidth > 0 ? lpBoxImage : lpDst;
  if (x == 10000) x = (frame->nWidth - nWidth) / 2;
  if (y == 10000) y = (frame->nHeight - nHeight) / 2;
  if (lpBoxImage) DDDrawBox(lpDst, x, y, nWidth, nHeight, lpBoxImage, nBoxBorder, dwBoxBorderColor);
  Draw(lpDst, x + nMargin, y, text);
}

void Font::DrawBoxF(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  DrawBox(lpDst, x, y, nWidth, nHeight, text.c_str(), 0);
}

// ---------------------------------------------------------------- numbers, boxes, sheets

void DDDrawNumber(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpStrip, int nStripX,
                  int nStripY, int bKeyed, int nNumber, int nMinDigits, bool bCenter) {
  if (!lpDst || !lpStrip) return;
  // A negative number has no digits in the strip: it shows as 0.
  uint32_t n = nNumber < 0 ? 0u : static_cast<uint32_t>(nNumber);
  // Ten places are enough, as the largest int, 2147483647, has ten digits.
  int digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<int>(n % 10);
    n /= 10;
  } while (n && count < 10);
  int64_t offset = 0;
  const int minDigits = std::clamp(nMinDigits, 0, 64);
  if (count < minDigits) {
    // Missing digits leave room rather than zeros. For 42 with at least 5 digits and cells of 8,
    // the number moves right by 8 * 3 = 24, or by 12 when centred.
    offset = static_cast<int64_t>(nCellWidth) * (minDigits - count);
    if (bCenter) offset /= 2;
  }
  DDBeginBatch(false);
  for (int i = 0; i < count; ++i) {
    const int64_t dx = static_cast<int64_t>(x) + offset + static_cast<int64_t>(nCellWidth) * i;
    if (dx < -kFar || dx > kFar) continue;
    // The digits were stored lowest first, so they are read backwards: 42 is held as 2, 4 and
    // drawn as 4, 2.
    const int d = digits[count - 1 - i];
    DDBltFast(lpDst, static_cast<int>(dx), y, nCellWidth, nHeight, lpStrip, nStripX + nCellWidth * d, nStripY, bKeyed);
  }
  DDFlushBatch();
}

// The border lies outside the given rectangle: 100 x 20 with a border of 2 covers 104 x 24. The
// top and bottom bars include the corners, so the side bars are just nHeight high. Without a box
// image only the border is drawn.
void DDDrawBox(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpBox, int nBorder,
               uint32_t dwBorderColor) {
  if (!lpDst) return;
  if (lpBox) DDBltFast(lpDst, x, y, nWidth, nHeight, lpBox, 0, 0, 0);
  if (nBorder <= 0) return;
  const int b = nBorder;
  DDBeginFillBatch();
  DDBltColor(lpDst, x - b, y - b, nWidth + 2 * b, b, dwBorderColor);    // top
  DDBltColor(lpDst, x - b, y + nHeight, nWidth + 2 * b, b, dwBorderColor);  // bottom
  DDBltColor(lpDst, x - b, y, b, nHeight, dwBorderColor);                // left
  DDBltColor(lpDst, x + nWidth, y, b, nHeight, dwBorderColor);           // right
  DDFlushFillBatch();
}

// Works byte by byte, one sheet cell per byte, so double-byte text is not recognised here.
void DDTextOut(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpSheet,
               const char* text) {
  if (!lpDst || !lpSheet || !text) return;
  const int screen = DDInfo().nWidth;
  int cx = 0, cy = 0;
  for (const char* p = text; *p; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\n') {
      cx = 0;
      cy = Advance(cy, nHeight);
      continue;
    }
    int row = b / 16;
    // The sheet keeps the single-byte katakana in other rows than their codes suggest: 0xB1 moves
    // from row 11 to row 1, and 0xC3 from row 12 to row 8. The column stays the low four bits.
    if (b >= 0xA6 && b <= 0xBF) row -= 10;
    else if (b >= 0xC0 && b <= 0xDD) row -= 4;
    DDBltFast(lpDst, x + cx, y + cy, nCellWidth, nHeight, lpSheet, (b % 16) * nCellWidth, row * nHeight, 1);
    cx = Advance(cx, nCellWidth);
    // Wraps once the line is as wide as the screen, counted from x: with 640 and cells of 16,
    // after 40 characters. A newline right after that moves down once more.
    if (cx >= screen) {
      cx = 0;
      cy = Advance(cy, nHeight);
    }
  }
}

void DDTextOutF(DDSURFACEDATA* lpDst, int x, int y, int nCellWidth, int nHeight, DDSURFACEDATA* lpSheet,
                const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  DDTextOut(lpDst, x, y, nCellWidth, nHeight, lpSheet, text.c_str());
}

// Makes the strips that DDDrawNumber reads, where digit d starts at d cell widths. The font's
// horizontal pitch therefore has to equal nDigitWidth. One surface that cannot be created makes
// the result false but does not stop the others, and a null font leaves its strip cleared.
bool DDMakeDigitStrips(DDSURFACEDATA* lpStrips, Font* const* lpFonts, const cDigitStripDesc* lpDesc, int nCount) {
  if (!lpStrips || !lpFonts || !lpDesc) return false;
  bool ok = true;
  for (int i = 0; i < nCount; ++i) {
    const cDigitStripDesc& d = lpDesc[i];
    DDSURFACEDATA* s = &lpStrips[i];
    if (!DDCreateSurface(s, 10 * d.nDigitWidth, d.nDigitHeight, d.bColorKey, d.dwMemTypeDD, d.dwMemTypeDT)) {
      ok = false;
      continue;
    }
    if (s->lpDDS) DDBltColorRGB(s, 0, 0, s->nWidth, s->nHeight, s->lpDDS->dwColorKey);
    else DDBltColor(s, 0, 0, s->nWidth, s->nHeight, 0);
    if (lpFonts[i]) lpFonts[i]->Draw(s, 0, 0, "0123456789");
  }
  return ok;
}

}  // namespace k4
