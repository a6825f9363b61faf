/*
 * Puts a whole-text selection on top of cTextField and wraps that field in a dialog with OK and
 * Cancel. The selection is one flag: while it is set, printable input first clears the text and
 * then goes on to cTextField. RunNameEntry converts the name to UTF-8 on the way in, and back only
 * when OK ended the dialog.
 */
#include "ui/name_entry.h"

#include <algorithm>

#include "base/config.h"
#include "base/sjis.h"

namespace k4::ui {

// Empties the text with the base class's own keys, as its members are private. The caret must go
// to the end first, because Backspace at 0 removes nothing and the loop would not finish. The
// calls name cTextField since this class's OnKey would come back here while the flag is set.
void cNameField::ClearAll() {
  cTextField::OnKey(cEvent::Key(eKey::End), m_dialog);
  while (!Text().empty()) cTextField::OnKey(cEvent::Key(eKey::Backspace), m_dialog);
  m_bSelected = false;
}

bool cNameField::OnKey(const cEvent& e, cDialog& d) {
  if (m_bSelected) {
    switch (e.key) {
      case eKey::Backspace:
      case eKey::Delete: ClearAll(); return true;
      case eKey::Left:
      case eKey::Right:
      case eKey::Home:
      case eKey::End: m_bSelected = false; break;
      default: break;
    }
  }
  return cTextField::OnKey(e, d);
}

bool cNameField::OnText(const std::string& utf8) {
  bool printable = false;
  for (unsigned char c : utf8) printable = printable || (c >= 0x20 && c != 0x7F);
  // Clearing comes before the base call because a full field of three characters would refuse the
  // new one.
  if (m_bSelected && printable) ClearAll();
  return cTextField::OnText(utf8);
}

void cNameField::OnMouse(const cEvent& e, cDialog& d) {
  if (e.type == cEvent::eType::MouseDown) m_bSelected = false;
  cTextField::OnMouse(e, d);
}

void cNameField::Draw(cCanvas& c, cUiFont& font, bool focused) {
  cTextField::Draw(c, font, focused);
  if (!m_bSelected || Text().empty()) return;
  // The selection: the whole text on the selection colour (the field is wide
  // enough for three characters, so the text never slides).
  constexpr int pad = 4;
  const cRect inner{rect.x + pad, rect.y + 1, rect.w - 2 * pad, rect.h - 2};
  c.Fill({inner.x - 1, rect.y + 3, std::min(font.Width(Text()) + 2, inner.w), rect.h - 6}, Theme().listSelected);
  font.Draw(c, inner.x, rect.y + pad, Text(), Theme().titleText, inner);
}

std::unique_ptr<cDialog> MakeNameEntryDialog(const std::string& sjisName, cNameField** field) {
  const bool english = g_config.nEnglish != 0;
  auto d = std::make_unique<cDialog>(english ? "Ranking" : "ランキング", 200);
  d->Add(std::make_unique<cLabel>(english ? "     Name" : "登録名(3文字まで)"));
  cNameField* f = d->Add(std::make_unique<cNameField>(SjisToUtf8(sjisName), *d));
  d->AddButton("OK", NAME_ENTRY_OK, true, false);
  // Escape and the window's close keep the old name: they answer this button.
  d->AddButton(english ? "Cancel" : "キャンセル", NAME_ENTRY_CANCEL, false, true);
  d->SetFocus(0);
  d->SetPointAtDefault(true);
  // The dialog owns the field, so this pointer is good only as long as the dialog lives.
  if (field) *field = f;
  return d;
}

bool RunNameEntry(std::string& sjisName) {
  if (!CanRunModal()) return false;
  cNameField* field = nullptr;
  auto d = MakeNameEntryDialog(sjisName, &field);
  if (!RunModal(*d) || !d->Done() || d->Result() != NAME_ENTRY_OK) return false;
  sjisName = Utf8ToSjis(field->Text());
  return true;
}

}  // namespace k4::ui
