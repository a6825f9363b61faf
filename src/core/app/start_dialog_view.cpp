// The start dialog drawn by the player on the in-window dialog toolkit.
#include <algorithm>

#include "app/start_dialog.h"
#include "base/sjis.h"
#include "ui/dialog.h"
#include "ui/widgets.h"

namespace k4 {

namespace {

// A disc filling the square b less `inset` pixels on each side.
void Disc(ui::cCanvas& c, const ui::cRect& b, int inset, uint32_t color) {
  const int d = b.w - 2 * inset;
  if (d <= 0) return;
  const int r2 = d * d;  // (2·radius)², compared with (2·distance)²
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      const int ex = 2 * x + 1 - d, ey = 2 * y + 1 - d;
      if (ex * ex + ey * ey <= r2) c.Set(b.x + inset + x, b.y + inset + y, color);
    }
}

// The group box "描画モード" with its two radio buttons side by side.
// Left/Right pick a button, Space switches, a click picks the one under it.
class cDrawingModeGroup : public ui::cWidget {
 public:
  cDrawingModeGroup(cStartDialog& d) : m_dialog(d) {}
  bool Focusable() const override { return true; }
  int Layout(ui::cUiFont& font, int) override { return 2 * font.LineHeight() + 14; }
  void Draw(ui::cCanvas& c, ui::cUiFont& font, bool focused) override {
    const ui::cTheme& t = ui::Theme();
    const int line = font.LineHeight();
    const ui::cRect frame{rect.x, rect.y + line / 2, rect.w, rect.h - line / 2};
    c.Frame(frame, t.fieldBorder);
    const std::string caption = m_dialog.Texts().szGroup;
    const ui::cRect captionRect{rect.x + 8, rect.y, font.Width(caption) + 8, line};
    c.Fill(captionRect, t.body);
    font.Draw(c, captionRect.x + 4, rect.y, caption, t.text, captionRect);
    for (int i = 0; i < 2; ++i) {
      const ui::cRect r = Option(i, line);
      const int box = line - 6;
      const ui::cRect b{r.x + 2, r.y + 3, box, box};
      // A round button, its dot when chosen.
      Disc(c, b, 0, t.fieldBorder);
      Disc(c, b, 1, t.field);
      if (m_dialog.DrawingMode() == (i == 0 ? 1 : 0)) Disc(c, b, 4, t.text);
      font.Draw(c, b.x + box + 8, r.y + 1, i == 0 ? m_dialog.Texts().szDirect3D : m_dialog.Texts().szDirectDraw, t.text, r);
      if (focused && m_dialog.DrawingMode() == (i == 0 ? 1 : 0)) c.Frame(r, t.focusRing);
    }
  }
  bool OnKey(const ui::cEvent& e, ui::cDialog&) override {
    switch (e.key) {
      case ui::eKey::Left: m_dialog.SelectDrawingMode(1); return true;
      case ui::eKey::Right: m_dialog.SelectDrawingMode(0); return true;
      case ui::eKey::Space: m_dialog.SelectDrawingMode(m_dialog.DrawingMode() == 1 ? 0 : 1); return true;
      default: return false;
    }
  }
  void OnMouse(const ui::cEvent& e, ui::cDialog&) override {
    if (e.type != ui::cEvent::eType::MouseUp || !rect.Contains(e.x, e.y)) return;
    m_dialog.SelectDrawingMode(e.x < rect.x + rect.w / 2 ? 1 : 0);
  }

 private:
  // Radio button i (0 Direct3D, 1 DirectDraw) inside the group.
  ui::cRect Option(int i, int line) const {
    const int half = rect.w / 2;
    return {rect.x + 10 + i * half, rect.y + line + 4, half - 20, line};
  }
  cStartDialog& m_dialog;
};

constexpr int kStart = 1, kCancel = 2;

}  // namespace

cStartDialogView MakeStartDialogView(cStartDialog& d) {
  cStartDialogView v;
  v.pDialog = std::make_unique<ui::cDialog>(SjisToUtf8(d.Caption()), 420);
  v.pDialog->Add(std::make_unique<cDrawingModeGroup>(d));
  v.pDialog->Add(std::make_unique<ui::cLabel>(d.Texts().szNote));
  v.pDoNotAsk = v.pDialog->Add(std::make_unique<ui::cCheckBox>(d.Texts().szDoNotAsk, d.DoNotAsk()));
  v.pDialog->AddButton(d.Texts().szStart, kStart, true, false);
  v.pDialog->AddButton(d.Texts().szCancel, kCancel, false, true);
  v.pDialog->SetFocus(2);  // the start button (after the group and the check box)
  v.pDialog->SetPointAtDefault(true);
  return v;
}

void FinishStartDialogView(const cStartDialogView& v, cStartDialog& d) {
  if (!v.pDialog || !v.pDialog->Done() || v.pDialog->Result() != kStart) {
    d.Cancel();
    return;
  }
  if (v.pDoNotAsk && v.pDoNotAsk->Checked() != d.DoNotAsk()) d.ToggleDoNotAsk();
  d.Start();
}

void InstallStartDialogView() {
  SetStartDialogPresenter([](cStartDialog& d) {
    cStartDialogView v = MakeStartDialogView(d);
    if (ui::RunModal(*v.pDialog))
      FinishStartDialogView(v, d);
    else
      d.KeepStored();  // nothing could show it
  });
}

}  // namespace k4
