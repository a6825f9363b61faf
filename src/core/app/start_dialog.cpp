/*
 * Holds the start dialog's choices and keyboard focus, while a registered presenter does the
 * showing. RunStartDialog builds the dialog on a copy of the boot settings, hands it to the
 * presenter and copies the result back only on acceptance. Without a presenter it succeeds and
 * leaves the settings as they are.
 */
#include "app/start_dialog.h"

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

namespace {
StartDialogPresenter g_presenter;

const cStartDialogTexts kJapanese = {
    "描画モード", "Direct3D", "DirectDraw", "詳細な設定は環境設定ファイル「System.ini」で行って下さい。",
    "次回からこのダイアログを表示しない", "ゲーム開始", "ゲーム中止"};
const cStartDialogTexts kEnglish = {"Drawing mode", "Direct3D", "DirectDraw",
                                    "Configure the detail settings at \"System.ini\".",
                                    "Do not ask this dialog again", "Start", "Cancel"};

// Tab order; the two radio buttons are one stop.
const int kTabOrder[] = {START_DIRECT3D, START_DONOTASK, START_START, START_CANCEL};
}  // namespace

const cStartDialogTexts& StartDialogTexts(bool english) { return english ? kEnglish : kJapanese; }

cStartDialog::cStartDialog(const cBootSettings& boot, std::string bootPath, bool english, std::string caption)
    : m_boot(boot),
      m_szBootPath(std::move(bootPath)),
      m_pTexts(&StartDialogTexts(english)),
      m_szCaption(std::move(caption)),
      m_nDrawingMode(boot.nDrawingMode == 1 ? 1 : 0),
      m_bDoNotAsk(boot.bDoNotAsk != 0),
      m_nFocus(START_START) {}

// Zero counts as forward. Adding n before the second remainder keeps a backward step in range:
// from index 0, -1 becomes 3, the cancel button.
void cStartDialog::FocusNext(int direction) {
  constexpr int n = static_cast<int>(sizeof kTabOrder / sizeof kTabOrder[0]);
  int at = 0;
  const int focus = m_nFocus == START_DIRECTDRAW ? START_DIRECT3D : m_nFocus;
  for (int i = 0; i < n; ++i)
    if (kTabOrder[i] == focus) at = i;
  at = ((at + (direction < 0 ? -1 : 1)) % n + n) % n;
  m_nFocus = kTabOrder[at];
  // The shared radio stop puts the focus on whichever button is currently selected.
  if (m_nFocus == START_DIRECT3D && m_nDrawingMode == 0) m_nFocus = START_DIRECTDRAW;
}

void cStartDialog::Activate() {
  switch (m_nFocus) {
    case START_DIRECT3D: SelectDrawingMode(1); break;
    case START_DIRECTDRAW: SelectDrawingMode(0); break;
    case START_DONOTASK: ToggleDoNotAsk(); break;
    case START_START: Start(); break;
    case START_CANCEL: Cancel(); break;
    default: break;
  }
}

// The result is set before the file is written, so a failed write still lets the game start with
// these choices. False means only that they were not saved; Activate ignores it.
bool cStartDialog::Start() {
  m_boot.nDrawingMode = m_nDrawingMode;
  m_boot.bDoNotAsk = m_bDoNotAsk ? 1 : 0;
  m_nResult = 1;
  if (m_szBootPath.empty()) return true;
  if (m_boot.SaveToFile(m_szBootPath.c_str())) return true;
  ReportLog(SJ("「%s」の書き込みに失敗しました！"), m_szBootPath.c_str());
  return false;
}

// Leaves the boot settings untouched and writes no file, so a ticked "do not ask" is dropped.
void cStartDialog::Cancel() { m_nResult = 2; }

void SetStartDialogPresenter(StartDialogPresenter presenter) { g_presenter = std::move(presenter); }
bool HasStartDialogPresenter() { return static_cast<bool>(g_presenter); }

bool RunStartDialog(cBootSettings& boot, const char* bootPath, bool english, const std::string& caption) {
  if (!g_presenter) return true;
  cStartDialog dialog(boot, bootPath ? bootPath : "", english, caption);
  g_presenter(dialog);
  if (!dialog.Accepted()) return false;
  boot = dialog.Boot();
  return true;
}

}  // namespace k4
