/*
 * Runs the walk on the world map, from the hero's steps to the question that opens a stage. Walk
 * changes the position in g_gameRecord, then FollowHero redraws the map surface if the view moved
 * and RefreshSpot looks up the point under the hero. That cached spot feeds the title, the best
 * score and the entering rules, so it has to be refreshed after each move. OpenEnter loads the
 * stage before asking, and StartStage relies on that load when it fills the record. Begin settles
 * the hero's position before it sets the view, the spot and the auto-save.
 */
#include "modes/world_map.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "modes/menu_cursor.h"
#include "modes/ranking.h"
#include "stage/clear.h"
#include "stage/stage_load.h"

namespace k4 {

namespace {

constexpr int kWorldBack = 54;   // the map's background picture
constexpr int kChips = 52;       // cell pictures, 5 per row
constexpr int kPoints = 53;      // stage-point pictures: column 0 not cleared, 32 cleared
constexpr int kSystemPic = 49;
constexpr int kEnterY = 260;
constexpr int kCentreX = 304;

DDSURFACEDATA& Numbered(int i) { return g_aSurface[static_cast<size_t>(i)]; }
void PlaySe(int n) { PostMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(n)); }

const std::string& Text(int i) {
  static const std::string kEmpty;
  return g_systemSettings.vTexts.vText.InRange(i) ? g_systemSettings.Text(i) : kEmpty;
}

// The width is measured with the same font that draws, so cx is the true middle of the text.
void DrawCentred(DDSURFACEDATA* dst, int cx, int y, const std::string& text) {
  Font& f = MediumFont();
  int w = 0, h = 0;
  f.Measure(text.c_str(), &w, &h);
  f.Draw(dst, cx - w / 2, y, text.c_str());
}

bool StoryRankingOn() { return g_SceneManager.bRankingOn != 0; }

// The enter question: a window around its two lines (centred on x 304) with
// room for the cursor on the left.
int EnterDialogWidth() {
  int longest = 0;
  for (int t : {STXT_ENTER_YES, STXT_ENTER_NO}) {
    int w = 0, h = 0;
    MediumFont().Measure(Text(t).c_str(), &w, &h);
    longest = std::max(longest, w);
  }
  // With a longest line of 64 the window is 112 wide and starts at 248. The cursor fills 256 to
  // 271 and the line starts at 272, so the two just touch.
  return longest + 48;
}
// Derived from the window's width, so the cursor stays 8 pixels inside its left edge when the
// texts change.
int EnterCursorX() { return kCentreX - EnterDialogWidth() / 2 + 8; }

}  // namespace

cSceneWorldMap::cSceneWorldMap() : cMenuScene(SCENE_WORLDMAP, 15) {
  // The index is the state number; the order must match the scene's state values.
  m_aState = {[this] { FadeIn(); }, [this] { Walk(); }, [this] { Enter(); }, [this] { Leave(); }};
}

cSceneWorldMap::~cSceneWorldMap() { DDReleaseSurface(&mapSurface); }

void cSceneWorldMap::Begin() {
  cGameRecord& g = g_gameRecord;
  RequestMenuMusic(1);
  // The name goes into the surface table before the group is loaded, as the load takes its files
  // from there. An empty name keeps the table's entry.
  if (!g_worldMap.szBackgroundFile.empty()) {
    char* name = g_aSurfaceDesc[kWorldBack].szFileName;
    std::strncpy(name, g_worldMap.szBackgroundFile.c_str(), sizeof g_aSurfaceDesc[kWorldBack].szFileName - 1);
  }
  if (!DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::WorldMap))) {
    PostMessage(WM_CLOSE);
    return;
  }
  g_MenuCursor.Reset();
  // Done on each entry, so the total follows a new result from the stage just played and a map
  // that has changed.
  RefreshBestTotal(g, g_worldMap);
  g.nMapFacing = 0;
  // A stage left by choice before it was cleared: back on the cell the hero came
  // from, before the auto-save below, so that the save never holds him on a
  // stage he would be thrown into again.
  StepBackFromStage(g_worldMap, g);
  // The view is the map cell at the screen's top left. The hero keeps a fixed place on screen, so
  // the view goes negative near the left and upper edges.
  viewX = g.nMapX - MAP_HERO_SCREEN_X;
  viewY = g.nMapY - MAP_HERO_SCREEN_Y;
  // Forced, because the spot may be the same as before while its score has changed.
  RefreshSpot(true);
  std::string why;
  // A failed save is only reported; the map goes on.
  if (!AutoSaveAfterStage(g_SceneManager.nPrevScene, &why)) ErrorBoxF(SJ("セーブに失敗しました！\n%s"), why.c_str());
  if (!mapBuilt) {
    if (!DDCreateSurface(&mapSurface, 640, 480, 0, 1, DTMEMORYTYPE_VIDEO_RT)) {
      PostMessage(WM_CLOSE);
      return;
    }
    mapBuilt = true;
  }
  RenderMap();
}

void cSceneWorldMap::RefreshSpot(bool force) {
  const cGameRecord& g = g_gameRecord;
  const cMapSpot now = SpotAt(g_worldMap, g, g.nMapX, g.nMapY);
  // Walk calls this every frame, so the path and score lookups are skipped while the spot stays
  // the same.
  if (!force && now == spot) return;
  spot = now;
  bestScore = 0;
  if (const cPointVariant* v = SpotVariant(g_worldMap, spot)) {
    cGameRecord cut;
    // The scratch record gives the path in the form SetStagePath writes, which is what BestScoreOf
    // compares.
    SetStagePath(cut, v->szStageFile);
    bestScore = BestScoreOf(g, cut.szStagePath);
    if (StoryRankingOn() && v->nKind == 0) EnsureRankingLoaded(0, cut.szStagePath);
  }
}

void cSceneWorldMap::FollowHero() {
  const cGameRecord& g = g_gameRecord;
  const int vx = g.nMapX - MAP_HERO_SCREEN_X, vy = g.nMapY - MAP_HERO_SCREEN_Y;
  // Redrawing the whole surface is needed only when the view has moved; turning on the spot
  // changes just the hero's picture.
  if (vx == viewX && vy == viewY) return;
  viewX = vx;
  viewY = vy;
  RenderMap();
}

void cSceneWorldMap::RenderMap() {
  if (!mapBuilt) return;
  const cWorldMap& map = g_worldMap;
  const cGameRecord& g = g_gameRecord;
  DDSURFACEDATA* s = &mapSurface;
  DDClear(s, static_cast<uint32_t>(map.nFillColor));
  if (map.bBackground) {
    DDSURFACEDATA& bg = Numbered(kWorldBack);
    // The part of the picture under the view, clipped on both sides.
    int sx = viewX * 32, sy = viewY * 32, dx = 0, dy = 0;
    // With viewX = -3, sx is -96: the picture starts at dx = 96 and at most 544 pixels are copied
    // from its left edge.
    if (sx < 0) dx = -sx, sx = 0;
    if (sy < 0) dy = -sy, sy = 0;
    const int w = std::min(640 - dx, bg.nWidth - sx), h = std::min(480 - dy, bg.nHeight - sy);
    if (w > 0 && h > 0) DDBltFast(s, dx, dy, w, h, &bg, sx, sy, 0);
  }
  for (int cy = 0; cy < 15; ++cy) {
    for (int cx = 0; cx < 20; ++cx) {
      const int x = viewX + cx, y = viewY + cy;
      // Cells beyond the map's edge keep the fill colour or the background.
      if (!map.InMap(x, y)) continue;
      const int kind = map.CellKindAt(x, y);
      if (!map.vCellKinds.InRange(kind)) continue;
      // A negative picture number is drawn as picture 0. Picture 7 lies at column 2, row 1, so it
      // is taken from (64, 32).
      const int p = std::max(map.vCellKinds.raw()[static_cast<size_t>(kind)].nPicture, 0);
      DDBltFast(s, cx * 32, cy * 32, 32, 32, &Numbered(kChips), p % 5 * 32, p / 5 * 32, 1);
    }
  }
  // Drawn after the cells so that points lie on top of them; a point with no visible variant is
  // not shown.
  for (const cMapPoint& pt : map.vPoints.raw()) {
    const int cx = pt.nX - viewX, cy = pt.nY - viewY;
    if (cx < 0 || cy < 0 || cx >= 20 || cy >= 15) continue;
    const int vi = VisibleVariantIndex(pt, g);
    if (vi < 0) continue;
    const cPointVariant& v = pt.vVariants.raw()[static_cast<size_t>(vi)];
    DDBltFast(s, cx * 32, cy * 32, 32, 32, &Numbered(kPoints), StageCleared(v, g) ? 32 : 0, v.nPicture * 32, 1);
  }
  // Cleared only once everything is redrawn, so that Draw does not render again next frame.
  s->bLost = 0;
}

void cSceneWorldMap::Draw() {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back) return;
  const cGameRecord& g = g_gameRecord;
  const cSystemSettings& ss = g_systemSettings;
  if (mapSurface.bLost) RenderMap();
  if (mapBuilt) DDBltFast(back, 0, 0, 640, 480, &mapSurface, 0, 0, 0);
  // Frames 1-80 of the walking cycle; the second picture in frames 41-80.
  frame = frame % 80 + 1;
  const int f = g.nMapFacing;
  // Each facing has two pictures side by side: 0 at (0, 64), 1 at (64, 64), 2 at (64, 96) and 3 at
  // (0, 96). The second one is 32 pixels further right.
  const int sx = (f == 0 || f == 3 ? 0 : 64) + (frame > 40 ? 32 : 0);
  const int sy = (f == 0 || f == 1) ? 64 : 96;
  DDBltFast(back, MAP_HERO_SCREEN_X * 32, MAP_HERO_SCREEN_Y * 32, 32, 32, &Numbered(kSystemPic), sx, sy, 1);
  if (ss.bMapShowLives) {
    const bool infinite = g.nLives == LIVES_INFINITE;
    const std::string text = infinite ? SJ("∞") : StrPrintf("%d", g.nLives);
    // The infinity sign takes two bytes in Shift-JIS but one place on screen, so its size cannot
    // be used.
    const int digits = infinite ? 1 : static_cast<int>(text.size());
    // The window grows to the left and its right edge stays at 621: for two digits x is 573 and
    // the width 48.
    const int x = 605 - 16 * digits;
    DrawWindowFrame(back, x, 17, (digits + 1) * 16, 20, 1, 240);
    DDBltFast(back, x, 19, 16, 16, &Numbered(kSystemPic), 0, 48, 1);
    MediumFont().Draw(back, x + 16, 19, text.c_str());
  }
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  if (v && v->nKind == 0) {
    if (StoryRankingOn() && g.bRankingVisible) DrawRanking(back, 367, 64, g.nRankGenre, -1);
    cGameRecord cut;
    SetStagePath(cut, v->szStageFile);
    bool hasBest = false;
    // The results are searched because a best score of 0 can mean either no result or a result of
    // 0.
    for (const cStoryResult& r : g.vStoryResults.raw()) hasBest = hasBest || r.szStagePath == cut.szStagePath;
    const bool showBest = hasBest && ss.bMapShowBestScore;
    // The title moves up by 20 when a score line follows, so that line takes the place the title
    // has alone.
    const int y = showBest ? 184 : 204;
    DrawCentred(back, kCentreX, y, v->szTitle);
    if (showBest) DrawCentred(back, kCentreX, y + 20, StrPrintf("%s%d", Text(STXT_SCORE).c_str(), bestScore));
  }
  if (nState == STATE_ENTER) {
    const int w = EnterDialogWidth();
    DrawWindowFrame(back, kCentreX - w / 2, kEnterY - 4, w, 40, 1, 240);
    DrawCentred(back, kCentreX, kEnterY, Text(STXT_ENTER_YES));
    DrawCentred(back, kCentreX, kEnterY + 16, Text(STXT_ENTER_NO));
    const cCursorLevel& c = g_MenuCursor.Top();
    DDBltFast(back, c.x, c.y, 16, 16, &Numbered(kSystemPic), 64, 0, 1);
  }
}

void cSceneWorldMap::FadeIn() {
  cMenuScene::FadeIn();
  // Goes on only in the frame where the fade has ended and walking begins.
  if (nState != STATE_WALK) return;
  const cGameRecord& g = g_gameRecord;
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  // A hero who already stands on a stage that opens at once enters it without the question. Coming
  // back from the map menu is left out, or closing the menu would start the stage.
  if (g_SceneManager.nPrevScene != SCENE_WORLDMAP_MENU && v && EntersOnStep(*v, g)) {
    if (LoadSpotStage()) {
      StartStage();
    } else {
      ErrorBoxF(SJ("ステージファイル %s が読み込めません！"), v->szStageFile.c_str());
      PostMessage(WM_CLOSE);
    }
  }
}

bool cSceneWorldMap::LoadSpotStage() {
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  return v && LoadStageForPlay(v->szStageFile, true);
}

void cSceneWorldMap::StartStage() {
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  if (!v) return;
  cGameRecord& g = g_gameRecord;
  // The path comes from the stage just loaded and has to be set here, since SetUpStoryStageEntry
  // leaves it alone.
  SetStagePath(g, ReplayCurrentPath());
  SetUpStoryStageEntry(g, *v, spot.point, spot.variant);
  LeaveTo(SCENE_STAGE);
}

void cSceneWorldMap::Walk() {
  cGameRecord& g = g_gameRecord;
  cInputState& in = Player1Input();
  const int oldX = g.nMapX, oldY = g.nMapY;
  if (WalkStep(g_worldMap, g, in.dirFlags)) FollowHero();
  RefreshSpot(false);
  // Compares positions rather than trusting WalkStep, which also returns true for a blocked step.
  // Otherwise pushing against a wall would count as stepping on the stage.
  const bool moved = g.nMapX != oldX || g.nMapY != oldY;
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  // Tested before the buttons, so a step onto such a stage ignores whatever else is pressed in
  // this frame.
  if (moved && v && EntersOnStep(*v, g)) {
    OpenEnter();
    return;
  }
  if ((in.buttons & 1) && v && EntersOnConfirm(*v, g)) {
    OpenEnter();
    return;
  }
  if (in.buttons & 4) {
    if (StoryRankingOn()) {
      PlaySe(6);
      g.bRankingVisible = !g.bRankingVisible;
    } else {
      // With the ranking off the flag is cleared instead of toggled, so the table does not appear
      // by surprise once it is on again.
      g.bRankingVisible = 0;
    }
  }
  // With fewer than two genres there is nothing to switch to, so the button stays silent.
  if ((in.buttons & 8) && StoryRankingOn() && CountRankGenres(0) >= 2) {
    PlaySe(6);
    NextRankGenre(0, 1);
  }
  if (in.buttons & 2) {
    PlaySe(4);
    LeaveTo(SCENE_WORLDMAP_MENU);
  }
  Draw();
}

void cSceneWorldMap::OpenEnter() {
  PlaySe(1);
  // Loading before the question means a broken file is known while the hero can still go back. The
  // question opens even then, but its first row no longer starts the stage.
  enterFailed = !LoadSpotStage();
  if (enterFailed) {
    const cPointVariant* v = SpotVariant(g_worldMap, spot);
    ErrorBoxF(SJ("ステージファイル %s が読み込めません！"), v ? v->szStageFile.c_str() : "");
  }
  g_MenuCursor.Push(0);
  // The cursor starts on row 1, the refusal, so a repeated press of confirm does not enter the
  // stage.
  g_MenuCursor.Top() = cCursorLevel{0, 1, EnterCursorX(), kEnterY + 16};
  nState = STATE_ENTER;
  Draw();
}

void cSceneWorldMap::CloseEnter(bool stepBack) {
  cGameRecord& g = g_gameRecord;
  g_MenuCursor.Pop(0);
  // Walk compares positions from its own start, so this move does not count as a step and cannot
  // open another question.
  if (stepBack && g_worldMap.InMap(g.nPrevMapX, g.nPrevMapY)) {
    g.nMapX = g.nPrevMapX;
    g.nMapY = g.nPrevMapY;
    FollowHero();
    RefreshSpot(false);
  }
  nState = STATE_WALK;
}

void cSceneWorldMap::Enter() {
  cInputState& in = Player1Input();
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  g_MenuCursor.GridMove(in, EnterCursorX(), kEnterY, 0, 16, 1, 2);
  const cPointVariant* v = SpotVariant(g_worldMap, spot);
  // Only a stage that opens by being stepped on sends the hero back. On a confirm-only or cleared
  // one he may stay, since it opens again only on confirm.
  const bool stepBack = v && !v->bConfirmOnly && !StageCleared(*v, g_gameRecord);
  if (in.buttons & 1) {
    if (g_MenuCursor.Top().row == 0 && !enterFailed) {
      // The question's level is removed before leaving, as CloseEnter does on the other way out.
      g_MenuCursor.Pop(0);
      StartStage();
    } else {
      CloseEnter(stepBack);
    }
  } else if (in.buttons & 2) {
    PlaySe(2);
    CloseEnter(stepBack);
  }
  Draw();
}

std::string cSceneWorldMap::LogFields() const {
  const cGameRecord& g = g_gameRecord;
  return StrPrintf("\"state\":%d,\"heroX\":%d,\"heroY\":%d,\"facing\":%d,\"viewX\":%d,\"viewY\":%d,\"point\":%d,"
                   "\"variant\":%d,\"autoSave\":%d,\"saveSlot\":%d",
                   nState, g.nMapX, g.nMapY, g.nMapFacing, viewX, viewY, spot.point, spot.variant, g.bAutoSave,
                   g.nSaveSlot);
}

void InstallWorldMapScene() {
  SetSceneFactory(SCENE_WORLDMAP, [](int) -> cScene* { return new cSceneWorldMap(); });
  // Lets the clear code ask for the after-clear choice through a callback, without depending on
  // the story module.
  g_clearServices.playedVariantAfterClear = [] { return PlayedVariantAfterClear(); };
}

}  // namespace k4
