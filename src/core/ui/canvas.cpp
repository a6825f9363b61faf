/*
 * Keeps a picture as rows of 32-bit pixels and draws plain shapes and text into it. Text goes from
 * UTF-8 bytes to code points, then through the font rasteriser glyph by glyph, and each inked
 * pixel is set one at a time. Measuring, drawing and wrapping share the same character splitter,
 * so they agree on where a character begins and ends.
 */
#include "ui/canvas.h"

#include <algorithm>

#include "base/sjis.h"

namespace k4::ui {

// Negative sizes become 0, and the old picture is not kept: every pixel takes the given colour.
void cCanvas::Resize(int w, int h, uint32_t color) {
  m_w = std::max(0, w);
  m_h = std::max(0, h);
  m_px.assign(static_cast<size_t>(m_w) * static_cast<size_t>(m_h), color);
}

// Outside the picture the answer is 0, which cannot be told from a black pixel.
uint32_t cCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_w || y >= m_h) return 0;
  return m_px[static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)];
}

void cCanvas::Set(int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
  m_px[static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)] = color;
}

void cCanvas::CopyFrom(const std::vector<uint32_t>& xrgb, int w, int h) {
  if (w != m_w || h != m_h || xrgb.size() != m_px.size()) return;
  // Clears the top byte, so a source pixel 0xFF102030 is stored as 0x102030.
  for (size_t i = 0; i < m_px.size(); ++i) m_px[i] = xrgb[i] & 0xFFFFFFu;
}

void cCanvas::Fill(const cRect& r, uint32_t color) {
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  const int x1 = std::min(m_w, r.x + r.w), y1 = std::min(m_h, r.y + r.h);
  for (int y = y0; y < y1; ++y)
    std::fill(m_px.begin() + static_cast<ptrdiff_t>(y) * m_w + x0, m_px.begin() + static_cast<ptrdiff_t>(y) * m_w + x1,
              color);
}

void cCanvas::Frame(const cRect& r, uint32_t color, int width) {
  Fill({r.x, r.y, r.w, width}, color);
  Fill({r.x, r.y + r.h - width, r.w, width}, color);
  Fill({r.x, r.y, width, r.h}, color);
  Fill({r.x + r.w - width, r.y, width, r.h}, color);
}

void cCanvas::Dim() {
  // One shift halves all three channels; the mask removes the low bit that each channel drops into
  // the top of the one below. Without it 0x000100 would turn into blue 0x80 instead of 0.
  for (uint32_t& p : m_px) p = (p >> 1) & 0x7F7F7Fu;
}

// ---------------------------------------------------------------- UTF-8

size_t Utf8CharLength(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length. A stray continuation byte or an invalid lead counts
  // as one byte, so a caller stepping through the text always moves forward.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = s.size() - i;
  // A sequence broken by another character ends just before it, and that character is then read on
  // its own.
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
  return n;
}

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8CharLength(s, i);
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = n == 1 ? (c < 0x80 ? c : 0xFFFDu) : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    // Each continuation byte adds six bits: E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// ---------------------------------------------------------------- font

cUiFont::cUiFont(int nHeight) : m_nHeight(nHeight) { m_raster.Open(SJ("MS UI Gothic"), 0, nHeight); }

int cUiFont::Width(std::string_view utf8) {
  if (!IsReady()) return 0;
  int w = 0;
  for (uint32_t cp : DecodeUtf8(utf8)) w += m_raster.Advance(cp);
  return w;
}

void cUiFont::Draw(cCanvas& c, int x, int y, std::string_view utf8, uint32_t color, const cRect& clip) {
  if (!IsReady()) return;
  int pen = x;
  for (uint32_t cp : DecodeUtf8(utf8)) {
    // Only the first line is drawn; longer text has to go through Wrap first.
    if (cp == '\n') break;
    if (m_raster.Render(cp, &m_glyph)) {
      for (int gy = 0; gy < m_glyph.nHeight; ++gy)
        for (int gx = 0; gx < m_glyph.nWidth; ++gx) {
          if (!m_glyph.Ink(gx, gy)) continue;
          const int px = pen + m_glyph.nLeft + gx, py = y + m_glyph.nTop + gy;
          if (clip.Contains(px, py)) c.Set(px, py, color);
        }
      pen += m_glyph.nAdvance;
    } else {
      // A character that yields no glyph still moves the pen, which keeps the drawn text in step
      // with Width.
      pen += m_raster.Advance(cp);
    }
  }
}

// Fills lines greedily and breaks after the last space if there is one. With 8-pixel characters
// and maxWidth 40, "ab cdef" overflows at e, so "ab " is stored and "cd" starts the next line.
// Empty text gives one empty line.
std::vector<std::string> cUiFont::Wrap(std::string_view utf8, int maxWidth) {
  std::vector<std::string> lines;
  std::string line;
  int lineWidth = 0;
  size_t lastSpace = std::string::npos;  // byte index in line after a space
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = Utf8CharLength(utf8, i);
    const std::string_view ch = utf8.substr(i, n);
    i += n;
    if (ch == "\n") {
      lines.push_back(line);
      line.clear();
      lineWidth = 0;
      lastSpace = std::string::npos;
      continue;
    }
    if (ch == "\r") continue;
    const int cw = Width(ch);
    // The test for an empty line lets a character wider than maxWidth stand on a line by itself
    // instead of looping for room.
    if (lineWidth + cw > maxWidth && !line.empty()) {
      if (ch == " ") continue;  // a space at the break disappears
      if (lastSpace != std::string::npos && lastSpace < line.size()) {
        lines.push_back(line.substr(0, lastSpace));
        line = line.substr(lastSpace);
      } else {
        lines.push_back(line);
        line.clear();
      }
      lineWidth = Width(line);
      lastSpace = std::string::npos;
    }
    line += ch;
    lineWidth += cw;
    if (ch == " ") lastSpace = line.size();
  }
  lines.push_back(line);
  return lines;
}

}  // namespace k4::ui
