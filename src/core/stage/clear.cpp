/*
 * Books a finished stage into the run and then plays out the clear until another scene takes over.
 * InstallStageClear hooks two entry points into the stage: ClearRequest runs first, adding the
 * totals, granting lives and looking up ranking places, and ClearPhaseFrame then runs frame by
 * frame. They share rankingResult, newRecord and registered in the stage, which ClearRequest
 * resets and ClearRankingEntry closes. The counter clearCount drives the banner, the result window
 * and the earliest moment to leave. On leaving, NextSceneAfterClear loads a next part or books the
 * final result, and its return value becomes the next scene.
 */
#include "stage/clear.h"

#include <algorithm>
#include <climits>

#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "data/option_settings.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "stage/clear_record.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"
#include "stage/stage_load.h"
#include "stage/state_log.h"

namespace k4 {

cClearServices g_clearServices;

namespace {

constexpr int VK_SPACE_KEY = 0x20;
constexpr int VK_F3_KEY = 0x72;
constexpr int SE_PAUSE_KEY = 4;
constexpr int kCounterCap = 1 << 20;  // the counter stops growing long after the window shows
// Counter value at which the banner strips meet. Starting at 0 with steps of 4, the 25th frame is
// the first to draw it whole.
constexpr int kBannerWhole = 96;
constexpr int kResultX = 336, kResultY = 224;

// Sums of the run stay within 32 bits instead of wrapping.
int32_t AddClamped(int32_t a, long long b) {
  return static_cast<int32_t>(std::clamp(static_cast<long long>(a) + b, static_cast<long long>(INT32_MIN),
                                         static_cast<long long>(INT32_MAX)));
}

// Modes 0 and 1 register on F3 during the clear, modes 2 and 3 on leaving it. Any other value
// registers nothing.
bool ManualRanking() { return g_optionSettings.nRankingMode == 0 || g_optionSettings.nRankingMode == 1; }
bool AutomaticRanking() { return g_optionSettings.nRankingMode == 2 || g_optionSettings.nRankingMode == 3; }

bool AnyReached(const cStage& s) {
  for (int i = 0; i < s.rankingResult.size(); ++i)
    if (s.rankingResult.raw()[static_cast<size_t>(i)] != -1) return true;
  return false;
}

bool StageRanks(const cStage& s, int genre) {
  return s.data.vOptions.InRange(genre) && s.data.vOptions.raw()[static_cast<size_t>(genre)] != 0;
}

bool ModeRanks(int playMode, int genre) {
  const cSystemSettings& ss = g_systemSettings;
  return ss.vRankModes.InRange(playMode) && ss.GenreOn(playMode, genre);
}

const char* SystemText(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < ss.vTexts.size() ? ss.Text(index).c_str() : "";
}

// The file of the next part, or "" when this clear does not name one.
std::string NextPartCandidate(const cStage& s) {
  const cGameRecord& g = g_gameRecord;
  if (!g.bMultiPart || s.nextPart == 0) return std::string();
  return NextPartFile(g.szStagePath, s.nextPart, s.nextStagePath);
}

void DefaultExtraLifeWait(cStage& s) {
  s.wait = cStageWait{WAIT_EXTRA_LIFE, 0, 0, NOTICE_FRAMES};
  s.RunWait();
}

// Compares addresses only and never dereferences m, so a message that already left the list during
// the wait is simply not found. It returns right after the erase because the iterator is then
// invalid.
void RemoveMessage(cStage& s, const cStageMessage* m) {
  auto& list = s.hud.messageList;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == m) {
      list.erase(it);
      return;
    }
}

// Tries the next part: true when it was loaded (the stage scene plays it).
bool TryNextPart(cStage& s) {
  const std::string file = NextPartCandidate(s);
  if (file.empty()) return false;
  // The part number changes before the load and stays changed when the load fails, so callers must
  // put the old one back. The replay streams are cleared only after a successful load.
  g_gameRecord.nPartNo = s.nextPart;
  if (!LoadStageForPlay(file, true)) return false;
  ReplayClearStreams(g_replay.current);
  ReplayClearStreams(g_replay.previous);
  return true;
}

void StoreCarriedStatus(cStage& s) {
  cGameRecord& g = g_gameRecord;
  const cSystemSettings& ss = g_systemSettings;
  // The arrays only grow here, so entries stored earlier survive.
  if (g.vCarriedFlags.size() < GAME_CARRY_VALUES) g.vCarriedFlags.raw().resize(GAME_CARRY_VALUES, 0);
  if (g.vCarried.size() < s.heroes.size()) g.vCarried.raw().resize(static_cast<size_t>(s.heroes.size()));
  auto carry = [&](int value) { return ss.vCarryOver.InRange(value) && ss.CarryOver(value); };
  for (int i = 0; i < s.heroes.size(); ++i) {
    const cHero& h = s.heroes[i];
    cCarriedStatus& cs = g.vCarried[i];
    // Each row gives the carry-over number, the target field and the current value. Time, lives
    // and music belong to the run, so every hero gets the same ones.
    struct { int value; int32_t* field; int from; } items[] = {
        {11, &cs.nHp, h.hp}, {12, &cs.nSp, h.sp}, {22, &cs.nTimeLeft, s.timeLeft},
        {23, &cs.nLives, g.nLives}, {24, &cs.nStageMusic, g.nStageMusic}};
    for (auto& it : items) {
      // A value that is not carried over keeps its earlier field and flag.
      if (!carry(it.value)) continue;
      *it.field = it.from;
      g.vCarriedFlags[it.value] = 1;
    }
  }
  g.bCarried = 1;
}

void DrawBanner(cStage& s, int b) {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back) return;
  DDSURFACEDATA* sys = &g_aSurface[SURFACE_SYSTEM];
  if (b >= kBannerWhole) {
    DDBltFast(back, 256, 192, 128, 32, sys, 0, 64, 1);
    return;
  }
  // Until the strips meet, the 32-pixel banner is cut into eight 4-pixel strips. At b = 32 the
  // even strips lie at x = 256 - 64 = 192 and the odd ones at 320.
  for (int row = 0; row < 8; ++row)
    DDBltFast(back, 256 + ClearBannerStripOffset(row, b), 192 + 4 * row, 128, 4, sys, 0, 64 + 4 * row, 1);
  (void)s;
}

void DrawResultWindow(cStage& s) {
  DDSURFACEDATA* back = DDBackBuffer();
  Font& f = MediumFont();
  if (!back || !f.IsReady()) return;
  const cGameRecord& g = g_gameRecord;
  const int values[5] = {g.nTotalScore, g.nSumTimeLeft, g.nSumClearTime, g.nSumHp, g.nSumSp};
  const std::array<bool, 5> shown = ClearShownGenres(s);
  int labelW = 0, valueW = 0, rows = 0;
  std::array<std::string, 5> texts;
  // The first pass only formats and measures, since the frame and the value column need the widest
  // label and value before anything is drawn.
  for (int i = 0; i < 5; ++i) {
    if (!shown[static_cast<size_t>(i)]) continue;
    texts[static_cast<size_t>(i)] = i == 2 ? ClearTimeText(values[i]) : StrPrintf("%d", values[i]);
    int w = 0, h = 0;
    f.Measure(SystemText(STXT_GENRE_FIRST + i), &w, &h);
    labelW = std::max(labelW, w);
    f.Measure(texts[static_cast<size_t>(i)].c_str(), &w, &h);
    valueW = std::max(valueW, w);
    ++rows;
  }
  if (rows == 0) return;
  // The marker column, the labels, a gap, the values. Long labels would carry
  // the window past the right edge: it then moves left just enough.
  const int width = 16 + labelW + 16 + valueW + 8;
  // With labelW 200 and valueW 100 the width is 340, so x becomes 300 instead of 336. A window
  // wider than the screen starts at 0.
  const int x = std::max(0, std::min(kResultX, 640 - width)), y = kResultY;
  const int valueX = x + 16 + labelW + 16;
  DrawWindowFrame(back, x, y, width, 16 * rows, 1, 240);
  int row = 0;
  for (int i = 0; i < 5; ++i) {
    if (!shown[static_cast<size_t>(i)]) continue;
    f.Draw(back, x + 16, y + 16 * row, SystemText(STXT_GENRE_FIRST + i));
    f.Draw(back, valueX, y + 16 * row, texts[static_cast<size_t>(i)].c_str());
    ++row;
  }
  int marker = 0;
  for (int i = 0; i < 5; ++i)
    if (s.rankingResult[i] != -1) DDBltFast(back, x, y + 16 * marker++, 16, 16, &g_aSurface[SURFACE_SYSTEM], 16, 48, 1);
}

void DrawRankingPrompt() {
  DDSURFACEDATA* back = DDBackBuffer();
  Font& f = MediumFont();
  if (!back || !f.IsReady()) return;
  const char* text = SystemText(STXT_RANK_F3);
  int w = 0, h = 0;
  f.Measure(text, &w, &h);
  f.Draw(back, 320 - w / 2, 456, text);
}

}  // namespace

// Counts the multiples of interval passed: from 950 to 2100 with interval 1000 gives 2 - 0 = 2. A
// falling total gives 0, and the zero test prevents a division by zero.
int ExtraLivesEarned(int before, int after, int interval) {
  if (interval == 0) return 0;
  return std::max(0, after / interval - before / interval);
}

// A stored path "a." with part 2 gives "a-2.stg4". When the command names a path, the part number
// is not used.
std::string NextPartFile(const std::string& stored, int part, const std::string& fromCommand) {
  if (!fromCommand.empty()) return fromCommand + ".stg4";
  std::string base = stored;
  if (!base.empty() && base.back() == '.') base.pop_back();
  return StrPrintf("%s-%d.%s", base.c_str(), part, "stg4");
}

// Negative values show as zero. 12345 splits into 2 minutes, 3 seconds and 45 hundredths, giving
// "02:03.45".
std::string ClearTimeText(int v) {
  if (v < 0) v = 0;
  const std::string minutes = StrPrintf("%02d", v / 6000);
  const std::string seconds = StrPrintf("%02d", v / 100 % 60);
  const std::string hundredths = StrPrintf("%02d", v % 100);
  return StrPrintf("%s:%s.%s", minutes.c_str(), seconds.c_str(), hundredths.c_str());
}

int ClearBannerStripOffset(int row, int b) {
  if (b >= kBannerWhole) return 0;
  const int d = kBannerWhole - b;
  return row % 2 == 0 ? -d : d;
}

// This decides the display only. ClearRequest looks up a place just for genres that both the play
// mode and the stage switch on.
std::array<bool, 5> ClearShownGenres(const cStage& s) {
  std::array<bool, 5> on{};
  for (int i = 0; i < 5; ++i)
    on[static_cast<size_t>(i)] = s.bStartedFromCommandLine ? StageRanks(s, i) : ModeRanks(g_SceneManager.nPlayMode, i);
  return on;
}

void ClearRequest(cStage& s) {
  cGameRecord& g = g_gameRecord;
  const cSystemSettings& ss = g_systemSettings;
  const cSceneManager& sm = g_SceneManager;
  // 1.
  s.PlaySound(SE_CLEAR);
  // 2. The run totals.
  const int before = g.nTotalScore;
  g.nTotalScore = AddClamped(g.nTotalScore, g.nStageScore);
  if (!s.noTimeLimit) g.nSumTimeLeft = AddClamped(g.nSumTimeLeft, s.timeLeft);
  g.nSumClearTime = AddClamped(g.nSumClearTime, s.playTime);
  // A hero whose death requested the clear leaves nothing negative behind.
  g.nSumHp = AddClamped(g.nSumHp, std::max(0, s.Hero().hp));
  g.nSumSp = AddClamped(g.nSumSp, std::max(0, s.Hero().sp));
  StateLogNote(StrPrintf("Totals score %d timeLeft %d clearTime %d hp %d sp %d", g.nTotalScore, g.nSumTimeLeft,
                         g.nSumClearTime, g.nSumHp, g.nSumSp));
  // 3. Extra lives.
  if (ss.bExtraLives && ss.nExtraLifeInterval != 0 && g.nLives != LIVES_INFINITE) {
    const int d = ExtraLivesEarned(before, g.nTotalScore, ss.nExtraLifeInterval);
    for (int k = 0; k < d; ++k) {
      // At the cap the count stays at 99, yet the sound, the notice and the halt still happen.
      if (g.nLives < EXTRA_LIVES_MAX) ++g.nLives;
      s.PlaySound(SE_EXTRA_LIFE);
      StateLogNote(StrPrintf("ExtraLife %d", g.nLives));
      cNotice& notice = HudPushNotice(s, NOTICE_EXTRA_LIFE);
      notice.halts = 1;
      if (g_clearServices.extraLifeWait) g_clearServices.extraLifeWait(s);
      else DefaultExtraLifeWait(s);
      RemoveMessage(s, &notice);
      // A quit during the halt is passed on as a window message, and the lives still due are
      // dropped. The booking below still runs.
      if (s.quitRequest) {
        PostMessage(WM_CLOSE);
        break;
      }
    }
  }
  // 4.
  s.newRecord = 0;
  s.registered = 0;
  // -1 means no place reached. The reset comes before the early returns below, so an earlier
  // clear's places cannot be shown or registered again.
  s.rankingResult = cGuardedVector<int>(5, -1);
  s.rankingScores = cGuardedVector<int>(5, 0);
  // 5. The ranking places reached.
  bool leadsOn = false;
  const std::string next = NextPartCandidate(s);
  // A named next part counts only if a revision of its file is found. The ranking then waits for
  // the last part, except in a run started from the command line.
  if (!next.empty()) leadsOn = !NewestStageRevision(next).empty();
  if (!(s.bStartedFromCommandLine || (sm.bRankingOn && !leadsOn))) return;
  const int scores[5] = {g.nTotalScore, g.nSumTimeLeft, g.nSumClearTime, g.nSumHp, g.nSumSp};
  for (int i = 0; i < 5; ++i) s.rankingScores[i] = scores[i];
  // An editor launch keeps the scores but looks up no places, so newRecord stays 0.
  if (g_shell.bEditorLaunch) return;
  for (int i = 0; i < 5; ++i) {
    if (!ModeRanks(sm.nPlayMode, i) || !StageRanks(s, i)) continue;
    if (g_clearServices.rankInsertPosition)
      s.rankingResult[i] = g_clearServices.rankInsertPosition(sm.nPlayMode, g.szStagePath, i, scores[i]);
  }
  s.newRecord = AnyReached(s) ? 1 : 0;
}

void ClearRankingEntry(cStage& s) {
  if (!g_SceneManager.bRankingOn || !s.newRecord || s.registered) return;
  if (g_clearServices.registerRanking) g_clearServices.registerRanking(s);
  // Set even when no registration service is installed, so later calls for this clear do nothing.
  s.registered = 1;
  for (int i = 0; i < 5; ++i)
    if (s.rankingResult[i] != -1) StateLogNote(StrPrintf("Ranking %d %d", i, s.rankingResult[i]));
}

void ClearPhaseFrame(cStage& s) {
  cSceneManager& sm = g_SceneManager;
  const bool autoAdvance = s.data.bAutoAdvance != 0;
  bool registeredNow = false;
  // 1. The pause menu, the replay keys and the manual registration.
  if (!autoAdvance) {
    if (GetAsyncKeyState(VK_SPACE_KEY) & 0x8000) {
      s.PlaySound(SE_PAUSE_KEY);
      // The pause takes over with the phase and step saved. Returning here leaves clearCount
      // untouched, so the banner does not advance in this frame.
      s.savedPhase = s.phase;
      s.savedPhaseStep = s.phaseStep;
      s.phase = PHASE_PAUSE;
      s.phaseStep = 0;
      s.DrawStage();
      return;
    }
    if (sm.nPlayMode != 3 && g_systemSettings.bReplayRecording &&
        ReplaySaveCheckKeys(g_replay) == REPLAY_SAVE_HANDLED) {
      s.DrawStage();
      return;
    }
    if (ManualRanking() && (GetAsyncKeyState(VK_F3_KEY) & 0x8000)) {
      // F3 is tested as held, so this runs in each frame while it is down. Comparing registered
      // before and after singles out the one frame that registered.
      const int before = s.registered;
      ClearRankingEntry(s);
      registeredNow = !before && s.registered;
    }
  }
  // 2.
  const uint16_t buttons = Player1Input().buttons;
  // The press that closed the ranking display does not confirm the results as well.
  if (registeredNow) s.clearPrevButtons = buttons;
  if (s.phaseStep == 0) {
    s.clearCount = 0;
    s.clearPrevButtons = buttons;  // a button held when the clear came is not a fresh press
    s.phaseStep = 1;
  }
  // Only the change from up to down counts: bit 0 going from 0 to 1 is fresh, while 1 followed by
  // 1 is not.
  const bool fresh = (buttons & 1) && !(s.clearPrevButtons & 1);
  s.clearPrevButtons = buttons;
  // 3. Leaving.
  if (s.clearCount >= CLEAR_LEAVE_COUNT && (autoAdvance || fresh)) {
    if (!autoAdvance) {
      if (s.newRecord && AutomaticRanking()) ClearRankingEntry(s);
      else s.PlaySound(SE_DECIDE);
    }
    sm.nNextScene = NextSceneAfterClear(s);
    s.clearCount = 0;
    s.phase = PHASE_LEAVE;
    s.phaseStep = 0;
    s.DrawStage();
    return;
  }
  // 4. The stage and the registration prompt.
  s.DrawStage();
  if (!autoAdvance && !s.registered && AnyReached(s) && ManualRanking()) DrawRankingPrompt();
  // 5. The banner sliding together.
  if (s.data.bClearBanner) {
    // The value before the step is drawn, so the first frame shows the strips at their full offset
    // of 96.
    const int b = s.clearCount;
    s.clearCount = std::min(s.clearCount + CLEAR_BANNER_STEP, kCounterCap);
    DrawBanner(s, b);
  } else {
    s.clearCount = CLEAR_LEAVE_COUNT;
  }
  // 6. The results.
  if (s.clearCount >= CLEAR_LEAVE_COUNT && sm.bRankingOn && !autoAdvance) DrawResultWindow(s);
}

int NextSceneAfterClear(cStage& s) {
  cGameRecord& g = g_gameRecord;
  cSceneManager& sm = g_SceneManager;
  // 1.
  if (s.data.bHandStatus) StoreCarriedStatus(s);
  // Remembered because TryNextPart overwrites it even when the load fails.
  const int partBefore = g.nPartNo;
  // 3.
  switch (sm.nTitleChoice) {
    case 0:
    case 1: {
      // A loaded next part returns before StoryClear, so the story result is booked only once no
      // further part follows.
      if (TryNextPart(s)) return SCENE_STAGE;
      g.nPartNo = partBefore;
      StoryClear(g);
      const int after = g_clearServices.playedVariantAfterClear ? g_clearServices.playedVariantAfterClear() : 0;
      if (after == 1) {
        // Must follow StoryClear: the new loop wipes the clear flags, and booking afterwards would
        // leave this stage marked in the new loop.
        StartNextLoop(g);
        return SCENE_WORLDMAP;
      }
      if (after == 2) return SCENE_TITLE;
      return SCENE_WORLDMAP;
    }
    case 2:
      if (TryNextPart(s)) return SCENE_STAGE;
      g.nPartNo = partBefore;
      ChallengeClear(g, g_systemSettings.nChallengeCount);
      return SCENE_CHALLENGE;
    case 3:
      // A single-part stage, or one started from the command line, is simply played again.
      if (!g.bMultiPart || s.bStartedFromCommandLine) {
        g.bEntryOverride = 0;
        return SCENE_STAGE;
      }
      if (TryNextPart(s)) return SCENE_STAGE;
      g.nPartNo = partBefore;
      return SCENE_TITLE;
    case 4:
      if (g_stageHooks.commitVariables) g_stageHooks.commitVariables(s);
      return SCENE_STAGE;
    default: return SCENE_CHALLENGE;
  }
}

void InstallStageClear() {
  g_stageHooks.requestClear = [](cStage& s) { ClearRequest(s); };
  g_stageHooks.clearPhase = [](cStage& s) { ClearPhaseFrame(s); };
}

}  // namespace k4
