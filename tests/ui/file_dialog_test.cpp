// The file dialog's folder listing: folders first, files by their marker,
// letter case ignored in the order, Shift-JIS names shown as text; and the
// answer without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/sjis.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"

using namespace k4;
using namespace k4::ui;
namespace fs = std::filesystem;

namespace {

TEST(FileDialog, ListsFoldersThenMatchingFilesWithoutCase) {
  char tmpl[] = "/tmp/k4files.XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string sjis = Utf8ToSjis("草原") + ".stg4_001";
  for (const std::string& f : {std::string("b.stg4_001"), std::string("A.STG4_002"), std::string("c.txt"),
                               std::string("a.stg4_001"), sjis})
    std::ofstream(dir / f) << "x";
  fs::create_directories(dir / "zeta");
  fs::create_directories(dir / "Alpha");
  const std::vector<cFileEntry> want = {{"Alpha", true},       {"zeta", true},        {"a.stg4_001", false},
                                        {"A.STG4_002", false}, {"b.stg4_001", false}, {sjis, false}};
  EXPECT_EQ(want, ListFolder(dir.string(), {".stg4"}));
  EXPECT_EQ("草原.stg4_001", DisplayName(sjis));
  EXPECT_EQ("plain.stg4", DisplayName("plain.stg4"));
  EXPECT_TRUE(ListFolder((dir / "missing").string(), {".stg4"}).empty());
  fs::remove_all(dir);
}

TEST(FileDialog, WithoutAWindowTheHeadlessPickAnswers) {
  SetModalRunner(nullptr);
  cFileDialogSpec spec;
  spec.root = "/tmp";
  EXPECT_EQ("", ChooseFile(spec));  // cancelled
  spec.headlessPick = "/tmp/x.stg4_001";
  EXPECT_EQ("/tmp/x.stg4_001", ChooseFile(spec));
}

}  // namespace
