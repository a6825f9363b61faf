/*
 * Draws the widgets of a dialog and turns key, text and mouse events into changes of their state.
 * Layout has to come before Draw: it wraps the label's lines and sets the list's row height. A key
 * handler that returns false leaves the key for the dialog to use. Buttons end the dialog with
 * their result and a double click in a list confirms it; check boxes and text fields just hold
 * state for the caller to read.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cstdlib>

namespace k4::ui {

namespace {
constexpr int kPad = 4;

// A line two pixels thick from (x0, y0) to (x1, y1).
void ThickLine(cCanvas& c, int x0, int y0, int x1, int y1, uint32_t color) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  // One step for each pixel of the longer axis leaves no gaps: (0, 0) to (4, 2) takes 4 steps, and
  // i = 3 lands on (3, 1).
  const int steps = std::max(dx, dy);
  for (int i = 0; i <= steps; ++i) {
    // When both ends are the same point, steps is 0; the test avoids the division and one dot is
    // still drawn.
    const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
    const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
    c.Fill({x, y, 2, 2}, color);
  }
}
}

// ---------------------------------------------------------------- label

int cLabel::Layout(cUiFont& font, int width) {
  // Draw reuses these lines, so a new width needs another Layout.
  m_lines = font.Wrap(m_text, width);
  return static_cast<int>(m_lines.size()) * font.LineHeight();
}

void cLabel::Draw(cCanvas& c, cUiFont& font, bool) {
  int y = rect.y;
  for (const std::string& line : m_lines) {
    font.Draw(c, rect.x, y, line, Theme().text, rect);
    y += font.LineHeight();
  }
}

// ---------------------------------------------------------------- button

int cButton::PreferredWidth(cUiFont& font) { return std::max(72, font.Width(m_text) + 24); }

int cButton::Layout(cUiFont& font, int) { return font.LineHeight() + 2 * kPad + 2; }

void cButton::Draw(cCanvas& c, cUiFont& font, bool focused) {
  const cTheme& t = Theme();
  c.Fill(rect, focused ? t.buttonFocus : t.button);
  c.Frame(rect, focused ? t.focusRing : t.buttonBorder, focused ? 2 : 1);
  const int tw = font.Width(m_text);
  font.Draw(c, rect.x + (rect.w - tw) / 2, rect.y + (rect.h - font.LineHeight()) / 2 + 1, m_text, t.text, rect);
}

bool cButton::OnKey(const cEvent& e, cDialog& d) {
  if (e.key == eKey::Enter || e.key == eKey::Space) {
    d.End(m_nResult);
    return true;
  }
  return false;
}

void cButton::OnMouse(const cEvent& e, cDialog& d) {
  // The button acts on release and checks the position again, so a press dragged off it does
  // nothing.
  if (e.type == cEvent::eType::MouseUp && rect.Contains(e.x, e.y)) d.End(m_nResult);
}

// ---------------------------------------------------------------- check box

int cCheckBox::Layout(cUiFont& font, int) { return font.LineHeight() + 4; }

void cCheckBox::Draw(cCanvas& c, cUiFont& font, bool focused) {
  const cTheme& t = Theme();
  // With a line height of 16 the box is 12 pixels square, with 4 pixels above and below it in a
  // widget 20 high.
  const int box = font.LineHeight() - 4;
  const cRect b{rect.x + 2, rect.y + 4, box, box};
  c.Fill(b, t.field);
  c.Frame(b, t.fieldBorder);
  if (m_bChecked) {
    // A tick.
    const int mx = b.x + b.w * 2 / 5, my = b.y + b.h - 5;
    ThickLine(c, b.x + 3, b.y + b.h / 2 - 1, mx, my, t.text);
    ThickLine(c, mx, my, b.x + b.w - 5, b.y + 3, t.text);
  }
  font.Draw(c, b.x + box + 8, rect.y + 2, m_text, t.text, rect);
  if (focused) c.Frame(rect, t.focusRing);
}

bool cCheckBox::OnKey(const cEvent& e, cDialog&) {
  // Enter stays unused here, which leaves it free to confirm the dialog.
  if (e.key != eKey::Space) return false;
  m_bChecked = !m_bChecked;
  return true;
}

void cCheckBox::OnMouse(const cEvent& e, cDialog&) {
  if (e.type == cEvent::eType::MouseUp && rect.Contains(e.x, e.y)) m_bChecked = !m_bChecked;
}

// ---------------------------------------------------------------- text field

cTextField::cTextField(std::string text, int nMaxChars) : m_text(std::move(text)), m_nMaxChars(nMaxChars) {
  m_nCaret = m_text.size();
}

// Steps back over continuation bytes (top bits 10) to the start of the character before i. In
// "aあ", four bytes long, 4 gives 1 and 1 gives 0. The caret is a byte offset that must stay on
// such a boundary, or an erase would split a character.
size_t cTextField::PrevChar(size_t i) const {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80) --i;
  return i;
}

size_t cTextField::CharCount() const { return DecodeUtf8(m_text).size(); }

int cTextField::Layout(cUiFont& font, int) { return font.LineHeight() + 2 * kPad; }

void cTextField::Draw(cCanvas& c, cUiFont& font, bool focused) {
  const cTheme& t = Theme();
  c.Fill(rect, t.field);
  c.Frame(rect, focused ? t.focusRing : t.fieldBorder);
  const cRect inner{rect.x + kPad, rect.y + 1, rect.w - 2 * kPad, rect.h - 2};
  // Keeps the caret visible: the text slides left when it is longer than the field.
  const int caretX = font.Width(std::string_view(m_text).substr(0, m_nCaret));
  // With an inner width of 100 and the caret at 130, the shift is 32 and the caret is drawn at 98,
  // just inside the right edge. Up to 98 the text does not move.
  const int shift = std::max(0, caretX - (inner.w - 2));
  font.Draw(c, inner.x - shift, rect.y + kPad, m_text, t.text, inner);
  if (focused) c.Fill({inner.x - shift + caretX, rect.y + 3, 1, rect.h - 6}, t.focusRing);
}

bool cTextField::OnKey(const cEvent& e, cDialog&) {
  switch (e.key) {
    case eKey::Left: m_nCaret = PrevChar(m_nCaret); return true;
    // The minimum holds the caret at the end of the text if the character length reaches past it.
    case eKey::Right: m_nCaret = std::min(m_text.size(), m_nCaret + Utf8CharLength(m_text, m_nCaret)); return true;
    case eKey::Home: m_nCaret = 0; return true;
    case eKey::End: m_nCaret = m_text.size(); return true;
    case eKey::Backspace:
      if (m_nCaret > 0) {
        const size_t p = PrevChar(m_nCaret);
        m_text.erase(p, m_nCaret - p);
        m_nCaret = p;
      }
      return true;
    case eKey::Delete:
      if (m_nCaret < m_text.size()) m_text.erase(m_nCaret, Utf8CharLength(m_text, m_nCaret));
      return true;
    case eKey::Space: return true;  // the space itself arrives as typed text
    default: return false;
  }
}

// Inserts whole characters one by one and counts them as it goes, so the limit also holds within a
// single event: with a limit of 3 and "ab" in the field, "cd" adds only the "c". The event counts
// as used even when nothing was inserted.
bool cTextField::OnText(const std::string& utf8) {
  size_t count = CharCount();
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = Utf8CharLength(utf8, i);
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const bool control = c < 0x20 || c == 0x7F;
    if (!control && (m_nMaxChars <= 0 || count < static_cast<size_t>(m_nMaxChars))) {
      m_text.insert(m_nCaret, utf8, i, n);
      m_nCaret += n;
      ++count;
    }
    i += n;
  }
  return true;
}

void cTextField::OnMouse(const cEvent& e, cDialog&) {
  // The click position is not looked at; a press puts the caret at the end.
  if (e.type == cEvent::eType::MouseDown) m_nCaret = m_text.size();
}

// ---------------------------------------------------------------- list

cList::cList(std::vector<std::string> items, int selected, int nRows)
    : m_items(std::move(items)), m_nSelected(-1), m_nRows(std::max(1, nRows)) {
  // Select clamps the starting index, so one out of range picks the nearest line; an empty list
  // keeps -1.
  Select(selected);
}

void cList::Select(int index) {
  if (m_items.empty()) {
    m_nSelected = -1;
    return;
  }
  m_nSelected = std::clamp(index, 0, static_cast<int>(m_items.size()) - 1);
  // Scrolls only as far as needed to show the selection: with 6 rows and the top at 0, selecting 8
  // moves the top to 3.
  if (m_nSelected < m_nTop) m_nTop = m_nSelected;
  if (m_nSelected >= m_nTop + m_nRows) m_nTop = m_nSelected - m_nRows + 1;
}

int cList::Layout(cUiFont& font, int) {
  m_nRowHeight = font.LineHeight() + 2;
  return m_nRows * m_nRowHeight + 4;
}

int cList::RowAt(int y) const {
  const int row = (y - rect.y - 2) / m_nRowHeight;
  // Division rounds toward zero, so a point just above the first row also gives row 0; the test on
  // y itself rejects it.
  if (y < rect.y + 2 || row >= m_nRows) return -1;
  const int index = m_nTop + row;
  return index < static_cast<int>(m_items.size()) ? index : -1;
}

void cList::Draw(cCanvas& c, cUiFont& font, bool focused) {
  const cTheme& t = Theme();
  c.Fill(rect, t.field);
  c.Frame(rect, focused ? t.focusRing : t.fieldBorder);
  const cRect inner{rect.x + 2, rect.y + 2, rect.w - 4, rect.h - 4};
  for (int r = 0; r < m_nRows; ++r) {
    const int index = m_nTop + r;
    if (index >= static_cast<int>(m_items.size())) break;
    const cRect row{inner.x, inner.y + r * m_nRowHeight, inner.w, m_nRowHeight};
    if (index == m_nSelected) c.Fill(row, t.listSelected);
    font.Draw(c, row.x + kPad, row.y + 1, m_items[static_cast<size_t>(index)], t.text, row);
  }
}

bool cList::OnKey(const cEvent& e, cDialog&) {
  // An empty list uses no keys, so the arrows can still move the focus away from it.
  if (m_items.empty()) return false;
  const int last = static_cast<int>(m_items.size()) - 1;
  switch (e.key) {
    case eKey::Up:
      if (m_nSelected <= 0) return false;  // the focus moves on
      Select(m_nSelected - 1);
      return true;
    case eKey::Down:
      if (m_nSelected >= last) return false;
      Select(m_nSelected + 1);
      return true;
    // Select clamps, so paging past either end stops at the first or last line.
    case eKey::PageUp: Select(m_nSelected - m_nRows); return true;
    case eKey::PageDown: Select(m_nSelected + m_nRows); return true;
    case eKey::Home: Select(0); return true;
    case eKey::End: Select(last); return true;
    default: return false;
  }
}

void cList::OnMouse(const cEvent& e, cDialog& d) {
  if (e.type == cEvent::eType::Wheel) {
    const int maxTop = std::max(0, static_cast<int>(m_items.size()) - m_nRows);
    // The wheel moves the view and leaves the selection alone, which may go out of sight until the
    // next Select brings it back. Ten items in 6 rows allow a top of 0 to 4.
    m_nTop = std::clamp(m_nTop - e.wheel, 0, maxTop);
    return;
  }
  if (e.type != cEvent::eType::MouseDown) return;
  const int index = RowAt(e.y);
  if (index < 0) return;
  Select(index);
  // The row is selected before confirming, so whoever reads Selected() after the dialog ends gets
  // the line that was double-clicked.
  if (e.clicks >= 2) d.Confirm();
}

}  // namespace k4::ui
