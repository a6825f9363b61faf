/*
 * Builds the challenge list on an off-screen surface and copies it to the back buffer when
 * drawing, so text is laid out again only after a change or a lost surface. Begin loads the
 * pictures, restores the remembered position and creates that surface. List then moves the cursor;
 * a new row goes through Select, which sets the stage path and loads the ranking, before Render
 * redraws. The live row is in g_MenuCursor, while the member cursor holds the row last selected,
 * and a difference between the two triggers the redraw. Confirm leaves for the stage only if it
 * loads.
 */
#include "modes/challenge.h"

#include <algorithm>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "modes/menu_cursor.h"
#include "modes/ranking.h"
#include "stage/stage_load.h"

namespace k4 {

namespace {

constexpr int kSystemPic = 49;
// Bits 1, 2, 4 and 8, the four buttons List tests.
constexpr int kEdgeButtons = 15;
constexpr int kBestScoreX = 192;
constexpr int SE_DECIDE = 1, SE_CANCEL = 2, SE_BUZZER = 3, SE_TOGGLE = 6;

// The position of the last visit, kept while the program runs.
int s_rememberedCursor = 0, s_rememberedTop = 0;

DDSURFACEDATA& Numbered(int i) { return g_aSurface[static_cast<size_t>(i)]; }

const char* SystemText(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < ss.vTexts.size() ? ss.Text(index).c_str() : "";
}

void PlaySe(int n) { PostMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(n)); }

bool RankingShown() { return g_SceneManager.bRankingOn && g_gameRecord.bRankingVisible; }

void DrawCentred(Font& f, DDSURFACEDATA* dst, int y, const std::string& text) {
  int w = 0, h = 0;
  f.Measure(text.c_str(), &w, &h);
  f.Draw(dst, 320 - w / 2, y, text.c_str());
}

}  // namespace

// The number takes at least two digits: 5 gives data\stg4\c05-1.stg4, 100 gives
// data\stg4\c100-1.stg4.
std::string ChallengeFile(int number) { return StrPrintf("%s%02d-1.%s", "data\\stg4\\c", number, "stg4"); }

// The opened count is held within the project's own count: with 30 challenges and 40 recorded as
// open, 30 are listed.
int ChallengesListed() {
  const cSystemSettings& ss = g_systemSettings;
  const int all = std::clamp(ss.nChallengeCount, 0, 1000);
  if (ss.bAllChallengesOpen) return all;
  return std::clamp(g_gameRecord.nChallengeOpen, 0, all);
}

bool StartChallenge(int index) {
  const std::string file = ChallengeFile(index + 1);
  // Nothing below runs after a failed load, so this function sets stage number, part and lives
  // only for a stage that can be played.
  if (!LoadStageForPlay(file, true)) {
    PlaySe(SE_BUZZER);
    ErrorBoxF(SJ("ステージファイル %s が読み込めません！"), file.c_str());
    return false;
  }
  PlaySe(SE_DECIDE);
  cGameRecord& g = g_gameRecord;
  SetStagePath(g, ReplayCurrentPath());
  g.nStageNo = index + 1;
  g.nPartNo = 1;
  const cSystemSettings& ss = g_systemSettings;
  const bool infinite = ss.vInfiniteLives.InRange(PLAYMODE_CHALLENGE) && ss.InfiniteLives(PLAYMODE_CHALLENGE);
  const int initial = ss.vInitialLives.InRange(PLAYMODE_CHALLENGE) ? ss.InitialLives(PLAYMODE_CHALLENGE) : 3;
  if (infinite) {
    g.nLivesAtStart = g.nLives = LIVES_INFINITE;
  } else {
    // nLives starts one below the configured number: 3 initial lives give nLivesAtStart 3 and
    // nLives 2.
    g.nLivesAtStart = initial;
    g.nLives = initial - 1;
  }
  return true;
}

cSceneChallenge::cSceneChallenge() : cMenuScene(SCENE_CHALLENGE, kEdgeButtons) {
  m_aState = {[this] { FadeIn(); }, [this] { List(); }, [this] { Leave(); }};
}

cSceneChallenge::~cSceneChallenge() { DDReleaseSurface(&list); }

void cSceneChallenge::Begin() {
  RequestMenuMusic(2);
  if (!DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::ChallengeList))) {
    PostMessage(WM_CLOSE);
    return;
  }
  g_MenuCursor.Reset();
  count = ChallengesListed();
  // The list may be shorter than when the position was stored, so both values are clamped to it.
  // The inner max keeps the upper bound at 0 for short or empty lists, since std::clamp needs low
  // <= high.
  cursor = std::clamp(s_rememberedCursor, 0, std::max(count - 1, 0));
  top = std::clamp(s_rememberedTop, 0, std::max(count - CHALLENGE_ROWS, 0));
  // Scrolls just far enough to show the cursor row: cursor 14 with top 0 gives top 5, and the
  // cursor picture lands at y = 160 + 32 * 9 = 448.
  top = std::clamp(top, std::max(cursor - CHALLENGE_ROWS + 1, 0), cursor);
  g_MenuCursor.Top() = cCursorLevel{0, cursor, CHALLENGE_LIST_X, CHALLENGE_LIST_Y + CHALLENGE_PITCH * (cursor - top)};
  NextRankGenre(PLAYMODE_CHALLENGE, 0);
  Select(cursor);
  if (!DDCreateSurface(&list, 640, 480, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
    PostMessage(WM_CLOSE);
    return;
  }
  listBuilt = true;
  Render();
}

// The path is set first because LoadRanking is called with it. An empty list still selects index
// 0, the file of challenge 1.
void cSceneChallenge::Select(int index) {
  cursor = index;
  SetStagePath(g_gameRecord, ChallengeFile(index + 1));
  if (g_SceneManager.bRankingOn) LoadRanking(PLAYMODE_CHALLENGE, g_gameRecord.szStagePath);
}

// Returns at once until Begin has created the surface. If the medium font is not ready, bLost
// keeps its value, so a lost list is tried again at the next Draw.
void cSceneChallenge::Render() {
  if (!listBuilt) return;
  const cSystemSettings& ss = g_systemSettings;
  const cGameRecord& g = g_gameRecord;
  DDClear(&list, 0);
  DrawWindowFrame(&list, 1, 1, 638, 478, 1, 240);
  const cMenuItem* heading = ss.vTitleMenu.InRange(2) ? &ss.TitleMenu(2) : nullptr;
  Font& large = LargeFont();
  Font& f = MediumFont();
  if (large.IsReady() && heading) DrawCentred(large, &list, 32, heading->szText);
  if (!f.IsReady()) return;
  if (ss.bChallengeShowTotal && g.nBestTotal > 0)
    DrawCentred(f, &list, 88, StrPrintf("%s%d", SystemText(STXT_TOTALSCORE), g.nBestTotal));
  if (!RankingShown() && ss.bChallengeShowBest) f.DrawF(&list, 32, 128, "         %s", SystemText(STXT_HIGHSCORE));
  const int rows = std::min(CHALLENGE_ROWS, count);
  // The best scores stand in one column after the longest name and its clear mark.
  int bestX = kBestScoreX;
  if (ss.bChallengeShowBest && !RankingShown() && count > 0) {
    int w = 0, h = 0;
    // The highest number has the most digits, so its width is used for all rows. The column moves
    // right of 192 once that width exceeds 88: a width of 100 gives 64 + 100 + 40 = 204.
    f.Measure(StrPrintf("%s%d", SystemText(STXT_WORLD), count).c_str(), &w, &h);
    bestX = std::max(bestX, CHALLENGE_TEXT_X + w + 32 + 8);
  }
  for (int r = 0; r < rows; ++r) {
    const int index = top + r;
    if (index >= count) break;
    const int y = CHALLENGE_LIST_Y + CHALLENGE_PITCH * r;
    const std::string text = StrPrintf("%s%d", SystemText(STXT_WORLD), index + 1);
    f.Draw(&list, CHALLENGE_TEXT_X, y, text.c_str());
    int w = 0, h = 0;
    f.Measure(text.c_str(), &w, &h);
    const bool cleared = g.vChallenges.InRange(index) && g.vChallenges.raw()[static_cast<size_t>(index)].bCleared;
    if (cleared) DDBltFast(&list, CHALLENGE_TEXT_X + w, y, 32, 32, &Numbered(kSystemPic), 96, 0, 1);
    if (ss.bChallengeShowBest && !RankingShown() && g.vChallenges.InRange(index))
      f.DrawF(&list, bestX, y, "%d", g.vChallenges.raw()[static_cast<size_t>(index)].nBestScore);
  }
  if (RankingShown()) DrawRanking(&list, CHALLENGE_RANK_X, CHALLENGE_RANK_Y, g.nRankGenre, -1);
  list.bLost = 0;
}

void cSceneChallenge::Draw() {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back) return;
  if (list.bLost) Render();
  if (listBuilt) DDBltFast(back, 0, 0, 640, 480, &list, 0, 0, 0);
  if (nState == STATE_LIST && count > 0) {
    const cCursorLevel& c = g_MenuCursor.Top();
    DDBltFast(back, c.x, c.y, 32, 32, &Numbered(kSystemPic), 0, 0, 1);
  }
}

void cSceneChallenge::List() {
  cInputState& in = Player1Input();
  // ListMove limits the index to count - 1, which is -1 for an empty list, so movement is skipped
  // then.
  if (count > 0) {
    g_MenuCursor.DS_PlayCursor(in, 2, 0);
    g_MenuCursor.ListMove(in, true, &top, CHALLENGE_LIST_Y, CHALLENGE_PITCH, CHALLENGE_LIST_X, CHALLENGE_ROWS, count,
                          true);
    const int row = g_MenuCursor.Top().row;
    if (row != cursor) {
      Select(row);
      Render();
    }
  }
  // One button acts per call, lowest bit first: confirm wins when confirm and cancel arrive
  // together.
  if (in.buttons & 1) {
    Confirm();
  } else if (in.buttons & 2) {
    PlaySe(SE_CANCEL);
    LeaveTo(SCENE_TITLE);
  } else if (in.buttons & 4) {
    if (g_SceneManager.bRankingOn) {
      PlaySe(SE_TOGGLE);
      g_gameRecord.bRankingVisible = !g_gameRecord.bRankingVisible;
    } else {
      g_gameRecord.bRankingVisible = 0;
    }
    // Best scores and the ranking window exclude each other, so the whole list is redrawn after
    // the switch.
    Render();
  } else if (in.buttons & 8) {
    if (g_SceneManager.bRankingOn && CountRankGenres(PLAYMODE_CHALLENGE) >= 2) {
      PlaySe(SE_TOGGLE);
      NextRankGenre(PLAYMODE_CHALLENGE, 1);
      Render();
    }
  }
  Draw();
}

void cSceneChallenge::Confirm() {
  // The position is stored only after a successful start; cancelling to the title keeps the one
  // stored before.
  if (count <= 0 || !StartChallenge(cursor)) return;
  s_rememberedCursor = cursor;
  s_rememberedTop = top;
  LeaveTo(SCENE_STAGE);
}

void InstallChallengeScene() {
  SetSceneFactory(SCENE_CHALLENGE, [](int) -> cScene* { return new cSceneChallenge(); });
}

}  // namespace k4
