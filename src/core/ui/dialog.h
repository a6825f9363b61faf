// In-window dialogs: a frame with a title, widgets stacked from top to bottom and
// a row of buttons, driven by key and mouse events and drawn on a cCanvas over
// the game's last picture. The platform feeds events and shows the canvas
// (RunModal); everything here runs without a display, which is how the tests
// drive it.
//
// Keys: Tab / Shift+Tab and Up / Down move the focus (Up / Down move inside a
// list), Left / Right move along the button row, Enter confirms (the focused
// button, otherwise the default button), Escape and a close request cancel,
// Space presses the focused button or check box. Game pads arrive as keys (pad
// to arrows, first button Enter, second button Escape). The mouse focuses and
// presses what it is released over; the wheel scrolls a list.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/canvas.h"

namespace k4::ui {

enum class eKey { None, Up, Down, Left, Right, Tab, Enter, Escape, Space, Backspace, Delete, Home, End, PageUp, PageDown };

struct cEvent {
  enum class eType { Key, Text, MouseMove, MouseDown, MouseUp, Wheel, Close };
  eType type = eType::Key;
  eKey key = eKey::None;
  bool shift = false;
  std::string text;  // Text: typed characters, UTF-8
  int x = 0, y = 0;  // mouse position on the canvas
  int clicks = 1;    // MouseDown: 2 for a double click
  int wheel = 0;     // Wheel: positive away from the player

  static cEvent Key(eKey k, bool shift = false);
  static cEvent Typed(std::string utf8);
  static cEvent Mouse(eType t, int x, int y, int clicks = 1);
  static cEvent Scroll(int x, int y, int wheel);
  static cEvent CloseRequest();
};

// Colours of every dialog (0x00RRGGBB).
struct cTheme {
  uint32_t body = 0x1C2238, border = 0xB8C4E8, title = 0x34467E, titleText = 0xFFFFFF;
  uint32_t text = 0xF0F0F0, disabledText = 0x808080;
  uint32_t button = 0x3A4262, buttonFocus = 0x5A74C8, buttonBorder = 0x9AA8D0;
  uint32_t field = 0x0C0E18, fieldBorder = 0x7080B0, focusRing = 0xFFD040;
  uint32_t listSelected = 0x4A62B0;
};
const cTheme& Theme();

class cDialog;

class cWidget {
 public:
  virtual ~cWidget() = default;
  virtual bool Focusable() const { return false; }
  // Height the widget takes at the given width.
  virtual int Layout(cUiFont& font, int width) = 0;
  virtual void Draw(cCanvas& c, cUiFont& font, bool focused) = 0;
  // True when the widget used the event.
  virtual bool OnKey(const cEvent& /*e*/, cDialog& /*d*/) { return false; }
  virtual bool OnText(const std::string& /*utf8*/) { return false; }
  virtual void OnMouse(const cEvent& /*e*/, cDialog& /*d*/) {}
  cRect rect;  // placed by the dialog
};

class cDialog {
 public:
  // A title (UTF-8) and the width of the inner area in pixels.
  explicit cDialog(std::string title = {}, int width = 360);
  ~cDialog();

  // Adds a widget below the others; the dialog owns it. Returns it for set-up.
  template <class T>
  T* Add(std::unique_ptr<T> w) {
    T* p = w.get();
    m_body.push_back(std::move(w));
    return p;
  }
  // A button of the bottom row that ends the dialog with `result`. The default
  // button answers Enter pressed elsewhere; the cancel button answers Escape and
  // a close request (without one, they give the default button's result).
  void AddButton(std::string text, int result, bool isDefault = false, bool isCancel = false);

  void Handle(const cEvent& e);
  bool Done() const { return m_bDone; }
  int Result() const { return m_nResult; }
  // Ends the dialog (widgets use it: a double click in a list).
  void End(int result);
  void Confirm();  // as Enter on a widget that is not a button
  void Cancel();

  // Places everything centred on a canvas of this size (done by Draw too).
  void Layout(cUiFont& font, int canvasWidth, int canvasHeight);
  // Draws the dialog over what the canvas holds.
  void Draw(cCanvas& c, cUiFont& font);

  // Focus: the index among focusable widgets (body first, then buttons); -1 none.
  int FocusIndex() const { return m_nFocus; }
  void SetFocus(int index);
  cWidget* Focused();
  const cRect& Bounds() const { return m_bounds; }
  const cRect& ButtonRect(int i) const;
  int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
  int DefaultButton() const { return m_nDefault; }  // -1 none
  // The mouse pointer is put on the default button when the dialog opens.
  void SetPointAtDefault(bool on) { m_bPointAtDefault = on; }
  bool PointsAtDefault() const { return m_bPointAtDefault; }

 private:
  std::vector<cWidget*> Focusables();
  void MoveFocus(int delta);
  void EnsureFocus();
  bool FocusOnButton() const;
  int ButtonResult(bool cancel) const;
  cWidget* WidgetAt(int x, int y);

  std::string m_title;
  int m_nWidth;
  std::vector<std::unique_ptr<cWidget>> m_body;
  std::vector<std::unique_ptr<cWidget>> m_buttons;
  int m_nDefault = -1, m_nCancel = -1;
  int m_nFocus = -1;
  bool m_bDone = false;
  int m_nResult = -1;
  cRect m_bounds, m_titleRect;
  cWidget* m_pPressed = nullptr;
  bool m_bLaidOut = false;
  bool m_bPointAtDefault = false;
};

// Runs a dialog until it is done, over the game's window. Installed by the
// platform; false when no window can show it (the dialog is then untouched).
using ModalRunner = std::function<bool(cDialog&)>;
void SetModalRunner(ModalRunner runner);
bool CanRunModal();
bool RunModal(cDialog& dialog);

}  // namespace k4::ui
