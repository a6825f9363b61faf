// The dialog toolkit driven headless: events in, focus / result / text out, and
// pixels at chosen points of its drawing.
#include <gtest/gtest.h>

#include "base/sjis.h"
#include "base/winmsg.h"
#include "ui/message_box.h"
#include "ui/widgets.h"

namespace k4::ui {
namespace {

using T = cEvent::eType;

cUiFont& Font() {
  static cUiFont font(16);
  return font;
}

void Feed(cDialog& d, const std::vector<cEvent>& events) {
  for (const cEvent& e : events) d.Handle(e);
}

cEvent K(eKey k, bool shift = false) { return cEvent::Key(k, shift); }

TEST(UiDialog, MessageBoxAnswersByKey) {
  struct Case {
    const char* name;
    uint32_t style;
    std::vector<cEvent> events;
    int result;  // -1: still open
  };
  const std::vector<Case> cases = {
      {"enter takes yes", MB_YESNO, {K(eKey::Enter)}, IDYES},
      {"escape takes no", MB_YESNO, {K(eKey::Escape)}, IDNO},
      {"close request takes no", MB_YESNO, {cEvent::CloseRequest()}, IDNO},
      {"right then enter", MB_YESNO, {K(eKey::Right), K(eKey::Enter)}, IDNO},
      {"right, left, space", MB_YESNO, {K(eKey::Right), K(eKey::Left), K(eKey::Space)}, IDYES},
      {"tab wraps to no", MB_YESNO, {K(eKey::Tab), K(eKey::Space)}, IDNO},
      {"shift tab wraps to no", MB_YESNO, {K(eKey::Tab, true), K(eKey::Enter)}, IDNO},
      {"arrows alone choose nothing", MB_YESNO, {K(eKey::Right), K(eKey::Down)}, -1},
      {"typing does nothing", MB_YESNO, {cEvent::Typed("y")}, -1},
      {"ok box: enter", MB_OK, {K(eKey::Enter)}, IDOK},
      {"ok box: escape", MB_OK, {K(eKey::Escape)}, IDOK},
      {"ok box: close", MB_OK | MB_ICONERROR, {cEvent::CloseRequest()}, IDOK},
  };
  for (const Case& c : cases) {
    auto d = MakeMessageDialog("text", "caption", c.style);
    d->Layout(Font(), 640, 480);
    Feed(*d, c.events);
    EXPECT_EQ(d->Done(), c.result != -1) << c.name;
    EXPECT_EQ(d->Result(), c.result) << c.name;
  }
}

TEST(UiDialog, EventsAfterTheEndChangeNothing) {
  auto d = MakeMessageDialog("a", "b", MB_YESNO);
  d->Layout(Font(), 640, 480);
  Feed(*d, {K(eKey::Escape), K(eKey::Enter)});
  EXPECT_EQ(d->Result(), IDNO);
}

TEST(UiDialog, MouseReleasedOverTheButtonItWasPressedOn) {
  auto d = MakeMessageDialog("question", "caption", MB_YESNO);
  d->Layout(Font(), 640, 480);
  const cRect yes = d->ButtonRect(0), no = d->ButtonRect(1);
  // Pressed on No, released outside: nothing; pressed on Yes, released on it: Yes.
  Feed(*d, {cEvent::Mouse(T::MouseDown, no.x + 4, no.y + 4), cEvent::Mouse(T::MouseUp, 2, 2)});
  EXPECT_FALSE(d->Done());
  EXPECT_EQ(d->FocusIndex(), 1);  // the press focused No
  Feed(*d, {cEvent::Mouse(T::MouseDown, yes.x + 4, yes.y + 4), cEvent::Mouse(T::MouseUp, yes.x + 5, yes.y + 5)});
  EXPECT_EQ(d->Result(), IDYES);
}

TEST(UiDialog, TextFieldEditsAtTheCaretAndEnterConfirms) {
  cDialog d("name", 300);
  auto* field = d.Add(std::make_unique<cTextField>("AB", 5));
  d.AddButton("OK", 1, true);
  d.AddButton("Cancel", 2, false, true);
  d.Layout(Font(), 640, 480);
  // Left, "x" between A and B, a three-byte character, "yz!" cut at the limit of
  // five characters, Backspace takes "y", Delete at the start takes "A", a tab is dropped.
  Feed(d, {K(eKey::Left), cEvent::Typed("x"), K(eKey::End), cEvent::Typed("\xE3\x81\x82"), cEvent::Typed("yz!"),
           K(eKey::Backspace), K(eKey::Home), K(eKey::Delete), cEvent::Typed("\t")});
  EXPECT_EQ(field->Text(), "xB\xE3\x81\x82");
  EXPECT_EQ(field->Caret(), 0u);
  // The Space key presses nothing in a field; the space comes as typed text.
  Feed(d, {K(eKey::Space), cEvent::Typed(" ")});
  EXPECT_EQ(field->Text(), " xB\xE3\x81\x82");
  EXPECT_FALSE(d.Done());
  Feed(d, {K(eKey::Enter)});
  EXPECT_EQ(d.Result(), 1);
}

TEST(UiDialog, CheckBoxAndListTakeKeysAndTheMouse) {
  cDialog d("options", 300);
  auto* box = d.Add(std::make_unique<cCheckBox>("sound", false));
  auto* list = d.Add(std::make_unique<cList>(std::vector<std::string>{"a", "b", "c", "d", "e"}, 0, 3));
  d.AddButton("OK", 1, true);
  d.Layout(Font(), 640, 480);
  Feed(d, {K(eKey::Space)});
  EXPECT_TRUE(box->Checked());
  Feed(d, {K(eKey::Down)});  // leaves the check box for the list
  Feed(d, {K(eKey::Down), K(eKey::Down), K(eKey::Down)});
  EXPECT_EQ(list->Selected(), 3);
  EXPECT_EQ(list->Top(), 1);  // scrolled to keep the selection in view
  Feed(d, {K(eKey::End), K(eKey::Down)});  // past the end the focus moves to OK
  EXPECT_EQ(list->Selected(), 4);
  EXPECT_EQ(d.FocusIndex(), 2);
  // A click on the box toggles it back; a double click in the list confirms.
  const cRect b = box->rect, l = list->rect;
  Feed(d, {cEvent::Mouse(T::MouseDown, b.x + 3, b.y + 3), cEvent::Mouse(T::MouseUp, b.x + 3, b.y + 3)});
  EXPECT_FALSE(box->Checked());
  Feed(d, {cEvent::Scroll(l.x + 5, l.y + 5, 5)});
  EXPECT_EQ(list->Top(), 0);
  Feed(d, {cEvent::Mouse(T::MouseDown, l.x + 5, l.y + 5, 1)});
  EXPECT_EQ(list->Selected(), 0);
  EXPECT_FALSE(d.Done());
  Feed(d, {cEvent::Mouse(T::MouseDown, l.x + 5, l.y + 5, 2)});
  EXPECT_EQ(d.Result(), 1);
}

TEST(UiDialog, EmptyListAndNoButtons) {
  cDialog d("", 200);
  auto* list = d.Add(std::make_unique<cList>(std::vector<std::string>{}, 3));
  d.Layout(Font(), 640, 480);
  EXPECT_EQ(list->Selected(), -1);
  Feed(d, {K(eKey::Down), K(eKey::End), cEvent::Mouse(T::MouseDown, list->rect.x + 4, list->rect.y + 4, 2)});
  EXPECT_FALSE(d.Done());
  Feed(d, {K(eKey::Escape)});
  EXPECT_EQ(d.Result(), -1);
  EXPECT_TRUE(d.Done());
}

TEST(UiDialog, DrawingOverTheGamePicture) {
  ASSERT_TRUE(Font().IsReady());
  cCanvas c(640, 480, 0xC08040);
  c.Dim();
  EXPECT_EQ(c.At(0, 0), 0x604020u);
  auto d = MakeMessageDialog(SJ("セーブしますか？"), SJ("確認"), MB_YESNO);
  d->Draw(c, Font());
  const cRect box = d->Bounds(), yes = d->ButtonRect(0), no = d->ButtonRect(1);
  EXPECT_GT(box.w, 0);
  EXPECT_TRUE(box.Contains(320, 240 - 1) || box.Contains(320, 240));  // centred
  EXPECT_EQ(c.At(box.x - 1, box.y - 1), 0x604020u);                  // backdrop around it
  EXPECT_EQ(c.At(box.x, box.y), Theme().border);
  // The focused default button is filled with the focus colour, the other plainly.
  EXPECT_EQ(c.At(yes.x + 3, yes.y + 3), Theme().buttonFocus);
  EXPECT_EQ(c.At(no.x + 3, no.y + 3), Theme().button);
  EXPECT_EQ(c.At(yes.x, yes.y), Theme().focusRing);
  // The question's text left ink inside the body, between the title and the buttons.
  int ink = 0;
  for (int y = box.y + 20; y < yes.y; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) ink += c.At(x, y) == Theme().text;
  EXPECT_GT(ink, 20);
  // After Right the focus colour moves to No.
  d->Handle(K(eKey::Right));
  d->Draw(c, Font());
  EXPECT_EQ(c.At(no.x + 3, no.y + 3), Theme().buttonFocus);
  EXPECT_EQ(c.At(yes.x + 3, yes.y + 3), Theme().button);
}

TEST(UiDialog, LongTextWrapsInsideTheBox) {
  cUiFont& f = Font();
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  const auto lines = f.Wrap(words + "\nnext", 80);
  ASSERT_GT(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_LE(f.Width(l), 80) << l;
  EXPECT_EQ(lines.back(), "next");
  // Japanese text without spaces breaks between characters.
  const auto ja = f.Wrap(SjisToUtf8(SJ("あいうえおかきくけこさしすせそたちつてと")), 60);
  EXPECT_GT(ja.size(), 2u);
}

TEST(UiDialog, RunModalWithoutARunnerShowsNothing) {
  SetModalRunner(nullptr);
  EXPECT_FALSE(CanRunModal());
  EXPECT_EQ(MessageDialog("x", "y", MB_YESNO), -1);
  // A runner that answers like a player pressing Escape.
  SetModalRunner([](cDialog& d) {
    d.Handle(cEvent::Key(eKey::Escape));
    return true;
  });
  EXPECT_EQ(MessageDialog("x", "y", MB_YESNO), IDNO);
  SetModalRunner(nullptr);
}

}  // namespace
}  // namespace k4::ui
