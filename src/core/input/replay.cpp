/*
 * Records play as run-length streams of directions and buttons, plays them back, and saves and
 * loads them together with the stage and game record. ReplayStartAttempt moves the current
 * recording to previous and opens an empty one with its seed, which ReplayRecordFrame then fills.
 * ReplaySaveCheck turns F1 or F2 into a request that ReplaySaveService answers by writing one of
 * these two logs. For playback, ReplayStartPlayback loads a file into g_replay.playback and sets
 * the scene manager, and ReplayPlayFrame feeds one frame at a time into an input record. Stage
 * data enters and leaves through the g_pfn callbacks, which other code must set.
 */
#include "input/replay.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "base/config.h"
#include "base/host.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/path.h"
#include "input/input_state.h"
#include "data/system_settings.h"

namespace k4 {

// Holds the current, previous and playback logs with their headers. The file services work on this
// one, while the recording and save-key functions take a recorder or log as an argument.
cReplayRecorder g_replay;
std::function<const cStageData*()> g_pfnReplayStageToSave;
std::function<void(cStageData&& stage)> g_pfnReplayStageLoaded;
std::function<bool(std::string& path, const char* title, const char* filter)> g_pfnReplaySaveDialog;

namespace {

constexpr int VK_F1 = 0x70, VK_F2 = 0x71;
// Counted in calls of ReplaySaveCheck.
constexpr int kSaveCooldown = 60;
constexpr int kSoundDecide = 1, kSoundBuzzer = 3;

// True until ReplayNextSeed has handed out the fixed seed once.
bool g_bFirstSeedFixed = false;
uint32_t g_dwFirstSeed = 0;
std::string g_szCurrentPath;

// Appends one frame to a run-length stream.
void Append(cGuardedVector<int16_t>& values, cGuardedVector<int32_t>& runs, int16_t v) {
  auto& rv = values.raw();
  auto& rr = runs.raw();
  // A stream whose two vectors disagree (never made here) is put right first.
  if (rv.size() != rr.size()) {
    const size_t n = std::min(rv.size(), rr.size());
    rv.resize(n);
    rr.resize(n);
  }
  // A run that has reached INT32_MAX is continued by a second run of the same value, so no frame
  // is lost. Frames 2, 2, 0 become values {2, 0} and runs {2, 1}.
  if (!rv.empty() && rv.back() == v && rr.back() < INT32_MAX) {
    ++rr.back();
    return;
  }
  rv.push_back(v);
  rr.push_back(1);
}

// One step of a stream: the value of the current run; false when used up.
bool Step(const cGuardedVector<int16_t>& values, const cGuardedVector<int32_t>& runs, int& run, int& frames,
          int16_t& out) {
  const auto& rv = values.raw();
  const auto& rr = runs.raw();
  const size_t n = std::min(rv.size(), rr.size());
  if (run < 0 || static_cast<size_t>(run) >= n) return false;
  out = rv[static_cast<size_t>(run)];
  // The frame is counted before the run length is tested, so a run of length 0 or less, as a file
  // might hold, still yields one frame. StreamFramesLeft and ReplayStreamFrames count such runs as
  // 1 to agree with this.
  ++frames;
  if (frames >= rr[static_cast<size_t>(run)]) {
    ++run;
    frames = 0;
  }
  return true;
}

// Accepts both separators and returns the whole path when there is none.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Streams

void ReplayRecordFrame(cReplayLog& log, uint16_t dirFlags, uint16_t buttons) {
  Append(log.vDirValues, log.vDirRuns, static_cast<int16_t>(dirFlags));
  Append(log.vButtonValues, log.vButtonRuns, static_cast<int16_t>(buttons));
}

void ReplayRewind(cReplayLog& log) {
  // Only the playback position moves; the recorded runs stay.
  log.nDirRun = log.nDirFrames = log.nButtonRun = log.nButtonFrames = 0;
}

bool ReplayNextFrame(cReplayLog& log, uint16_t& dirFlags, uint16_t& buttons) {
  // Both streams are tested before either moves, so the end leaves the position as it was.
  const size_t nd = std::min(log.vDirValues.raw().size(), log.vDirRuns.raw().size());
  const size_t nb = std::min(log.vButtonValues.raw().size(), log.vButtonRuns.raw().size());
  if (log.nDirRun < 0 || static_cast<size_t>(log.nDirRun) >= nd) return false;
  if (log.nButtonRun < 0 || static_cast<size_t>(log.nButtonRun) >= nb) return false;
  int16_t d = 0, b = 0;
  Step(log.vDirValues, log.vDirRuns, log.nDirRun, log.nDirFrames, d);
  Step(log.vButtonValues, log.vButtonRuns, log.nButtonRun, log.nButtonFrames, b);
  dirFlags = static_cast<uint16_t>(d);
  buttons = static_cast<uint16_t>(b);
  return true;
}

namespace {
// Adds up the runs from the current one on, then takes off the frames already used of it. Runs {3,
// 2} at run 0 with 1 frame used give 5 - 1 = 4.
int64_t StreamFramesLeft(const cGuardedVector<int16_t>& values, const cGuardedVector<int32_t>& runs, int run,
                         int consumed) {
  const size_t n = std::min(values.raw().size(), runs.raw().size());
  if (run < 0 || static_cast<size_t>(run) >= n) return 0;
  int64_t left = 0;
  for (size_t i = static_cast<size_t>(run); i < n; ++i) left += runs.raw()[i] < 1 ? 1 : runs.raw()[i];
  return std::max<int64_t>(0, left - consumed);
}
}  // namespace

// ReplayNextFrame stops as soon as either stream is used up, so the shorter one decides.
int64_t ReplayFramesLeft(const cReplayLog& log) {
  return std::min(StreamFramesLeft(log.vDirValues, log.vDirRuns, log.nDirRun, log.nDirFrames),
                  StreamFramesLeft(log.vButtonValues, log.vButtonRuns, log.nButtonRun, log.nButtonFrames));
}

// Counts from the start whatever the playback position is. The two streams are counted separately,
// so a caller can compare their lengths.
int64_t ReplayStreamFrames(const cReplayLog& log, bool buttons) {
  const auto& values = buttons ? log.vButtonValues.raw() : log.vDirValues.raw();
  const auto& runs = buttons ? log.vButtonRuns.raw() : log.vDirRuns.raw();
  const size_t n = std::min(values.size(), runs.size());
  int64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += runs[i] < 1 ? 1 : runs[i];
  return total;
}

void ReplayClearStreams(cReplayLog& log) {
  log.vDirValues.clear();
  log.vButtonValues.clear();
  log.vDirRuns.clear();
  log.vButtonRuns.clear();
  // The position has to go back as well, or it would point past the end of the emptied streams.
  ReplayRewind(log);
}

// ---------------------------------------------------------------------------
// Live play

void ReplayFixFirstSeed(uint32_t seed) {
  g_bFirstSeedFixed = true;
  g_dwFirstSeed = seed;
}

// A seed set by ReplayFixFirstSeed serves one attempt only; later attempts take the millisecond
// clock again.
uint32_t ReplayNextSeed() {
  if (g_bFirstSeedFixed) {
    g_bFirstSeedFixed = false;
    return g_dwFirstSeed;
  }
  return timeGetTime();
}

uint32_t ReplayStartAttempt(cReplayRecorder& r, const cGameRecord& progressNow) {
  return ReplayStartAttempt(r, progressNow, ReplayNextSeed());
}

// The order matters: header and log are copied to previous before current is overwritten and
// emptied. After two attempts F2 saves the first, and anything older is gone. The casts copy only
// the cGameRecord part of a header, so its other fields stay as they were.
uint32_t ReplayStartAttempt(cReplayRecorder& r, const cGameRecord& progressNow, uint32_t seed) {
  static_cast<cGameRecord&>(r.previousHeader) = static_cast<const cGameRecord&>(r.currentHeader);
  static_cast<cGameRecord&>(r.currentHeader) = progressNow;
  r.previous = r.current;
  ReplayClearStreams(r.current);
  r.current.dwSeed = seed;
  return seed;
}

// Meant to be called once per frame, since each call counts the cooldown down. The held flag makes
// one press save once, and it clears only when both keys are up, so going from F1 straight to F2
// does not save twice.
int ReplaySaveCheck(cReplayRecorder& r, bool f1Down, bool f2Down, const cReplaySaveHooks& hooks) {
  if (r.nSaveCooldown > 0) --r.nSaveCooldown;
  if (!f1Down && !f2Down) {
    r.bSaveKeyHeld = false;
    return REPLAY_SAVE_NONE;
  }
  // F1 wins when both keys are down. The numbers 0 (current) and 1 (previous) are what
  // ReplaySaveService expects in wParam.
  const int which = f1Down ? 0 : 1;
  const cReplayLog& log = which == 0 ? r.current : r.previous;
  auto play = [&](int sound) {
    if (hooks.playSound) hooks.playSound(sound);
    else SendMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(sound));
  };
  if (log.vDirValues.empty()) {
    // While a key is held on an empty log the buzzer sounds again only every 60 calls. The
    // cooldown does not delay a real save.
    if (r.nSaveCooldown <= 0) {
      play(kSoundBuzzer);
      r.nSaveCooldown = kSaveCooldown;
    }
    r.bSaveKeyHeld = true;  // the press that buzzed does not save later
    return REPLAY_SAVE_NONE;
  }
  // A key still held from the last save does not save again.
  if (r.bSaveKeyHeld) return REPLAY_SAVE_NONE;
  r.bSaveKeyHeld = true;
  play(kSoundDecide);
  if (hooks.requestSave) {
    hooks.requestSave(which);
  } else {
    // ReplaySaveService sets this flag to 1 when it has finished, so it must be cleared before the
    // request; clearing it afterwards would wipe out the answer.
    g_shell.bDialogDone = 0;
    SendMessage(WM_GAME_SAVEREPLAY, static_cast<uintptr_t>(which));
  }
  return REPLAY_SAVE_HANDLED;
}

int ReplaySaveCheckKeys(cReplayRecorder& r) {
  // The high bit of GetAsyncKeyState means the key is down now; the low bit, which reports an
  // earlier press, is masked off.
  return ReplaySaveCheck(r, (GetAsyncKeyState(VK_F1) & 0x8000) != 0, (GetAsyncKeyState(VK_F2) & 0x8000) != 0);
}

// ---------------------------------------------------------------------------
// Playback

bool ReplayPlayFrame(cReplayLog& log, cInputState& s) {
  // Clearing first means that past the end of the log the player reads as neutral instead of
  // holding the last input. The histories are not advanced in that case.
  s.ClearDirection();
  s.ClearButtons();
  uint16_t d = 0, b = 0;
  if (!ReplayNextFrame(log, d, b)) return false;
  s.dirFlags = d;
  s.buttons = b;
  // Only the flags are recorded, so the code is worked out again, and the histories are updated
  // after it just as for live input.
  s.dirCode = DirCodeFromFlags(d);
  s.UpdateHistories();
  return true;
}

// ---------------------------------------------------------------------------
// Files

void ReplaySetCurrentPath(const std::string& path) { g_szCurrentPath = path; }
const std::string& ReplayCurrentPath() { return g_szCurrentPath; }

// Builds the first free name from the current file's name. "stage\abc.dat" gives
// "user_data\rpl4\abc_00" plus the replay extension, then _01 up to _08, then _10. Both digits
// stop at 8, so there are 81 candidates; when all exist the last one, _88, is returned although it
// is taken, and ReplayConfirmSaveName asks before overwriting it.
std::string ReplayDefaultName(const std::string& currentPath,
                              const std::function<bool(const std::string&)>& exists) {
  std::string name = FileNamePart(currentPath);
  // Only the last extension is cut: "a.b.dat" becomes "a.b".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  // The name is kept as it is (no format text made of it).
  const std::string base = std::string("user_data\\rpl4\\") + name;
  const std::string ext = "." + ReplayExtension();
  std::string candidate;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      candidate = base + "_" + static_cast<char>('0' + i) + static_cast<char>('0' + j) + ext;
      if (!exists || !exists(candidate)) return candidate;
    }
  return candidate;
}

// The names carry backslashes, so ResolvePath turns each into a host path before the disk is
// asked.
std::string ReplayDefaultName(const std::string& currentPath) {
  return ReplayDefaultName(currentPath, [](const std::string& p) { return FileExists(ResolvePath(p)); });
}

bool ReplayWriteFile(const std::string& path, const cStageData& stage, const cReplayLog& log,
                     const cReplayHeader& header) {
  auto file = std::make_unique<cReplayFile>();
  file->stage = stage;
  file->log = log;
  // Copies the game record part only; the remaining fields of the file's header keep the values
  // cReplayFile starts with.
  static_cast<cGameRecord&>(file->header) = static_cast<const cGameRecord&>(header);
  return file->SaveToFile(path.c_str()) == 1;
}

bool ReplayReadBytes(std::string_view bytes, cReplayFile& out, std::string* error) {
  auto f = cRecordFile::FromBytes(bytes);
  // Reading goes straight into out and failure is known only afterwards, so a caller must not use
  // out when false is returned.
  out.Read(*f);
  if (f->Failed()) {
    if (error) *error = f->Problem().empty() ? std::string("the file ends early") : f->Problem();
    return false;
  }
  return true;
}

bool ReplayReadFile(const std::string& path, cReplayFile& out, std::string* error) {
  cRecordFile* f = OpenRecordFile(path.c_str());
  if (!f) {
    if (error) *error = "the file does not open";
    return false;
  }
  out.Read(*f);
  const bool ok = !f->Failed();
  // The message has to be taken before CloseRecordFile, which gives the record file up. An empty
  // problem text is replaced so that the caller has something to show.
  if (!ok && error) *error = f->Problem().empty() ? std::string("the file ends early") : f->Problem();
  CloseRecordFile(f);
  return ok;
}

bool ReplayLoadForPlayback(const std::string& path) {
  // Read into a separate object, so a file that fails leaves g_replay and the game record
  // untouched.
  auto file = std::make_unique<cReplayFile>();
  std::string problem;
  if (!ReplayReadFile(path, *file, &problem)) {
    ReportLog(SJ("リプレイファイル「%s」の読み込みに失敗しました！ (%s)"), path.c_str(), problem.c_str());
    return false;
  }
  g_replay.playback = file->log;
  // The log is copied together with its position fields, so playback is put at the first frame
  // explicitly.
  ReplayRewind(g_replay.playback);
  g_replay.bPlaybackHeader = file->bHasHeader;
  if (file->bHasHeader) {
    static_cast<cGameRecord&>(g_replay.playbackHeader) = static_cast<const cGameRecord&>(file->header);
    // The game continues from the progress recorded with the replay. Without a header g_gameRecord
    // is left as it is, which is why ReplayStartPlayback resets it beforehand.
    g_gameRecord = static_cast<const cGameRecord&>(file->header);
  }
  // The stage is moved out, so this comes last and file->stage must not be used after it.
  if (g_pfnReplayStageLoaded) g_pfnReplayStageLoaded(std::move(file->stage));
  return true;
}

// Picks the log and its header by wParam, lets the dialog confirm or change the path, then writes.
// Each outcome, including a refusal, reaches the end and sets bDialogDone, so code waiting on the
// flag is released; bDialogOk is 1 only when the file was written.
intptr_t ReplaySaveService(uintptr_t wParam, intptr_t /*lParam*/) {
  const bool previous = wParam == 1;
  const cReplayLog& log = previous ? g_replay.previous : g_replay.current;
  const cReplayHeader& header = previous ? g_replay.previousHeader : g_replay.currentHeader;
  std::string path = ReplayDefaultName(g_szCurrentPath);
  bool ok = true;
  if (g_pfnReplaySaveDialog) {
    const std::string ext = ReplayExtension();
    // Label and pattern are separated by a zero character. It is added as a char because a zero
    // inside the format text would end it early.
    const std::string filter = StrPrintf("ReplayFile ( *.%s )", ext.c_str()) + '\0' + StrPrintf("*.%s", ext.c_str());
    ok = g_pfnReplaySaveDialog(path, g_config.nEnglish ? "Save replay file" : SJ("リプレイファイルの保存"),
                               filter.c_str());
  }
  bool written = false;
  const cStageData* stage = g_pfnReplayStageToSave ? g_pfnReplayStageToSave() : nullptr;
  if (ok && !stage) {
    // A replay without its stage could never be played: nothing is written.
    ReportLog("Replay : no stage to save with %s", path.c_str());
  } else if (ok) {
    written = ReplayWriteFile(path, *stage, log, header);
    if (written) {
      ReportLog("Replay : %s", path.c_str());
    } else {
      // The player is told why the program ends.
      ReportLog(SJ("リプレイファイル「%s」の書き込みに失敗しました！"), path.c_str());
      ErrorBoxF(SJ("リプレイファイル「%s」の書き込みに失敗しました！"), path.c_str());
      PostMessage(WM_CLOSE);
    }
  }
  g_shell.bDialogOk = written ? 1 : 0;
  g_shell.bDialogDone = 1;
  return written ? 1 : 0;
}

bool ReplayConfirmSaveName(std::string& path, const char* title, const char* /*filter*/) {
  const bool taken = FileExists(ResolvePath(path));
  std::string text;
  if (g_config.nEnglish)
    text = taken ? StrPrintf("%s\nalready exists. Overwrite it?", path.c_str())
                 : StrPrintf("Save the replay as\n%s ?", path.c_str());
  else
    text = taken ? StrPrintf(SJ("%s\nは既にあります。上書きしますか？"), path.c_str())
                 : StrPrintf(SJ("リプレイを\n%s\nに保存しますか？"), path.c_str());
  // The engine's own box of full screen only says OK: the platform's box asks, and
  // full screen comes back after it.
  cHost& host = Host();
  // Noted before the box opens, because showing the platform's box may leave full screen. It is
  // switched back only if it was really lost, since ToggleFullscreen would otherwise turn it off.
  const bool fullscreen = host.IsFullscreen();
  const bool yes = host.MessageBox(text.c_str(), title, MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (fullscreen && !host.IsFullscreen()) host.ToggleFullscreen();
  return yes;
}

void ReplayInstallServices() {
  SetServiceHandler(WM_GAME_SAVEREPLAY, ReplaySaveService);
  g_pfnReplaySaveDialog = ReplayConfirmSaveName;
}

bool ReplayStartPlayback(const std::string& path) {
  // A file without a header (version 172 or older) plays on a fresh game record.
  ResetGameRecord();
  // A failed load returns before any scene field changes, but the game record has already been
  // reset by then.
  if (!ReplayLoadForPlayback(path)) {
    ErrorBoxF(SJ("リプレイファイル「%s」の読み込みに失敗しました！"), path.c_str());
    return false;
  }
  ReplaySetCurrentPath(path);  // every loop of the replay reloads it
  cSceneManager& sm = g_SceneManager;
  sm.nPlayMode = 3;
  sm.nTitleChoice = 4;
  // InRange is tested first, so RankingOn is asked about mode 3 only when vRankModes covers it.
  // The 3 is the nPlayMode set above.
  sm.bRankingOn = g_systemSettings.vRankModes.InRange(3) && g_systemSettings.RankingOn(3) ? 1 : 0;
  sm.nPrevScene = SCENE_TITLE;
  sm.nScene = SCENE_STAGE;
  return true;
}

void ResetReplay() {
  // Drops all three logs and their headers along with the key and cooldown state.
  g_replay = cReplayRecorder{};
  g_bFirstSeedFixed = false;
  g_dwFirstSeed = 0;
  g_szCurrentPath.clear();
  g_pfnReplayStageToSave = nullptr;
  g_pfnReplayStageLoaded = nullptr;
  // Without this callback ReplaySaveService writes without asking, so ReplayInstallServices has to
  // run again after a reset. The service handler itself is not removed here.
  g_pfnReplaySaveDialog = nullptr;
}

}  // namespace k4
