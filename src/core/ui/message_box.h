// Message boxes as in-window dialogs: the text and caption of a message box
// (CP932), an OK button or Yes and No.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/dialog.h"

namespace k4::ui {

// The dialog of a message box. MB_YESNO gives Yes (default, Enter) and No
// (Escape, close); anything else one OK button for every way out. Results are
// IDOK, IDYES, IDNO.
std::unique_ptr<cDialog> MakeMessageDialog(const char* sjisText, const char* sjisCaption, uint32_t style);

// Shows a message box in the game's window; -1 when no window can show it.
int MessageDialog(const char* sjisText, const char* sjisCaption, uint32_t style);

}  // namespace k4::ui
