/*
 * Turns the text, caption and style of a message box into a cDialog, runs it and hands back the ID
 * of the button that ended it.
 */
#include "ui/message_box.h"

#include "base/config.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "ui/widgets.h"

namespace k4::ui {

std::unique_ptr<cDialog> MakeMessageDialog(const char* sjisText, const char* sjisCaption, uint32_t style) {
  auto d = std::make_unique<cDialog>(SjisToUtf8(sjisCaption ? sjisCaption : ""), 400);
  d->Add(std::make_unique<cLabel>(SjisToUtf8(sjisText ? sjisText : "")));
  const bool english = g_config.nEnglish != 0;
  // The low four bits hold the button set, so an icon flag added to MB_YESNO still gives two
  // buttons.
  if ((style & 0xF) == MB_YESNO) {
    d->AddButton(english ? "Yes" : "はい", IDYES, true, false);
    d->AddButton(english ? "No" : "いいえ", IDNO, false, true);
  } else {
    d->AddButton("OK", IDOK, true, true);
  }
  return d;
}

int MessageDialog(const char* sjisText, const char* sjisCaption, uint32_t style) {
  if (!CanRunModal()) return -1;
  auto d = MakeMessageDialog(sjisText, sjisCaption, style);
  if (!RunModal(*d) || !d->Done()) return -1;
  return d->Result();
}

}  // namespace k4::ui
