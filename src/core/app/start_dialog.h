// The start dialog: which drawing back end to use and whether to ask again.
// This is its content and behaviour (texts, the two radio buttons, the check
// box, the two buttons, the Boot file written on "start"); the in-window
// presentation draws it and feeds it the player's keys, pad and mouse.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "data/boot_settings.h"

namespace k4 {

// Control ids of the dialog.
enum eStartDialogControl : int {
  START_START = 1000,     // default button
  START_CANCEL = 1001,
  START_DIRECT3D = 1002,  // radio: drawing mode 1
  START_DIRECTDRAW = 1003,  // radio: drawing mode 0
  START_DONOTASK = 1004,  // check box
  START_NOTE = 1005,      // static text
  START_GROUP = 1006,     // group box
};

// The texts, UTF-8 (converted to CP932 where the program keeps them).
struct cStartDialogTexts {
  const char* szGroup;
  const char* szDirect3D;
  const char* szDirectDraw;
  const char* szNote;
  const char* szDoNotAsk;
  const char* szStart;
  const char* szCancel;
};
const cStartDialogTexts& StartDialogTexts(bool english);

class cStartDialog {
 public:
  // boot: the answer stored so far (or its defaults); caption: the game title (CP932).
  cStartDialog(const cBootSettings& boot, std::string bootPath, bool english, std::string caption);

  const cStartDialogTexts& Texts() const { return *m_pTexts; }
  const std::string& Caption() const { return m_szCaption; }

  // Control state.
  int DrawingMode() const { return m_nDrawingMode; }  // 1 Direct3D, 0 DirectDraw
  bool DoNotAsk() const { return m_bDoNotAsk; }
  void SelectDrawingMode(int mode) { m_nDrawingMode = mode == 1 ? 1 : 0; }
  void ToggleDoNotAsk() { m_bDoNotAsk = !m_bDoNotAsk; }
  // Focus: the controls in tab order (radio group, check box, start, cancel).
  int Focus() const { return m_nFocus; }
  void FocusNext(int direction);
  // Space on the focused control (radio: select, check box: toggle, buttons: press).
  void Activate();

  // "ゲーム開始": the controls into the Boot record, the record into its file;
  // the dialog closes with OK. False only when the file could not be written
  // (the choice still holds for this run).
  bool Start();
  // "ゲーム中止": nothing is written; the dialog closes with cancel.
  void Cancel();
  // Nobody could be shown the dialog: the stored answer holds, nothing is written.
  void KeepStored() { m_nResult = 1; }

  bool Closed() const { return m_nResult != 0; }
  bool Accepted() const { return m_nResult == 1; }
  const cBootSettings& Boot() const { return m_boot; }

 private:
  cBootSettings m_boot;
  std::string m_szBootPath;
  const cStartDialogTexts* m_pTexts;
  std::string m_szCaption;
  int m_nDrawingMode = 1;
  bool m_bDoNotAsk = false;
  int m_nFocus = START_DIRECT3D;
  int m_nResult = 0;  // 0 open, 1 start, 2 cancel
};

// Shows the dialog modally until it is closed (installed by the in-window
// presentation). Without one, nobody is asked and the stored answer is used.
using StartDialogPresenter = std::function<void(cStartDialog& dialog)>;
void SetStartDialogPresenter(StartDialogPresenter presenter);
bool HasStartDialogPresenter();

// The dialog for ChooseDrawingMode: runs the presenter; true on start (boot then
// holds the answer), false on cancel.
bool RunStartDialog(cBootSettings& boot, const char* bootPath, bool english, const std::string& caption);

// The in-window presentation on the dialog toolkit: the group of the two
// drawing modes, the note, the check box, start (default) and cancel.
namespace ui {
class cDialog;
class cCheckBox;
}  // namespace ui
struct cStartDialogView {
  std::unique_ptr<ui::cDialog> pDialog;
  ui::cCheckBox* pDoNotAsk = nullptr;  // owned by the dialog
};
cStartDialogView MakeStartDialogView(cStartDialog& dialog);
// Takes a closed view's result and check box into the dialog (start or cancel).
void FinishStartDialogView(const cStartDialogView& view, cStartDialog& dialog);
// Installs the presenter that shows the view with the toolkit's modal runner.
void InstallStartDialogView();

}  // namespace k4
