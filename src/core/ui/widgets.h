// The widgets of the dialogs. Texts are UTF-8; callers convert CP932 at the edge.
#pragma once
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace k4::ui {

// Text, wrapped to the dialog's width.
class cLabel : public cWidget {
 public:
  explicit cLabel(std::string text) : m_text(std::move(text)) {}
  int Layout(cUiFont& font, int width) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  std::string m_text;
  std::vector<std::string> m_lines;
};

// A button of the dialog's bottom row (made by cDialog::AddButton).
class cButton : public cWidget {
 public:
  cButton(std::string text, int result) : m_text(std::move(text)), m_nResult(result) {}
  bool Focusable() const override { return true; }
  int Layout(cUiFont& font, int width) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  bool OnKey(const cEvent& e, cDialog& d) override;
  void OnMouse(const cEvent& e, cDialog& d) override;
  int Result() const { return m_nResult; }
  int PreferredWidth(cUiFont& font);

 private:
  std::string m_text;
  int m_nResult;
};

class cCheckBox : public cWidget {
 public:
  cCheckBox(std::string text, bool checked) : m_text(std::move(text)), m_bChecked(checked) {}
  bool Focusable() const override { return true; }
  int Layout(cUiFont& font, int width) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  bool OnKey(const cEvent& e, cDialog& d) override;
  void OnMouse(const cEvent& e, cDialog& d) override;
  bool Checked() const { return m_bChecked; }

 private:
  std::string m_text;
  bool m_bChecked;
};

// One line of text input. nMaxChars limits the characters (0: no limit);
// Text events insert at the caret, control characters are dropped.
class cTextField : public cWidget {
 public:
  explicit cTextField(std::string text = {}, int nMaxChars = 0);
  bool Focusable() const override { return true; }
  int Layout(cUiFont& font, int width) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  bool OnKey(const cEvent& e, cDialog& d) override;
  bool OnText(const std::string& utf8) override;
  void OnMouse(const cEvent& e, cDialog& d) override;
  const std::string& Text() const { return m_text; }
  size_t Caret() const { return m_nCaret; }  // byte offset

 private:
  size_t PrevChar(size_t i) const;
  size_t CharCount() const;
  std::string m_text;
  size_t m_nCaret;
  int m_nMaxChars;
};

// A list of lines, one selected; shows nRows at a time and scrolls.
class cList : public cWidget {
 public:
  cList(std::vector<std::string> items, int selected = 0, int nRows = 6);
  bool Focusable() const override { return true; }
  int Layout(cUiFont& font, int width) override;
  void Draw(cCanvas& c, cUiFont& font, bool focused) override;
  bool OnKey(const cEvent& e, cDialog& d) override;
  void OnMouse(const cEvent& e, cDialog& d) override;
  int Selected() const { return m_nSelected; }
  int Top() const { return m_nTop; }
  void Select(int index);

 private:
  int RowAt(int y) const;
  std::vector<std::string> m_items;
  int m_nSelected, m_nRows, m_nTop = 0, m_nRowHeight = 18;
};

}  // namespace k4::ui
