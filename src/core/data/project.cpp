/*
 * Prepares the project folder and loads the project data at start-up. LoadProjectData runs the
 * sequence and stops at the first step that returns false; the steps owned by other parts come in
 * as callbacks. The other functions build or look up names in the program's backslash form, which
 * go through ResolvePath before they reach the file system.
 */
#include "data/project.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/host.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/path.h"
#include "data/record.h"

namespace k4 {

// A parent stands before its subfolders, because mkdir makes one level at a time.
const char* const kProjectFolders[22] = {
    "user_data",   "user_data\\story", "user_data\\challenge", "user_data\\free",  "user_data\\rpl4",
    "data",        "data\\database",   "data\\stg4",           "data\\stg4\\old_ver", "data\\work",
    "data\\plt4",  "bmp",              "bmp\\back",            "bmp\\chara_sp",    "bmp\\effect",
    "bmp\\picture", "bmp\\sword",      "bmp\\convert",         "bmp\\plt",         "bmp\\hbt",
    "wave",        "bgm"};

void CreateProjectFolders() {
  for (const char* f : kProjectFolders) ::mkdir(ResolvePath(f).c_str(), 0777);
}

std::string ResolveStageFile(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  // "data\stg4\c01-1.stg4" is tried as "data\stg4\c01-1.stg4_999", then "_998" and so on; the
  // number has three digits, so 7 is "_007".
  const std::string base = path.substr(0, dot + 1) + paths::kExtStage;
  char suffix[16];
  for (int n = 999; n >= 0; --n) {
    std::snprintf(suffix, sizeof suffix, "_%d%d%d", n / 100, n / 10 % 10, n % 10);
    std::string name = base + suffix;
    if (FileExists(ResolvePath(name))) return name;
  }
  return "";
}

std::string ChallengeStageName(int k) { return StrPrintf("%s%02d-1.%s", paths::kChallengePrefix, k, paths::kExtStage); }

std::string StorySaveName(const std::string& slot) { return StrPrintf("%s%s.dat", paths::kStoryPrefix, slot.c_str()); }

int EnsureDataFolder() {
  namespace fs = std::filesystem;
  if (IsDirectory(ResolvePath(paths::kData))) return 1;
  const std::string source = ResolvePath("default");
  if (!IsDirectory(source)) return 0;
  int answer = MessageBoxRouted(SJ("データが存在しません！デフォルトデータを作成しますか？\n"),
                                SJ("デフォルトデータ作成の確認"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return 0;
  const std::string target = ResolvePath("data");
  std::error_code ec;
  fs::copy(source, target, fs::copy_options::recursive, ec);
  if (!ec) return 1;
  ReportLog("copy of %s to %s failed: %s", source.c_str(), target.c_str(), ec.message().c_str());
  // A half-made copy is removed, since at the next start its mere presence would pass the folder
  // check above. The second error code keeps a failed removal from throwing.
  std::error_code ignored;
  fs::remove_all(target, ignored);
  return 0;
}

bool LoadCommonPaletteFile() {
  cCommonPalette palette;
  if (!palette.LoadFromFile(paths::kCommonPalette)) {
    ReportLog(SJ("%s のロードに失敗！"), paths::kCommonPalette);
    ErrorBoxF(SJ("%s のロードに失敗！"), paths::kCommonPalette);
    return false;
  }
  // Replaced after a complete load, so a failed one leaves the palette in use untouched.
  g_commonPalette = std::move(palette);
  return true;
}

bool LoadProjectData(const cProjectLoadSteps& steps) {
  g_dwDataVersion = DATA_VERSION;
  g_bStripCR = 1;
  if (!EnsureDataFolder()) {
    const char* text = SJ("「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。");
    ReportLog("%s", text);
    ErrorBox(text);
    return false;
  }
  // Must follow EnsureDataFolder: this call makes "data" itself, and the offer to copy the
  // defaults would then not appear.
  CreateProjectFolders();
  if (!LoadDatabases(g_db)) {
    ReportLog("%s", SJ("データベースの読み込みに失敗…"));
    ErrorBox(SJ("データベースの読み込みに失敗…"));
    return false;
  }
  BuildDatabaseTables(g_db);
  // A callback left empty is skipped and counts as success.
  if (steps.loadSystemSettings && !steps.loadSystemSettings()) return false;
  if (steps.configure && !steps.configure()) return false;
  if (steps.loadWorldMap && !steps.loadWorldMap()) {
    ReportLog(SJ("%s のロードに失敗！"), paths::kWorldMap);
    ErrorBoxF(SJ("%s のロードに失敗！"), paths::kWorldMap);
    return false;
  }
  return LoadCommonPaletteFile();
}

}  // namespace k4
