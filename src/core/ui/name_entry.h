// The name-entry dialog of the rankings: "登録名(3文字まで)" (English: "Name"),
// a field of at most three characters holding the name given, whole text
// selected (the first character typed replaces it), "OK" and a cancel button.
#pragma once
#include <memory>
#include <string>

#include "ui/dialog.h"
#include "ui/widgets.h"

namespace k4::ui {

inline constexpr int NAME_ENTRY_OK = 1, NAME_ENTRY_CANCEL = 2;
inline constexpr int NAME_ENTRY_CHARS = 3;

// The name field: starts with its whole text selected; typing, Backspace or
// Delete then replace or clear the whole text, a caret key only drops the
// selection.
class cNameField : public cTextField {
 public:
  cNameField(std::string utf8, cDialog& dialog) : cTextField(std::move(utf8), NAME_ENTRY_CHARS), m_dialog(dialog) {}
  bool OnKey(const cEvent& e, cDialog& d) override;
  bool OnText(const std::string& utf8) override;
  void OnMouse(const cEvent& e, cDialog& d) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  bool Selected() const { return m_bSelected; }

 private:
  void ClearAll();
  cDialog& m_dialog;
  bool m_bSelected = true;
};

// The dialog for a name (CP932); *field receives its name field.
std::unique_ptr<cDialog> MakeNameEntryDialog(const std::string& sjisName, cNameField** field);
// Runs the dialog over the game's window. "OK" stores the entered text (CP932)
// in sjisName and gives true; closing it otherwise, or no window to show it,
// keeps the old text and gives false.
bool RunNameEntry(std::string& sjisName);

}  // namespace k4::ui
