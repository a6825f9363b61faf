/*
 * Turns a stage path into a loaded stage in g_stageData and a game record ready for free play.
 * StartFreeStage resolves the newest revision and hands it to PrepareFreePlay, which resets the
 * record, has LoadStageForPlay read and check the file, then fills in lives and stage path. The
 * file is read on thLoad while the caller waits and watches for WM_QUIT. The stage is built in a
 * private object and copied to g_stageData only after every check, so a failed load leaves the
 * previous stage there.
 */
#include "stage/stage_load.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread.h"
#include "data/path.h"
#include "data/stage.h"
#include "input/replay.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/stage.h"

namespace k4 {

namespace {
namespace fs = std::filesystem;

// Accepts exactly "_" and three digits from position at to the end of the name.
bool IsRevisionSuffix(const std::string& name, size_t at) {
  if (name.size() != at + 4 || name[at] != '_') return false;
  for (size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

void SetStagePath(cGameRecord& g, const std::string& path) {
  g.bMultiPart = 0;
  size_t pos = std::string::npos;
  // Searches backwards, so the last "-1" decides: "a-1b-1.stg4" gives "a-1b.".
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '-' && i + 1 < path.size() && path[i + 1] == '1') {
      pos = i;
      break;
    }
  }
  if (pos != std::string::npos) {
    g.bMultiPart = 1;
    g.szStagePath = path.substr(0, pos) + ".";
    return;
  }
  size_t dot = path.rfind('.');
  g.szStagePath = dot == std::string::npos ? std::string() : path.substr(0, dot + 1);
}

namespace {

// Relative to the working folder, with the program's separators.
std::string RelativeToWorkFolder(const std::string& path) {
  std::string p = path;
  std::string base = g_shell.szProjectDir;
  // The prefix is compared before the separators are changed, so it must match the path as it was
  // passed in.
  if (!base.empty() && p.compare(0, base.size(), base) == 0) p = p.substr(base.size());
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}
}  // namespace

std::string NewestStageRevision(const std::string& path) {
  std::string host = ResolvePath(path);
  std::error_code ec;
  if (fs::is_regular_file(host, ec)) return path;
  fs::path hp(host);
  fs::path dir = hp.has_parent_path() ? hp.parent_path() : fs::path(".");
  std::string base = hp.filename().string();
  std::string best;
  // A folder that cannot be read ends the loop at once, which gives the same "" as no match.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != base.size() + 4 || name.compare(0, base.size(), base) != 0) continue;
    if (!IsRevisionSuffix(name, base.size())) continue;
    // With a fixed count of digits, text order is number order: "_009" < "_010".
    if (name > best) best = name;
  }
  if (best.empty()) return "";
  // Only the suffix is added, so the result keeps the caller's folder and separators, not those of
  // the resolved host path.
  return path + best.substr(base.size());
}

bool LoadStageForPlay(const std::string& path, bool resolve, cStageData* replayCopy) {
  std::string current = path;
  if (resolve) {
    current = NewestStageRevision(path);
    if (current.empty()) return false;
  }
  current = RelativeToWorkFolder(current);
  const std::string host = ResolvePath(current);
  if (!CheckStageIntegrity(host.c_str())) return false;

  // Both objects are shared with the thread's function, so they outlive an early return from this
  // one.
  auto loaded = std::make_shared<std::atomic<bool>>(false);
  auto result = std::make_shared<cStageData>();
  thLoad.Exit();
  bool started = thLoad.Start([loaded, result, host](void*) -> uint32_t {
    if (LoadStage(host.c_str(), *result)) loaded->store(true);
    return 0;
  });
  if (!started) {
    // Without a thread the file is read right here, blocking the caller.
    if (LoadStage(host.c_str(), *result)) loaded->store(true);
  } else {
    while (!thLoad.HasEnded()) {
      MSG msg;
      while (cThread::PeekThreadMessage(msg)) {
        if (msg.message == WM_QUIT) {
          Trace("msg.message == WM_QUIT");
          thLoad.Exit();
          return false;
        }
      }
      Sleep(1);
      std::this_thread::yield();
    }
    thLoad.Wait();
    thLoad.Exit();
  }
  if (!loaded->load()) {
    ErrorBoxF(SJ("ステージファイル %s の読み込みに失敗しました！"), current.c_str());
    return false;
  }
  bool hero = false;
  for (const auto& c : result->vCharas)
    if (c.nOperator == 0) hero = true;
  if (!hero) {
    ErrorBox(SJ("主人公が配置されていないのでプレイできません！"));
    PostMessage(WM_CLOSE);
    return false;
  }
  g_stageData = *result;
  ReplaySetCurrentPath(current);
  if (replayCopy) *replayCopy = *result;
  return true;
}

bool PrepareFreePlay(const std::string& path, bool fromDialog) {
  (void)fromDialog;
  cGameRecord& g = g_gameRecord;
  // These three values survive the reset; everything else starts afresh, even if the load then
  // fails.
  const int mapX = g.nMapX, mapY = g.nMapY, loops = g.nLoopCount;
  ResetGameRecord();
  g.nMapX = mapX;
  g.nMapY = mapY;
  g.nLoopCount = loops;
  std::string resolved = NewestStageRevision(path);
  if (resolved.empty()) resolved = path;
  if (!LoadStageForPlay(resolved, false)) return false;
  g.nStageNo = 1;
  g.nPartNo = 1;
  const cSystemSettings& ss = g_systemSettings;
  bool infinite = g_bStageFromCommandLine;
  int initial = 3;
  // A setting counts only when its list has an entry for free play; otherwise the defaults stand,
  // 3 lives and not infinite.
  if (ss.vInfiniteLives.InRange(PLAYMODE_FREE)) infinite = infinite || ss.InfiniteLives(PLAYMODE_FREE);
  if (ss.vInitialLives.InRange(PLAYMODE_FREE)) initial = ss.InitialLives(PLAYMODE_FREE);
  if (infinite) {
    g.nLivesAtStart = g.nLives = LIVES_INFINITE;
  } else {
    g.nLivesAtStart = initial;
    // With 3 initial lives, nLivesAtStart is 3 and nLives 2.
    g.nLives = initial - 1;
  }
  SetStagePath(g, RelativeToWorkFolder(resolved));
  return true;
}

bool StartFreeStage(std::string& freeStagePath) {
  if (freeStagePath.empty()) return true;
  std::string resolved = NewestStageRevision(freeStagePath);
  if (resolved.empty()) {
    ReportLog(SJ("「%s」の読み込みに失敗しました！"), freeStagePath.c_str());
    freeStagePath.clear();
    // A missing file does not stop the start-up; the cleared path tells the caller that no stage
    // was prepared.
    return true;
  }
  // Must be set before PrepareFreePlay, which reads it to grant infinite lives.
  g_bStageFromCommandLine = true;
  if (!PrepareFreePlay(resolved, false)) return false;
  cSceneManager& sm = g_SceneManager;
  sm.nPlayMode = 2;
  sm.nTitleChoice = 3;
  sm.nPrevScene = SCENE_TITLE;
  sm.nScene = SCENE_STAGE;
  return true;
}

}  // namespace k4
