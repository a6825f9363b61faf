// The ranking's name-entry dialog: the name given is selected as a whole, at
// most three characters, OK stores the text, any other way out keeps the old one.
#include <gtest/gtest.h>

#include "base/config.h"
#include "base/sjis.h"
#include "ui/name_entry.h"

using namespace k4;
using namespace k4::ui;

namespace {

// One run of the dialog, opened with the name "bob"; the events are fed in order.
struct cNameCase {
  const char* what;
  std::vector<cEvent> events;
  const char* expected;  // UTF-8 text of the field after the events
  int result;            // -1: still open
};

TEST(UiNameEntry, SelectionLimitAndWaysOut) {
  // In the "box" case End drops the selection, Backspace leaves "bo" and x makes "box". In the
  // case before it, Left drops the selection too, but "bob" already has three characters, so q is
  // refused.
  const cNameCase cases[] = {
      {"typing replaces the selected name", {cEvent::Typed("z")}, "z", -1},
      {"at most three characters", {cEvent::Typed("wxyz")}, "wxy", -1},
      {"double-byte characters count one each", {cEvent::Typed("あいうえ")}, "あいう", -1},
      {"backspace clears the selection", {cEvent::Key(eKey::Backspace)}, "", -1},
      {"a caret key keeps the text, which is full", {cEvent::Key(eKey::Left), cEvent::Typed("q")}, "bob", -1},
      {"after a caret key backspace removes one character",
       {cEvent::Key(eKey::End), cEvent::Key(eKey::Backspace), cEvent::Typed("x")}, "box", -1},
      {"enter confirms", {cEvent::Typed("k"), cEvent::Key(eKey::Enter)}, "k", NAME_ENTRY_OK},
      {"escape cancels", {cEvent::Typed("k"), cEvent::Key(eKey::Escape)}, "k", NAME_ENTRY_CANCEL},
      {"closing cancels", {cEvent::CloseRequest()}, "bob", NAME_ENTRY_CANCEL},
  };
  for (const auto& c : cases) {
    // Set by MakeNameEntryDialog to the field inside the dialog; it is used here only while d is
    // alive.
    cNameField* field = nullptr;
    auto d = MakeNameEntryDialog("bob", &field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(d->Focused(), field) << "the field has the focus on opening";
    EXPECT_TRUE(field->Selected());
    for (const auto& e : c.events) d->Handle(e);
    EXPECT_EQ(field->Text(), c.expected) << c.what;
    // Result is looked at only once the dialog is done, so -1 can stand for one still open.
    EXPECT_EQ(d->Done() ? d->Result() : -1, c.result) << c.what;
  }
}

TEST(UiNameEntry, RunStoresOnlyWhatOkConfirms) {
  std::string name = "bob";
  // The runner is shared by the whole program, so the test sets it explicitly instead of relying
  // on what ran before.
  SetModalRunner(nullptr);
  EXPECT_FALSE(RunNameEntry(name)) << "no window (headless): the name stays";
  EXPECT_EQ(name, "bob");

  SetModalRunner([](cDialog& d) {
    d.Handle(cEvent::Typed("ＡＢ"));
    d.Handle(cEvent::Key(eKey::Enter));
    return true;
  });
  EXPECT_TRUE(RunNameEntry(name));
  // Typed as UTF-8 but stored in the caller's string as CP932.
  EXPECT_EQ(name, Utf8ToSjis("ＡＢ"));

  SetModalRunner([](cDialog& d) {
    d.Handle(cEvent::Typed("x"));
    d.Handle(cEvent::Key(eKey::Escape));
    return true;
  });
  EXPECT_FALSE(RunNameEntry(name));
  // The x reached the field, yet the name confirmed earlier is still there.
  EXPECT_EQ(name, Utf8ToSjis("ＡＢ"));
  // Removes the runner so that later tests start without one.
  SetModalRunner(nullptr);
}

}  // namespace
