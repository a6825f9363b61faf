/*
 * Runs a dialog made of body widgets followed by a row of buttons. Drawing lays everything out for
 * the canvas size, and mouse events are matched against the rectangles left by that layout, so a
 * layout has to come before mouse input. Events go to the focused or touched widget, and keys it
 * does not use move the focus or close the dialog. The first result given ends the dialog, and
 * later events are ignored.
 */
#include "ui/dialog.h"

#include <algorithm>

#include "ui/widgets.h"

namespace k4::ui {

namespace {
constexpr int kMargin = 12;
constexpr int kGap = 8;
// Empty until SetModalRunner supplies one; dialogs can still be laid out, drawn and fed events
// without it.
ModalRunner g_runner;
}  // namespace

const cTheme& Theme() {
  static const cTheme theme;
  return theme;
}

cEvent cEvent::Key(eKey k, bool shift) {
  cEvent e;
  e.type = eType::Key;
  e.key = k;
  e.shift = shift;
  return e;
}

cEvent cEvent::Typed(std::string utf8) {
  cEvent e;
  e.type = eType::Text;
  e.text = std::move(utf8);
  return e;
}

cEvent cEvent::Mouse(eType t, int x, int y, int clicks) {
  cEvent e;
  e.type = t;
  e.x = x;
  e.y = y;
  e.clicks = clicks;
  return e;
}

cEvent cEvent::Scroll(int x, int y, int wheel) {
  cEvent e = Mouse(eType::Wheel, x, y);
  e.wheel = wheel;
  return e;
}

cEvent cEvent::CloseRequest() {
  cEvent e;
  e.type = eType::Close;
  return e;
}

cDialog::cDialog(std::string title, int width) : m_title(std::move(title)), m_nWidth(std::max(120, width)) {}
cDialog::~cDialog() = default;

void cDialog::AddButton(std::string text, int result, bool isDefault, bool isCancel) {
  m_buttons.push_back(std::make_unique<cButton>(std::move(text), result));
  // The default and cancel roles are kept as indices into the button list; when several buttons
  // claim a role, the last one added has it.
  const int index = static_cast<int>(m_buttons.size()) - 1;
  if (isDefault) m_nDefault = index;
  if (isCancel) m_nCancel = index;
}

// The order here defines what m_nFocus means: body widgets that take input first, then the
// buttons. The list is built anew on each call, so the same index can name another widget if one
// starts or stops taking input.
std::vector<cWidget*> cDialog::Focusables() {
  std::vector<cWidget*> out;
  for (auto& w : m_body)
    if (w->Focusable()) out.push_back(w.get());
  for (auto& b : m_buttons) out.push_back(b.get());
  return out;
}

cWidget* cDialog::Focused() {
  const auto all = Focusables();
  return m_nFocus >= 0 && m_nFocus < static_cast<int>(all.size()) ? all[static_cast<size_t>(m_nFocus)] : nullptr;
}

void cDialog::SetFocus(int index) {
  const int n = static_cast<int>(Focusables().size());
  m_nFocus = n == 0 ? -1 : std::clamp(index, 0, n - 1);
}

void cDialog::MoveFocus(int delta) {
  const int n = static_cast<int>(Focusables().size());
  if (n == 0) return;
  // Adding n before the remainder keeps a step back from 0 positive: with three entries, (0 - 1 +
  // 3) % 3 = 2, the last one.
  m_nFocus = ((m_nFocus < 0 ? 0 : m_nFocus) + delta + n) % n;
}

bool cDialog::FocusOnButton() const {
  int bodyFocusable = 0;
  for (const auto& w : m_body)
    if (w->Focusable()) ++bodyFocusable;
  // Buttons follow the body in the focus order, so with two focusable body widgets, index 2 is the
  // first button. An unset focus of -1 counts as not on a button.
  return m_nFocus >= bodyFocusable;
}

const cRect& cDialog::ButtonRect(int i) const { return m_buttons[static_cast<size_t>(i)]->rect; }

// Cancelling without a cancel button falls back to the default button, then to the first one, and
// to -1 in a dialog with no buttons.
int cDialog::ButtonResult(bool cancel) const {
  if (cancel && m_nCancel >= 0) return static_cast<cButton*>(m_buttons[static_cast<size_t>(m_nCancel)].get())->Result();
  if (m_nDefault >= 0) return static_cast<cButton*>(m_buttons[static_cast<size_t>(m_nDefault)].get())->Result();
  if (!m_buttons.empty()) return static_cast<cButton*>(m_buttons.front().get())->Result();
  return -1;
}

void cDialog::End(int result) {
  // The first result stands; a second close request cannot replace it.
  if (m_bDone) return;
  m_bDone = true;
  m_nResult = result;
}

void cDialog::Confirm() { End(ButtonResult(false)); }
void cDialog::Cancel() { End(ButtonResult(true)); }

cWidget* cDialog::WidgetAt(int x, int y) {
  for (auto& w : m_body)
    if (w->rect.Contains(x, y)) return w.get();
  for (auto& b : m_buttons)
    if (b->rect.Contains(x, y)) return b.get();
  return nullptr;
}

void cDialog::EnsureFocus() {
  if (m_nFocus >= 0) return;
  // First focus: the first widget that takes input, else the default button.
  int bodyFocusable = 0;
  for (const auto& w : m_body)
    if (w->Focusable()) ++bodyFocusable;
  // A missing default is -1, which the maximum turns into the first button.
  SetFocus(bodyFocusable > 0 ? 0 : bodyFocusable + std::max(0, m_nDefault));
}

void cDialog::Handle(const cEvent& e) {
  if (m_bDone) return;
  EnsureFocus();
  using T = cEvent::eType;
  switch (e.type) {
    case T::Close: Cancel(); return;
    case T::Text:
      if (cWidget* f = Focused()) f->OnText(e.text);
      return;
    case T::MouseMove: return;
    case T::MouseDown: {
      cWidget* w = WidgetAt(e.x, e.y);
      // Remembers the widget that was pressed, so it also gets the release when the pointer has
      // left it by then. A press on empty space clears it, and the release then goes nowhere.
      m_pPressed = w;
      if (!w) return;
      const auto all = Focusables();
      const auto it = std::find(all.begin(), all.end(), w);
      // Focus moves before the widget sees the press; clicking one that takes no input leaves the
      // focus where it was.
      if (it != all.end()) m_nFocus = static_cast<int>(it - all.begin());
      w->OnMouse(e, *this);
      return;
    }
    case T::MouseUp:
      if (m_pPressed) m_pPressed->OnMouse(e, *this);
      m_pPressed = nullptr;
      return;
    case T::Wheel:
      if (cWidget* w = WidgetAt(e.x, e.y)) w->OnMouse(e, *this);
      return;
    case T::Key: break;
  }
  // Escape and Tab are handled ahead of the focused widget, so no widget can trap the user. The
  // other keys are offered to it first and act on the dialog only if it declines them.
  switch (e.key) {
    case eKey::Escape: Cancel(); return;
    case eKey::Tab: MoveFocus(e.shift ? -1 : 1); return;
    default: break;
  }
  if (cWidget* f = Focused(); f && f->OnKey(e, *this)) return;
  switch (e.key) {
    case eKey::Enter: Confirm(); return;
    case eKey::Up: MoveFocus(-1); return;
    case eKey::Down: MoveFocus(1); return;
    case eKey::Left:
      // Left and right step only within reach of the buttons; on a body widget that declines them
      // they do nothing.
      if (FocusOnButton()) MoveFocus(-1);
      return;
    case eKey::Right:
      if (FocusOnButton()) MoveFocus(1);
      return;
    default: return;
  }
}

// Works in two passes: heights are measured first, because centring needs the total, and positions
// are given out afterwards. A dialog 400 wide on a 320-pixel canvas gets an inner width of 320 -
// 24 - 16 = 280 and an outer one of 304.
void cDialog::Layout(cUiFont& font, int canvasWidth, int canvasHeight) {
  const int inner = std::min(m_nWidth, std::max(80, canvasWidth - 2 * kMargin - 16));
  const int titleH = m_title.empty() ? 0 : font.LineHeight() + 6;
  int h = titleH + kMargin;
  std::vector<int> heights;
  for (auto& w : m_body) {
    heights.push_back(w->Layout(font, inner));
    h += heights.back() + kGap;
  }
  int buttonH = 0, buttonsW = 0;
  for (auto& b : m_buttons) {
    buttonH = std::max(buttonH, b->Layout(font, inner));
    // Gaps count only between buttons: three of width 80 need 80 + 88 + 88 = 256.
    buttonsW += static_cast<cButton*>(b.get())->PreferredWidth(font) + (buttonsW ? kGap : 0);
  }
  h += buttonH + kMargin;
  const int w = inner + 2 * kMargin;
  // A dialog taller than the canvas starts at row 0, so its title stays visible and the lower end
  // is cut off.
  m_bounds = {(canvasWidth - w) / 2, std::max(0, (canvasHeight - h) / 2), w, h};
  m_titleRect = {m_bounds.x, m_bounds.y, w, titleH};
  int y = m_bounds.y + titleH + kMargin;
  for (size_t i = 0; i < m_body.size(); ++i) {
    m_body[i]->rect = {m_bounds.x + kMargin, y, inner, heights[i]};
    y += heights[i] + kGap;
  }
  int x = m_bounds.x + (w - buttonsW) / 2;
  for (auto& b : m_buttons) {
    const int bw = static_cast<cButton*>(b.get())->PreferredWidth(font);
    b->rect = {x, y, bw, buttonH};
    x += bw + kGap;
  }
  m_bLaidOut = true;
}

void cDialog::Draw(cCanvas& c, cUiFont& font) {
  // Laid out again at each drawing, so changes in text or canvas size take effect at once and the
  // rectangles used for clicks match the picture.
  Layout(font, c.Width(), c.Height());
  const cTheme& t = Theme();
  c.Fill(m_bounds, t.body);
  if (m_titleRect.h > 0) {
    c.Fill(m_titleRect, t.title);
    font.Draw(c, m_titleRect.x + kMargin, m_titleRect.y + 3, m_title, t.titleText, m_titleRect);
  }
  // Drawn after the title bar, which would otherwise cover the border's top edge.
  c.Frame(m_bounds, t.border, 2);
  EnsureFocus();
  cWidget* focused = Focused();
  for (auto& w : m_body) w->Draw(c, font, w.get() == focused);
  for (auto& b : m_buttons) b->Draw(c, font, b.get() == focused);
}

// ---------------------------------------------------------------- running

void SetModalRunner(ModalRunner runner) { g_runner = std::move(runner); }
bool CanRunModal() { return static_cast<bool>(g_runner); }
// False when no runner is set as well as when the runner itself returns false; CanRunModal tells
// the two apart.
bool RunModal(cDialog& dialog) { return g_runner && g_runner(dialog); }

}  // namespace k4::ui
