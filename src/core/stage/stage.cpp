/*
 * Runs the stage scene. Update builds the stage through Setup when the phase is PHASE_NONE, then
 * calls one handler of phaseTable per frame, so control moves on by writing phase. SetStage is the
 * reset shared by first entry, restart and retry. PlayStep is a frame of play and calls RunSubStep
 * up to n times; a clear or the hero's death ends the frame early through RequestClear or
 * KillHero. Charas that go are only marked by RemoveChara and are erased later by SweepRemoved.
 * Other parts attach through g_stageHooks and g_flowBridge.
 */
#include "stage/stage.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread.h"
#include "data/database.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "gfx/gfx_glue.h"
#include "stage/collision.h"
#include "stage/flow_bridge.h"
#include "stage/replay_check.h"
#include "stage/stage_load.h"
#include "stage/stage_options.h"
#include "stage/state_log.h"

namespace k4 {

// Set by the constructor and reset by the destructor only while it still points to that stage. The
// quit and replay hooks at the end accept null here.
cStage* g_pCurStage = nullptr;
cStageHooks g_stageHooks;
bool g_bStageFromCommandLine = false;
cStageOptions g_stageOptions;

namespace {
// Does nothing without a flow bridge. A trigger may remove the chara it is fired for, so the
// sub-step tests removed again after calling this.
void Fire(cChara& c, int kind, cChara* other = nullptr) {
  if (g_flowBridge.fireTrigger) g_flowBridge.fireTrigger(c, kind, other);
}
bool IsReplayPlayback() { return g_SceneManager.nPlayMode == 3; }
constexpr int VK_SPACE = 0x20;
}  // namespace

// Turns a hit level into sub-steps per frame and a speed limit per frame. Level 5 gives n = 5 and
// limit 30, so 6 per sub-step; level 15 gives the same n = 5 but limit 60, so 12 per sub-step.
void HitLevelConstants(int v, int& n, double& limit) {
  if (v >= 11 && v <= 19) {
    n = v - 10;
    limit = 60;
  } else {
    n = v;
    limit = 6.0 * v;
  }
  // Levels of 20 and more run that many sub-steps, as the stage file's own
  // normalisation says; a corrupt level is held to 1 … kMaxSubSteps rather than
  // dividing by zero or running thousands of steps.
  if (n < 1) { n = 1; limit = 6; }
  if (n > kMaxSubSteps) { n = kMaxSubSteps; limit = 6.0 * kMaxSubSteps; }
}

// Spreads m passes evenly over n sub-steps; entry i belongs to sub-step i + 1. With n = 10 and m =
// 4 the step is 2.5 and entries 0, 2, 5 and 7 are marked. An m of 0 or less marks every sub-step,
// and an m above n makes several turns fall on the same entry.
cGuardedVector<int> BuildSubStepSchedule(int n, int m) {
  cGuardedVector<int> v(static_cast<size_t>(std::max(n, 1)), 0);
  if (m <= 0) {
    for (auto& e : v) e = 1;
    return v;
  }
  double step = static_cast<double>(n) / m;
  int marks = 0;
  for (int i = 0; i < m; ++i) {
    int at = static_cast<int>(std::floor(i * step));
    if (at >= n) break;
    v[at] = 1;
    ++marks;
  }
  // marks counts turns of the loop, repeats included, so it falls short of m only when the break
  // ended the loop; the last sub-step then takes the missing mark.
  if (marks < m) v[n - 1] = 1;
  return v;
}

// ---------------------------------------------------------------------------
// Scene

cStage::cStage() {
  // Update uses phase as the index into this table, so the order has to follow the PHASE_ values,
  // and a further handler also needs the bound of 8 there raised.
  phaseTable = {&cStage::PhaseFadeIn, &cStage::PhaseBanner, &cStage::PhasePlay, &cStage::PhasePause,
                &cStage::PhaseClear, &cStage::PhaseRetry, &cStage::PhaseGameOver, &cStage::PhaseLeave};
  g_pCurStage = this;
  if (g_frameHooks.publishStage) g_frameHooks.publishStage(this);
}

cStage::~cStage() {
  // The others are told first, while the members still exist; they are destroyed only after this
  // body has run.
  if (g_flowBridge.stageChanged) g_flowBridge.stageChanged(nullptr);
  if (g_frameHooks.publishStage) g_frameHooks.publishStage(nullptr);
  if (g_pCurStage == this) g_pCurStage = nullptr;
}

void cStage::Update() {
  if (phase == PHASE_NONE) {
    // A text thrown by Setup is logged and the phase still moves to the fade-in, so Setup is not
    // tried again each frame. Exceptions of other types pass through.
    try {
      Setup();
    } catch (const char* text) {
      ReportLog("%s", text);
    } catch (const std::string& text) {
      ReportLog("%s", text.c_str());
    }
    phase = PHASE_FADEIN;
  }
  // A handler that changes phase takes effect at the next Update; one call never runs two
  // handlers.
  int p = phase;
  if (p >= 0 && p < 8) (this->*phaseTable[static_cast<size_t>(p)])();
  StateLogFrame(*this);
}

void cStage::PlaySound(int systemSound) {
  if (g_stageHooks.playSound) g_stageHooks.playSound(*this, systemSound);
  else PostMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(systemSound));
}

void cStage::DrawStage() {
  if (g_stageHooks.drawStage) g_stageHooks.drawStage(*this);
}

void cStage::Setup() {
  cSceneManager& sm = g_SceneManager;
  rankingResult = cGuardedVector<int>(5, 0);
  rankingScores = cGuardedVector<int>(5, 0);
  bStartedFromCommandLine = g_bStageFromCommandLine;
  // PhaseLeave stores SCENE_STAGE as the previous scene, so a stage that follows another one keeps
  // lives, total score and scroll position, while any other origin starts a new run.
  const bool fromStage = sm.nPrevScene == SCENE_STAGE;
  if (!fromStage) {
    // A new run.
    cGameRecord& g = g_gameRecord;
    g.nLives = g.nLivesAtStart;
    g.nStageScore = g.nTotalScore = g.nSumTimeLeft = g.nSumClearTime = g.nSumHp = g.nSumSp = 0;
    g.bEntryOverride = 0;
    scrollX.pos = scrollY.pos = 0;
    phaseStep = bannerCount = bannerCount2 = timeLeft = registered = 0;
    if (!IsReplayPlayback()) {
      ReplayClearStreams(g_replay.current);
      ReplayClearStreams(g_replay.previous);
    }
    if (bStartedFromCommandLine) g.nPartNo = 1;
    // Entering consumes one life.
    if (!bStartedFromCommandLine && g.nLives != LIVES_INFINITE && g.nLives > 0) --g.nLives;
  }
  // A failed load only posts the close message. SetStage still runs, because the frames until the
  // message is handled need a hero.
  if (g_stageHooks.loadSurfaces && !g_stageHooks.loadSurfaces(*this, fromStage)) PostMessage(WM_CLOSE);
  SetStage(fromStage ? 1 : 0, 1);
  menuCursor = 0;
}

// ---------------------------------------------------------------------------
// SetStage

bool cStage::SetStage(int restore, int restartMusic) {
  // Rebuilds everything that belongs to one attempt. Restore matters only in playback, where it
  // loads the replay file again; restartMusic is passed to the music hook. The steps depend on
  // each other: cameras and charas need n and dn2 from step 5, and the charas' screen rectangles
  // need centred cameras. Returns false only when the grid cannot be set up.
  Trace("In SetStage");
  // 1. Lists.
  for (auto& g : groupLists) g.clear();
  // charas owns the objects, while charaOrder, blockCharaList and pCurChara point into it, so they
  // have to be emptied together.
  charas.clear();
  charaOrder.clear();
  sweepPending = 0;
  blockCharaList.clear();
  BlockCharasChanged();
  heroes.clear();
  pCurChara = nullptr;
  shotSet.reset();
  // 2. The working copy from the pristine one.
  if (restore && IsReplayPlayback() && !ReplayCurrentPath().empty()) {
    if (!ReplayLoadForPlayback(ReplayCurrentPath())) PostMessage(WM_CLOSE);
  }
  // The copy has to follow the replay load, since the hook set in InstallStageScene writes a
  // loaded stage into g_stageData. Changes made to data during play are gone after each restart.
  data = g_stageData;
  data.Normalise();
  Trace("A");
  // 3. Random seed.
  if (IsReplayPlayback()) {
    // Playback supplies recorded input only, so the random numbers have to repeat from the
    // recorded seed and the stream has to start from its beginning.
    stageSeed = g_replay.playback.dwSeed;
    ReplayRewind(g_replay.playback);
  } else if (g_systemSettings.bReplayRecording) {
    if (g_stageOptions.bSeedGiven)
      // A run with a fixed seed stays reproducible over restarts: each later
      // attempt takes the next value of the generator's sequence.
      stageSeed = ReplayStartAttempt(g_replay, g_gameRecord,
                                     bSeedSet ? stageSeed * 214013u + 2531011u : g_stageOptions.nSeed);
    else
      stageSeed = ReplayStartAttempt(g_replay, g_gameRecord);
  } else if (!bSeedSet) {
    // Without recording the seed is chosen once per stage object; later restarts seed the
    // generator with the same value and so repeat its sequence.
    stageSeed = g_stageOptions.bSeedGiven ? g_stageOptions.nSeed : timeGetTime();
  }
  bSeedSet = true;
  random.Seed(stageSeed);
  Trace("B");
  // 4. Music.
  if (g_stageHooks.startMusic) g_stageHooks.startMusic(*this, restartMusic);
  // 5. Counters and the per-sub-step constants.
  frameCount = 0;
  placedCharaCount = placedItemCount = 0;
  HitLevelConstants(data.nHitLevel, n, speedLimitFrame);
  dn = n;
  dn2 = dn * dn;
  // Durations are counted in sub-steps so that they last equally long at every level: a tenth of a
  // second is 6 frames at 60 frames a second, and airGrace is 8 frames.
  subStepsPerTenth = 6 * n;
  airGrace = 8 * n;
  speedLimitStep = speedLimitFrame / n;
  // Speeds are per sub-step, so an acceleration is divided by n twice. With n = 5 each sub-step
  // adds a 25th of the gravity, five of them add a fifth per sub-step, and that is the full value
  // per frame.
  gravityStep = data.dGravity / dn2;
  Trace("C");
  // 6. Cameras and the block grid.
  scrollX.Setup(0, data, n);
  scrollY.Setup(1, data, n);
  if (!grid.Setup(data.nWidth, data.nHeight)) {
    ErrorBox(SJ("メモリ不足により、ステージの初期設定に失敗しました！"));
    PostMessage(WM_CLOSE);
    return false;
  }
  grid.PlaceBlocks(data.vBlocks);
  Trace("D");
  // 7. The hero.
  int heroIndex = -1;
  // The first placement with nOperator 0 becomes the hero. Later ones with 0 are created as
  // ordinary charas whose op is 0.
  for (int i = 0; i < data.vCharas.size(); ++i) {
    if (data.vCharas[i].nOperator == 0) {
      heroIndex = i;
      break;
    }
  }
  {
    // A stage without a hero placement still gets a hero, at cell (0, 0). He needs 1 HP, because
    // with 0 the next removal pass would kill him.
    cCharaData placed = heroIndex >= 0 ? data.vCharas[heroIndex] : cCharaData{};
    if (heroIndex < 0) {
      placed.nMaxHP = 1;
      placed.nX = 0;
      placed.nY = 0;
    }
    cGameRecord& g = g_gameRecord;
    // An entry override replaces the placed cell. Only modes 0 and 1 also set the facing; with
    // other modes the placed facing stays.
    if (g.bEntryOverride) {
      placed.nX = static_cast<int16_t>(g.nEntryX);
      placed.nY = static_cast<int16_t>(g.nEntryY);
      if (g.nEntryMode == 0 || g.nEntryMode == 1) placed.nFacing = static_cast<uint8_t>(g.nEntryMode);
    }
    CreateHero(placed);
    // Only carried values above 0 are taken, held to the new hero's maximum: 80 HP carried into a
    // maximum of 50 gives 50, and 0 leaves the hero full.
    if (data.bTakeStatus && g.vCarried.size() > 0) {
      const cCarriedStatus& cs = g.vCarried[0];
      if (cs.nHp > 0) Hero().hp = std::min(cs.nHp, Hero().maxHp);
      if (cs.nSp > 0) Hero().sp = std::min(cs.nSp, Hero().maxSp);
    }
  }
  // 8. Camera on the hero.
  scrollX.Centre(Hero().left, Hero().width);
  scrollY.Centre(Hero().top, Hero().height);
  // Has to come after both cameras are centred, since it subtracts their positions.
  ComputeScreenRect(Hero());
  // 9. Placed charas (the hero's placement is not created again).
  for (int i = 0; i < data.vCharas.size(); ++i) {
    if (i == heroIndex) continue;
    const cCharaData& pc = data.vCharas[i];
    // nS19 counts the copies beyond the first: 0 gives one chara, 3 gives four, and a negative
    // value gives one. Each copy gets its own displacement from its number k.
    int r = pc.nS19;
    int copies = r >= 0 ? r + 1 : 1;
    if (copies > 1000) copies = 1000;  // a count from the file is not trusted beyond reason
    for (int k = 0; k < copies; ++k) CreateChara(pc, i, k);
  }
  PlaceItems(*this);
  Trace("10");
  // 10. Force groups are rebuilt by every collision pass (collision.cpp).
  // 11. Range deletion flags.
  auto rangeOn = [](const cRangeData& r) { return (r.bLeft || r.bRight || r.bTop || r.bBottom) ? 1 : 0; };
  // A range with all four sides off has to skip OutOfRange altogether, because that function also
  // returns true at the edge of the grid, whatever the sides say.
  charaRangeDelete = rangeOn(data.rCharaDelete);
  blockCharaRangeDelete = rangeOn(data.rBlockCharaDelete);
  itemRangeDelete = rangeOn(data.rItemDelete);
  Trace("11");
  // 12. Messages, effects, pictures: owned by the presentation parts.
  if (g_stageHooks.resetDrawing) g_stageHooks.resetDrawing(*this);
  present.Reset();
  showStatus = data.bShowStatus;
  // 13. Shot schedule.
  subStepSchedule = BuildSubStepSchedule(n, data.nShotHitLevel);
  Trace("12");
  // 14. Requests, banners, time.
  endRequest = 0;
  quitRequest = 0;
  bannerCount = bannerCount2 = 0;
  if (data.bTimeLimit) {
    timeLeft = std::clamp(data.nTimeLimit, 0, 999);
    noTimeLimit = 0;
  } else {
    // The value stays at 999, since PlayStep counts down only while noTimeLimit is 0.
    timeLeft = 999;
    noTimeLimit = 1;
  }
  playFrames = playTime = 0;
  wakeGroupFlags = cGuardedVector<uint8_t>(WAKE_GROUPS, 0);
  stageVariables = cGuardedVector<int32_t>(STAGE_VARIABLES, 0);
  subStep = 0;
  subStepTotal = 0;
  removalPending = 0;
  frameEnded = 0;
  // 15. Score, input histories, frame rate.
  g_gameRecord.nStageScore = 0;
  Player1Input().ClearHistories();
  for (auto& in : input) in.ClearHistories();
  timeCounter = 0;
  g_SceneManager.nFrameRate = data.nFrameRate > 0 ? data.nFrameRate : 60;
  if (g_flowBridge.stageChanged) g_flowBridge.stageChanged(this);
  // 16. "ステージ開始前".
  const bool all = g_systemSettings.bPreStartAllCharas != 0;
  // With the setting off only active charas get the trigger, so the appearance conditions have to
  // be evaluated first. With it on, inactive charas get it too.
  if (!all) Activate();
  Fire(Hero(), TRIG_BEFORE_START);
  for (auto& up : charas) {
    cStageChara& c = *up;
    if (c.removed || (!all && !c.active)) continue;
    Fire(c, TRIG_BEFORE_START);
    if (c.vanish) {
      RemoveChara(c);
    } else if (c.hp <= 0) {
      // Reached by a chara placed with no HP or brought to 0 by its trigger. RemoveChara follows
      // because KillChara leaves a chara in place to play its death when bDeathPlays is on.
      KillChara(c);
      RemoveChara(c);
    }
  }
  SweepRemoved();
  // 17. Activation once more.
  Activate();
  Trace("Out SetStage");
  return true;
}

// ---------------------------------------------------------------------------
// Creation

namespace {
// Box and hit rectangles of a chara by its hit-box kind and the stage settings.
void ApplyHitBoxes(const cStageData& d, cChara& c, bool hero) {
  if (c.isBlockChara) {
    // Block charas fill a whole cell, whatever cell sizes the stage sets.
    c.baseWidth = c.baseHeight = 32;
  } else if (hero) {
    c.baseWidth = c.flying ? d.nHeroCellWFly : d.nHeroCellWWalk;
    c.baseHeight = c.flying ? d.nHeroCellHFly : d.nHeroCellHWalk;
  } else {
    c.baseWidth = c.flying ? d.nCharaCellWFly : d.nCharaCellWWalk;
    c.baseHeight = c.flying ? d.nCharaCellHFly : d.nCharaCellHWalk;
  }
  // Holds the box between 1 and 2048 pixels (64 cells), so a zero or negative setting cannot make
  // it empty.
  c.baseWidth = std::clamp(c.baseWidth, 1.0, 32.0 * 64);
  c.baseHeight = std::clamp(c.baseHeight, 1.0, 32.0 * 64);
  int kind = c.def.nHitBoxKind;
  int w = 0, h = 0, align = 0;
  if (hero) {
    if (kind == 0) { w = c.flying ? d.nHeroBoxW0Fly : d.nHeroBoxW0Walk; h = c.flying ? d.nHeroBoxH0Fly : d.nHeroBoxH0Walk; align = c.flying ? d.nHeroAlignFly : d.nHeroAlignWalk; }
    else if (kind == 1) { w = d.nHeroBoxW1; h = d.nHeroBoxH1; }
    else if (kind == 2) { w = d.nHeroBoxW2; h = d.nHeroBoxH2; }
    else { w = h = 32; }
  } else {
    if (kind == 0) { w = c.flying ? d.nCharaBoxW0Fly : d.nCharaBoxW0Walk; h = c.flying ? d.nCharaBoxH0Fly : d.nCharaBoxH0Walk; align = c.flying ? d.nCharaAlignFly : d.nCharaAlignWalk; }
    else if (kind == 1) { w = d.nCharaBoxW1; h = d.nCharaBoxH1; }
    else if (kind == 2) { w = d.nCharaBoxW2; h = d.nCharaBoxH2; }
    else { w = h = 32; }
  }
  const bool boxBottom = hero ? (c.flying ? d.bHeroCellBottomFly : d.bHeroCellBottomWalk)
                              : (c.flying ? d.bCharaCellBottomFly : d.bCharaCellBottomWalk);
  // Where the box starts inside its 32-pixel cell. A width of 24 starts at 4; a height of 28
  // starts at 4 when it stands on the cell's bottom and at 2 when centred.
  const double boxCellX = 16 - c.baseWidth / 2;
  const double boxCellY = boxBottom ? 32 - c.baseHeight : 16 - c.baseHeight / 2;
  // Places a hit rectangle relative to the box. A 16 wide rectangle in a 24 wide box starts at (16
  // - 8) - 4 = 4 pixels from the box's left. A width or height of 0 or less gives the size of the
  // whole box.
  auto setRect = [&](cHitRect& r, int rw, int rh, int bottomAligned) {
    if (rw <= 0 || rh <= 0) {
      r = cHitRect{};
      r.baseW = c.baseWidth;
      r.baseH = c.baseHeight;
    } else {
      r.baseW = rw;
      r.baseH = rh;
      r.baseDx = (16 - rw / 2.0) - boxCellX;
      r.baseDy = (bottomAligned ? 32 - rh : 16 - rh / 2.0) - boxCellY;
    }
  };
  // An align of 0 makes the touch rectangle follow the box's vertical alignment, and another value
  // centres it in the cell. Only hit-box kind 0 sets align, so the other kinds follow the box.
  setRect(c.hitRects[HITRECT_TOUCH], w, h, align == 0 ? boxBottom : 0);
  if (hero) {
    setRect(c.hitRects[HITRECT_SHOT], d.nHeroBoxW1, d.nHeroBoxH1, boxBottom);
    setRect(c.hitRects[HITRECT_ITEM], d.nHeroRect2W, d.nHeroRect2H, boxBottom);
  } else {
    setRect(c.hitRects[HITRECT_SHOT], d.nCharaBoxW1, d.nCharaBoxH1, boxBottom);
  }
  // Takes the box's place in the cell back out, so that the 32 x 32 picture covers the cell
  // itself: a box starting at 4 draws its picture at -4.
  c.graphicOffsetX = -boxCellX;
  c.graphicOffsetY = -boxCellY;
  c.graphicW = c.graphicH = 32;
  // Everything starts unscaled; the creators call SetScale afterwards, once the chara has been
  // placed at its cell.
  c.scale = 1;
  c.width = c.baseWidth;
  c.height = c.baseHeight;
  c.ScaleHitRects(1);
}

void InitFromDefinition(cStage& s, cChara& c, const cCharaData& def, bool hero) {
  c.def = def;
  c.op = hero ? 0 : (def.nOperator ? 1 : 0);
  c.playerNo = def.nPlayer;
  // Keeps the force within 0 to 7; the shot lists are indexed with the same mask.
  c.force = def.nForce & 7;
  c.isBlockChara = hero ? 0 : (def.bBlockChara ? 1 : 0);
  // Serials start at 1 with the hero, who is created first, and rise with each creation. Shots
  // name their owner and the charas they have hit by serial, so a number must not come back while
  // a stage runs.
  c.serial = ++s.placedCharaCount;
  c.flying = def.nFlying != 0;
  // nFlying packs two things: 0 is walking and gives mode 1, while the flying values 1, 2 and 3
  // give modes 0, 1 and 2. Larger values are held to 2.
  c.flyBlockMode = def.nFlying == 0 ? 1 : std::clamp<int>(def.nFlying - 1, 0, 2);
  c.direction = def.nFacing ? 1 : 0;
  c.layer = def.nZ;
  c.item = hero || def.nOperator == 0 ? 0 : def.nCarriedItem;
  c.maxHp = std::max(0, def.nMaxHP);
  c.hp = c.maxHp;
  c.maxSp = std::max(0, def.nMaxSP);
  c.sp = c.maxSp;
  c.contactPower = def.nRamPower;
  c.contactImpact = static_cast<int8_t>(def.nRamImpact);
  c.contactEffect = def.nRamEffect;
  c.defence = def.nDefence;
  c.impactResistance = def.nImpactResist;
  c.scoreValue = def.nScore;
  c.sight = def.nSight;
  c.charaId = def.nCharaID;
  c.markNo = def.nMark;
  c.transparent = def.bTransparent;
  c.fixedDirection = def.bFixedFacing;
  c.invincible = def.nInvincible;
  c.syncAutoScroll = def.bSyncAutoScroll;
  // A percentage, divided by n squared like gravity because it changes a per-sub-step speed: 50
  // with n = 5 gives 0.5 / 25 = 0.02.
  c.inertiaDecay = def.nStopEase * 0.01 / s.dn2;
  c.wakeRange = def.nWakeRange;
  c.wakeGroupOn = def.bWakeGroup;
  c.wakeGroup = def.nWakeGroup;
  c.wakeMode = def.nWakeMode;
  ApplyHitBoxes(s.data, c, hero);
  // Animation: the four basic actions of the chara's animation set.
  if (g_db.vAnimeSets.size() > 0 && def.nAnimeSet > 0) {
    const cAnimeSetData& set = g_db.vAnimeSets[def.nAnimeSet];
    std::vector<cGuardedVector<cTimelineStep>> lines;
    for (int a = 0; a < 4 && a < set.vAnimes.size(); ++a) lines.push_back(BuildAnimeTimeline(set.vAnimes[a], false));
    cGuardedVector<const cGuardedVector<cTimelineStep>*> ptrs;
    // Pointers are taken only once lines has its final size, since adding to it could move the
    // timelines already stored.
    for (auto& l : lines) ptrs.push_back(&l);
    c.anime.LoadTimelines(ptrs);
  }
}

// Cell numbers of a placement do not count the margin around the grid, so GRID_MARGIN is added
// before going to pixels. A box 24 wide then starts 16 - 12 + 0.5 = 4.5 pixels into its cell,
// before the displacement.
void PlaceAtCell(cChara& c, int cx, int cy, double dispX, double dispY, bool bottomAligned) {
  double offX = 16 - c.width / 2;
  double offY = bottomAligned ? 32 - c.height : 16 - c.height / 2;
  c.left = (cx + GRID_MARGIN) * 32 + offX + 0.5 + dispX;
  c.top = (cy + GRID_MARGIN) * 32 + offY + dispY;
  c.RefreshAll();
  // A shift by 5 divides by 32, so pixel 70 lies in cell 2. This follows RefreshAll because only
  // left and top are set above, while right and bottom are read here.
  c.edgeL = static_cast<int>(c.left) >> 5;
  c.edgeR = static_cast<int>(c.right) >> 5;
  c.edgeT = static_cast<int>(c.top) >> 5;
  c.edgeB = static_cast<int>(c.bottom) >> 5;
}

// Displacement of copy i of a placement (the hero uses copy 0).
void Displacement(const cCharaData& d, int i, double& dx, double& dy) {
  // Each copy moves on by the same step: with nS07 = 10 and nS09 = 32, copy 2 lies at 74. For
  // facing 1 the switches nS11 and nS12 mirror the whole sum, giving -74.
  dx = d.nS07 + static_cast<double>(i) * d.nS09;
  dy = d.nS08 + static_cast<double>(i) * d.nS10;
  if (d.nFacing == 1 && d.nS11) dx = -dx;
  if (d.nFacing == 1 && d.nS12) dy = -dy;
}
}  // namespace

// Leaves exactly one hero in the list, steered by player 1's input. Clearing the list ends the old
// hero, so no reference to him may be used after this. A placed scale of 0 or 1 leaves the size as
// it is.
void cStage::CreateHero(const cCharaData& placed) {
  heroes.clear();
  heroes.emplace_back();
  cHero& h = heroes[0];
  InitFromDefinition(*this, h, placed, true);
  h.input = &Player1Input();
  h.ResetJumpState();
  double dx, dy;
  Displacement(placed, 0, dx, dy);
  PlaceAtCell(h, placed.nX, placed.nY, dx, dy,
              h.flying ? data.bHeroCellBottomFly : data.bHeroCellBottomWalk);
  h.active = h.awake = h.onScreen = 1;
  h.prevBox = h.Box();
  h.scale = 1;
  int k = std::max<int>(1, placed.nScale);
  if (k > 1) h.SetScale(k, 1);
  if (g_flowBridge.initFlows) g_flowBridge.initFlows(h);
  h.StartBaseAnime(1);
}

// Creates copy number copy of a placement. charas owns it through a unique_ptr, so its address
// stays the same while the lists grow and the raw pointers in the other lists hold. The returned
// pointer is good until a sweep erases the chara or SetStage clears the lists.
cStageChara* cStage::CreateChara(const cCharaData& placed, int placementIndex, int copy) {
  auto up = std::make_unique<cStageChara>();
  cStageChara& c = *up;
  InitFromDefinition(*this, c, placed, false);
  c.placementIndex = placementIndex;
  double dx, dy;
  Displacement(placed, copy, dx, dy);
  bool bottom = c.isBlockChara ? true : (c.flying ? data.bCharaCellBottomFly : data.bCharaCellBottomWalk);
  PlaceAtCell(c, placed.nX, placed.nY, dx, dy, bottom);
  c.prevBox = c.Box();
  int k = std::max<int>(1, placed.nScale);
  // A scale above 64 is ignored, not reduced to 64.
  if (k > 1 && k <= 64) c.SetScale(k, 1);
  if (g_flowBridge.initFlows) g_flowBridge.initFlows(c);
  c.StartBaseAnime(1);
  charas.push_back(std::move(up));
  charaOrder.push_back(&c);
  if (c.isBlockChara) blockCharaList.push_back(&c);
  BlockCharasChanged();
  return &c;
}

// ---------------------------------------------------------------------------
// Activation, screen tests

void cStage::ComputeScreenRect(cChara& c) {
  double x = c.left, px = scrollX.pos;
  // While the camera scrolls by itself, both positions lose their fractions before the
  // subtraction, so the distance is whole pixels: 100.7 and 50.2 give 50 instead of 50.5.
  if (scrollX.autoScroll) { x = std::trunc(x); px = std::trunc(px); }
  double y = c.top, py = scrollY.pos;
  if (scrollY.autoScroll) { y = std::trunc(y); py = std::trunc(py); }
  c.screenRect.left = x - px + c.graphicOffsetX;
  // Right and bottom are the last pixels covered, hence the 1 taken off: a picture 32 wide from 10
  // ends at 41.
  c.screenRect.right = c.screenRect.left + c.graphicW - 1;
  c.screenRect.top = y - py + c.graphicOffsetY;
  c.screenRect.bottom = c.screenRect.top + c.graphicH - 1;
}

// An object on the screen is never out of range. Each enabled side lies its number of cells beyond
// the 640 x 480 view: with the camera at 500 and nLeft = 2, an object goes once its right edge is
// at 436 or less.
bool cStage::OutOfRange(const cObject& o, const cRangeData& r) const {
  if (OnScreen(o)) return false;
  const double cx = scrollX.pos, cy = scrollY.pos;
  if (r.bLeft && cx - 32.0 * r.nLeft >= o.right) return true;
  if (r.bRight && cx + 32.0 * r.nRight + 640 <= o.left) return true;
  if (r.bBottom && cy + 32.0 * r.nBottom + 480 <= o.top) return true;
  if (r.bTop && cy - 32.0 * r.nTop >= o.bottom) return true;
  if (o.left <= 0 || o.right >= scrollX.gridExtent - 1 || o.top <= 0 || o.bottom >= scrollY.gridExtent - 1) return true;
  return false;
}

// Works out active, onScreen, inRange and awake for all charas. It runs at the start of each
// sub-step, before anything moves. The group flags start from 0 each time, so a group is awake
// only while an active member of it is in range.
void cStage::Activate() {
  cHero& h = Hero();
  h.active = h.awake = h.onScreen = 1;
  for (auto& f : wakeGroupFlags) f = 0;
  // Awake of a chara reads its own fields and, with a wake group, the group
  // flags of all; nothing else of this pass reads it (appearance conditions
  // read statuses, facing, flight, footing, the on-screen flag and positions).
  // So it is settled at once for the charas without a group and after the
  // pass for the others, as two passes would settle it.
  auto settle = [this](cStageChara& c) {
    // The last condition lets a walking chara that leaves the range in mid-air finish its jump or
    // fall instead of hanging there. Flying charas have no such grace.
    bool awake = c.inRange || (c.wakeGroupOn && wakeGroupFlags[c.wakeGroup]) ||
                 (!c.flying && (c.jumping || (c.wasAwake && c.airborne)));
    c.awake = awake ? 1 : 0;
    if (awake) {
      c.wasAwake = 1;
      // Takes effect from the next pass, where alwaysInRange replaces the range test.
      if (c.wakeMode == 1) c.alwaysInRange = 1;
    }
  };
  wakeGrouped.clear();
  // Appearance conditions, on-screen flag, range test and group flags.
  for (size_t ci = 0; ci < charaOrder.size(); ++ci) {
    cStageChara& c = *charaOrder[ci];
    if (c.removed) {
      c.awake = 0;
      continue;
    }
    bool holds = true;
    if (!c.def.vConds.empty()) {
      // With nS04 on, conditions that held once count as held from then on and are not evaluated
      // again. Otherwise each pass decides anew, and an active chara can become inactive.
      if (c.def.nS04 && c.condLatched) {
        holds = true;
      } else if (g_flowBridge.evalConditions) {
        int8_t latch = static_cast<int8_t>(c.condLatched);
        holds = g_flowBridge.evalConditions(c.def.vConds, c.def.nS03, c.def.nS04, latch, &c);
      } else {
        holds = c.def.nS03 <= 1;
      }
      if (holds) c.condLatched = 1;
    }
    c.active = holds ? 1 : 0;
    c.onScreen = OnScreen(c) ? 1 : 0;
    c.inRange = 0;
    // An inactive chara leaves before the group code, so it can neither wake its group nor be
    // woken by it.
    if (!c.active) {
      c.awake = 0;
      continue;
    }
    bool xIn = c.right >= scrollX.pos && scrollX.pos + 640 > c.left;
    bool yIn = c.bottom >= scrollY.pos && scrollY.pos + 480 > c.top;
    // Kind 0 asks for overlap with the view on both axes, 1 only horizontally, 2 only vertically;
    // other kinds are always in range.
    switch (c.alwaysInRange ? 3 : c.wakeRange) {
      case 0: c.inRange = xIn && yIn; break;
      case 1: c.inRange = xIn; break;
      case 2: c.inRange = yIn; break;
      default: c.inRange = 1; break;
    }
    if (c.wakeGroupOn) {
      if (c.inRange) wakeGroupFlags[c.wakeGroup] = 1;
      wakeGrouped.push_back(&c);
    } else {
      settle(c);
    }
  }
  for (cStageChara* c : wakeGrouped) settle(*c);
  ActivateItems(*this);
}

// ---------------------------------------------------------------------------
// Deaths and removal

void cStage::RemoveChara(cChara& c) {
  // The hero is never removed, he only dies. For the others this cuts the links from carrier,
  // riders and targets and sets the flag; the object lives on until SweepRemoved, so loops and
  // pointers in use stay good.
  if (c.IsHero()) return;
  if (c.carrier) {
    auto& r = c.carrier->riders;
    r.erase(std::remove(r.begin(), r.end(), &c), r.end());
    c.carrier = nullptr;
  }
  for (cChara* r : c.riders)
    if (r->carrier == &c) r->carrier = nullptr;
  c.riders.clear();
  for (cStageChara* other : charaOrder)
    if (other->target == &c) other->target = nullptr;
  for (auto& h : heroes)
    if (h.target == &c) h.target = nullptr;
  if (pCurChara == &c) pCurChara = nullptr;
  c.removed = 1;
  c.active = c.awake = 0;
  sweepPending = 1;
}

// Writes to out the indices into blockCharaList whose boxes overlap r, and returns how many. There
// is no bound check, so out needs room for the whole list. The boxes are copied again only when
// the epoch, the sub-step or the count has changed; code that moves a block chara after a query in
// the same sub-step has to change the epoch.
int cStage::BlockCharasOverlapping(const cRect& r, int* out) {
  const size_t count = blockCharaList.size();
  if (blockBoxesEpoch != blockCharaEpoch || blockBoxesSubStep != subStepTotal || blockBoxes.size() != count) {
    blockBoxes.resize(count);
    for (size_t i = 0; i < count; ++i) blockBoxes[i] = blockCharaList[i]->Box();
    blockBoxBands.Build(blockBoxes.data(), count, grid.width + 2 * GRID_MARGIN, grid.height + 2 * GRID_MARGIN);
    blockBoxesEpoch = blockCharaEpoch;
    blockBoxesSubStep = subStepTotal;
  }
  int found = 0;
  blockBoxBands.Overlapping(blockBoxes.data(), r, [&](int i) { out[found++] = i; });
  return found;
}

// Erasing would upset any loop over the charas and leave dead pointers in charaOrder, so this is
// called between the loops: after the start triggers, after the sub-steps and after the drawn
// deaths.
void cStage::SweepRemoved() {
  if (!sweepPending) return;  // nothing removed since the last sweep
  sweepPending = 0;
  for (auto it = charas.begin(); it != charas.end();) {
    if ((*it)->removed && pCurChara != it->get()) {
      it = charas.erase(it);
    } else {
      if ((*it)->removed) sweepPending = 1;  // the current chara goes at a later sweep
      ++it;
    }
  }
  // Both lists are built anew from charas, which leaves out the erased pointers and gives them the
  // order of charas.
  charaOrder.clear();
  blockCharaList.clear();
  for (auto& up : charas) {
    charaOrder.push_back(up.get());
    if (up->isBlockChara) blockCharaList.push_back(up.get());
  }
  BlockCharasChanged();
}

// The kill of a chara: death trigger, death flows, score, carried item, dying.
static int KillRoutine(cStage& s, cChara& c) {
  // Trigger and death flows run before the score, the carried item and the dying mark, so they
  // still see the chara with its carrier and riders.
  Fire(c, TRIG_DEATH);
  c.Act(1);
  s.BlockCharasChanged();  // the death flows may have moved it
  cGameRecord& g = g_gameRecord;
  // Added in 64 bits and held to 0 to 999999: 999900 plus 500 gives 999999, and a negative score
  // value cannot take the total below 0.
  long long score = static_cast<long long>(g.nStageScore) + c.scoreValue;
  g.nStageScore = static_cast<int32_t>(std::clamp<long long>(score, 0, 999999));
  if (c.CarriedItem() && g_stageHooks.dropCarriedItem) g_stageHooks.dropCarriedItem(s, c);
  // A clear requested by the death flows wins over the death: the chara is not marked as dying,
  // and each caller has to react with RequestClear.
  if (s.endRequest == 1) return RESULT_CLEAR;
  if (c.carrier) {
    auto& r = c.carrier->riders;
    r.erase(std::remove(r.begin(), r.end(), &c), r.end());
    c.carrier = nullptr;
  }
  for (cChara* r : c.riders)
    if (r->carrier == &c) r->carrier = nullptr;
  c.riders.clear();
  // From here PlayStep counts deathFrames once per frame, until deathLength is reached or
  // deathDone is set.
  c.dying = 1;
  c.deathFrames = 0;
  c.deathDone = 0;
  return RESULT_NONE;
}

// RESULT_NONE means that play goes on; the other two results tell the caller to stop. A chara
// counted as a player takes the hero with it. One already dying is left alone, so its score is not
// added twice.
int cStage::KillChara(cChara& c) {
  if (c.IsPlayer()) {
    if (c.IsHero() || !Hero().dying) {
      if (!Hero().dying) KillHero("Dead 6");
      // KillHero returns nothing, so the phase tells whether his death flows turned the death into
      // a clear.
      return phase == PHASE_CLEAR ? RESULT_CLEAR : RESULT_HERO_DIED;
    }
    return RESULT_HERO_DIED;
  }
  if (c.dying) return RESULT_NONE;
  int r = KillRoutine(*this, c);
  if (r == RESULT_CLEAR) {
    RequestClear();
    return RESULT_CLEAR;
  }
  // With bDeathPlays on, the chara stays in the list as dying, and PlayStep removes it later.
  // Callers play the death sound only in that case.
  if (!g_systemSettings.bDeathPlays) RemoveChara(c);
  return RESULT_NONE;
}

// Starts the hero's death, or a clear if his death flows ask for one. A second call while he is
// dying does nothing, so several causes in one frame count once. The cause is only for the logs
// and may be null. AfterHeroDeath follows when the death has been played.
void cStage::KillHero(const char* cause) {
  cHero& h = Hero();
  if (h.dying) return;
  if (cause) Trace("%s", cause);
  StateLogNote(cause ? cause : "");
  PlaySound(SE_HERO_DEATH);
  int r = KillRoutine(*this, h);
  // The kill can come from deep inside a flow; this flag lets RunSubStep end the frame even when
  // no result reaches it.
  frameEnded = 1;
  if (r == RESULT_CLEAR) {
    RequestClear();
    return;
  }
}

// Switches to the clear phase for the next Update and ends the current frame's sub-steps. The
// replay check and the hook run first, while the phase is still the old one.
void cStage::RequestClear() {
  if (IsReplayPlayback()) ReplayCheckAttemptEnded(*this, "clear");
  if (g_stageHooks.requestClear) g_stageHooks.requestClear(*this);
  phase = PHASE_CLEAR;
  phaseStep = 0;
  frameEnded = 1;
}

void cStage::AfterHeroDeath() {
  cGameRecord& g = g_gameRecord;
  if (IsReplayPlayback()) {
    if (ReplayCheckAttemptEnded(*this, "death")) return;
    // Playback shows the same attempt again from its start, and no life is taken for it.
    ReplayRewind(g_replay.playback);
    SetStage(1, 1);
    phase = PHASE_BANNER;
    return;
  }
  if (!bStartedFromCommandLine && g.nLives != LIVES_INFINITE) {
    // nLives counts the attempts left besides the current one, since Setup has already taken one.
    // Starting with 3, entry leaves 2, two deaths bring it to 0, and the third death is the game
    // over.
    if (g.nLives <= 0) {
      phase = PHASE_GAMEOVER;
      phaseStep = 0;
      return;
    }
    --g.nLives;
  }
  if (data.bTakeStatus) {
    // Carried values whose reset switch is on are cleared (the list belongs to the System settings).
    if (g_stageHooks.resetCarried) g_stageHooks.resetCarried(*this);
  }
  if (g_stageHooks.commitVariables) g_stageHooks.commitVariables(*this);
  if (g_SceneManager.nPlayMode == 0 && g_systemSettings.bStoryFailureMenu) {
    // The stage is not reset yet; PhaseRetry calls SetStage only if the player chooses to go on.
    phase = PHASE_RETRY;
    phaseStep = 0;
    return;
  }
  SetStage(1, 0);
  phase = PHASE_BANNER;
}

// Carries out the deaths and disappearances that flows have asked for, the hero first. Returns
// false when the sub-step must end: the hero died, the stage was cleared or the phase changed.
bool cStage::RemovalPass() {
  removalPending = 0;
  cHero& h = Hero();
  if (h.hp <= 0 && !h.dying) {
    KillHero("Dead HP");
    return false;
  }
  for (auto& up : charas) {
    cStageChara& c = *up;
    if (c.removed) continue;
    // Vanishing skips KillRoutine, so there is no death trigger, no score and no dropped item.
    if (c.vanish) {
      RemoveChara(c);
      continue;
    }
    if (c.hp <= 0 && !c.dying) {
      if (c.IsPlayer()) {
        KillChara(c);
        return false;
      }
      int r = KillRoutine(*this, c);
      if (r == RESULT_CLEAR) {
        RequestClear();
        return false;
      }
      if (g_systemSettings.bDeathPlays) PlaySound(SE_DEATH);
      else RemoveChara(c);
      // Death flows can kill the hero or change the phase, and then the remaining charas must not
      // be handled any more.
      if (h.dying || phase != PHASE_PLAY) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Block effects under the hero

namespace {
// Returns false when a clear or a death they caused ended the sub-step.
bool BlockEffects(cStage& s, cHero& h) {
  int cellIndex = h.landedBlock;
  bool onBlock = !h.airborne && h.standBlock >= 0;
  cBlockCell* cell = nullptr;
  if (onBlock && h.standBlock >= 0) cell = &s.grid.At(h.standBlock);
  // Block items.
  h.itemGivenThisSubStep = 0;
  if (h.airborne || !onBlock) {
    h.itemCooldown = 0;
  } else {
    // Stepping over to another block while the cooldown still runs ends it, so the new block can
    // give its item at once. prevLandedBlock is the block noted at the start of this sub-step.
    if (h.standBlock != h.prevLandedBlock && h.prevLandedBlock >= 0 && h.itemCooldown > 0) {
      h.itemCooldown = 0;
      if (h.vy >= 0) h.vy += 1;
    }
    if (h.itemCooldown > 0) --h.itemCooldown;
    // An item is given only when the cooldown is over and the block has a property for the hero's
    // force. The wait is then 60 frames, counted in sub-steps; leaving the ground also ends it.
    if (cell && cell->itemTable && h.itemCooldown == 0 && BlockPropertyFor(*cell, h.force) != 0) {
      h.itemCooldown = 60 * s.n;
      h.itemGivenThisSubStep = 1;
      if (g_stageHooks.giveBlockItem) {
        int r = g_stageHooks.giveBlockItem(s, h, *cell);
        if (r == RESULT_CLEAR) { s.RequestClear(); return false; }
        if (r == RESULT_HERO_DIED) { s.KillHero("Dead item"); return false; }
      }
    }
  }
  (void)cellIndex;
  // Effects.
  if (h.effectCountdown > 0) {
    // A running effect goes on without looking at the block below, so it lasts its full frame even
    // if the hero has left the block.
    if (h.effectKind == BLOCK_EFFECT_SPEED) {
      h.vx *= h.effectValue;
    } else if (h.effectKind == BLOCK_EFFECT_CONVEY_LEFT) {
      h.vx -= h.effectValue;
    } else if (h.effectKind == BLOCK_EFFECT_CONVEY_RIGHT) {
      h.vx += h.effectValue;
    }
    if (--h.effectCountdown == 0 && h.vy >= 0) h.vy += 1;
    return true;
  }
  if (h.flying || !cell || BlockPropertyFor(*cell, h.force) == 0) return true;
  switch (cell->effect) {
    case BLOCK_EFFECT_JUMP:
      s.PlaySound(SE_JUMP_BLOCK);
      // The effect value counts units of 16 pixels, so 4 asks for a jump of 64 pixels, which is
      // two cells.
      h.vy = JumpSpeed(s.gravityStep, cell->effectValue * 16.0) * HeroJumpFactor(s.data.dGravity);
      h.jumping = 1;
      h.jumpStarted = 1;
      h.jumpStartSubStep = s.subStepTotal;
      // Gravity adds gravityStep to vy each sub-step, so this many steps bring it to 0: -6 with a
      // step of 0.25 takes 24. Zero gravity gives 0 rather than a division by zero.
      h.apexSteps = s.gravityStep > 0 ? static_cast<int>(-h.vy / s.gravityStep) : 0;
      h.noJump = 0;
      break;
    case BLOCK_EFFECT_NOJUMP:
      h.noJump = 1;
      break;
    case BLOCK_EFFECT_SPEED:
      h.noJump = 0;
      h.effectKind = BLOCK_EFFECT_SPEED;
      h.effectValue = cell->effectValue * 0.01;
      // The effect acts n times in all, one frame's worth. The first time is right here, which is
      // why the countdown drops by one at once: with n = 5, four more follow.
      h.effectCountdown = s.n;
      h.vx *= h.effectValue;
      --h.effectCountdown;
      break;
    case BLOCK_EFFECT_CONVEY_LEFT:
    case BLOCK_EFFECT_CONVEY_RIGHT: {
      h.noJump = 0;
      h.effectKind = cell->effect;
      // The value is in tenths of a pixel per frame: 20 is 2 pixels per frame, or 0.4 in each of 5
      // sub-steps.
      h.effectValue = cell->effectValue * 0.1 / s.dn;
      h.effectCountdown = s.n;
      if (cell->effect == BLOCK_EFFECT_CONVEY_LEFT) {
        // Inertia against the belt is dropped, so it does not work against the push.
        if (h.inertiaX > 0) h.inertiaX = 0;
        h.vx -= h.effectValue;
      } else {
        if (h.inertiaX < 0) h.inertiaX = 0;
        h.vx += h.effectValue;
      }
      --h.effectCountdown;
      break;
    }
    default:
      h.noJump = 0;
      break;
  }
  return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// The play step (phase 2)

void cStage::PhasePlay() { PlayStep(); }

// One frame of play: requests and keys, input, clocks, sub-steps, drawing, and the end of deaths.
// Pausing and saving a replay return before the input is read, so such frames are neither counted
// nor recorded.
void cStage::PlayStep() {
  cSceneManager& sm = g_SceneManager;
  (void)sm;
  // 1. Close request.
  if (quitRequest) {
    PostMessage(WM_CLOSE);
    return;
  }
  // 2. Pause.
  if (GetAsyncKeyState(VK_SPACE) & 0x8000) {
    PlaySound(SE_PAUSE);
    // PhaseGameOver opens the pause menu as well, so the menu has to know which phase to go back
    // to.
    savedPhase = phase;
    savedPhaseStep = phaseStep;
    phase = PHASE_PAUSE;
    phaseStep = 0;
    return;
  }
  // 3. Replay-save keys.
  if (!IsReplayPlayback() && g_systemSettings.bReplayRecording && ReplaySaveCheckKeys(g_replay) == REPLAY_SAVE_HANDLED)
    return;
  // 4.
  ++frameCount;
  // 5. Input of player 1.
  cInputState& in = Player1Input();
  cHero& hero = Hero();
  if (IsReplayPlayback()) {
    // False means that the recording has ended. Unless the replay check takes over, the attempt
    // starts again from its first frame.
    if (!ReplayPlayFrame(g_replay.playback, in)) {
      if (g_stageHooks.commitVariables) g_stageHooks.commitVariables(*this);
      if (ReplayCheckAttemptEnded(*this, "end")) return;
      ReplayRewind(g_replay.playback);
      SetStage(1, 1);
      phase = PHASE_BANNER;
      return;
    }
  } else {
    // Blocked keys are cleared before the histories and the recording, so a replay holds what the
    // hero really received.
    if (hero.dirKeysOff) in.ClearDirection();
    if (hero.buttonsOff) in.ClearButtons();
    // After a menu or a message is closed with a button, all buttons are held back until they have
    // been released, so that press does not also act in the stage.
    if (!in.buttons) buttonLatch = 0;
    else if (buttonLatch) in.ClearButtons();
    in.UpdateHistories();
    if (g_systemSettings.bReplayRecording) ReplayRecordFrame(g_replay.current, in.dirFlags, in.buttons);
  }
  input[0] = in;
  // 6. Play time.
  ++playFrames;
  // Play time in hundredths of a second at 60 frames a second: 90 frames give 150. The cap of
  // 599999 is 99 minutes 59.99 seconds, and the product is taken in 64 bits so that it cannot
  // overflow.
  playTime = static_cast<int>(std::min<long long>(static_cast<long long>(playFrames) * 100 / 60, 599999));
  // 7. Time limit.
  if (!noTimeLimit) {
    // One unit of time is 60 frames, so a limit of 30 lasts 1800 frames.
    if (++timeCounter >= 60) {
      timeCounter = 0;
      timeLeft = std::min(timeLeft - 1, 999);
      if (timeLeft < 0) timeLeft = 0;
      // The hero dies in the frame in which the time reaches 0. That frame is still drawn but runs
      // no sub-steps; the dying test keeps this from happening again while his death plays.
      if (timeLeft == 0 && !hero.dying) {
        KillHero("Dead Time");
        DrawStage();
        return;
      }
    }
  }
  // 8. Per-frame marks.
  if (g_flowBridge.resetFrameMarks) g_flowBridge.resetFrameMarks(hero);
  hero.movedThisFrame = 0;
  for (size_t ci = 0; ci < charaOrder.size(); ++ci) {
    cStageChara* up = charaOrder[ci];
    if (up->removed) continue;
    if (!up->dying && g_flowBridge.resetFrameMarks) g_flowBridge.resetFrameMarks(*up);
    up->movedThisFrame = 0;
  }
  // 9. Sub-steps.
  frameEnded = 0;
  for (int k = 1; k <= n; ++k) {
    if (!RunSubStep(k)) break;
  }
  subStep = 0;
  SweepRemoved();
  SweepItems(*this);
  // 10. Drawing (it plays the deaths out).
  DrawStage();
  // Counted after the drawing, so each frame of a death is shown before the chara goes.
  // RemoveChara only marks it, so the loop can go on.
  for (auto& up : charas) {
    cStageChara& c = *up;
    if (c.dying && !c.removed && (++c.deathFrames >= c.deathLength || c.deathDone)) RemoveChara(c);
  }
  SweepRemoved();
  // A death that turned into a clear has changed the phase and must not cost a life. This stays
  // the last step, because AfterHeroDeath may rebuild the stage and end the hero that the
  // reference names.
  if (hero.dying && phase == PHASE_PLAY) {
    if (++hero.deathFrames >= hero.deathLength || hero.deathDone) AfterHeroDeath();
  }
}

// One sub-step k, in this order. False when the frame ends early.
bool cStage::RunSubStep(int k) {
  cHero& hero = Hero();
  // 4.1
  subStep = k;
  ++subStepTotal;
  // 4.2 Activation and waking.
  Activate();
  // 4.3 Lifetimes.
  if (!hero.dying) {
    for (size_t ci = 0; ci < charaOrder.size(); ++ci) {
      cStageChara& c = *charaOrder[ci];
      if (c.removed || c.dying || c.lifetime == LIFETIME_INFINITE) continue;
      // A lifetime of 2 lasts two sub-steps and ends in the third. The chara goes without a death,
      // so there is no trigger and no score.
      if (--c.lifetime < 0) RemoveChara(c);
    }
    CountDownItems(*this);
  }
  // 4.4 Bookkeeping.
  auto book = [](cChara& c) {
    ImmunityStep(c);
    // Contacts describe the current sub-step only; left over from the last one they would count as
    // being squeezed. The carrier's place is noted before block charas move in 4.6, so its
    // movement can be told afterwards.
    c.contactL = c.contactR = c.contactU = c.contactD = 0;
    c.prevBox = c.Box();
    if (c.carrier) {
      c.carrierLastLeft = c.carrier->left;
      c.carrierLastTop = c.carrier->top;
    }
  };
  for (size_t ci = 0; ci < charaOrder.size(); ++ci)
    if (!charaOrder[ci]->removed) book(*charaOrder[ci]);
  book(hero);
  hero.prevDirection = hero.direction;
  // BlockEffects compares this with the block the hero stands on to see that he has changed
  // blocks.
  hero.prevLandedBlock = hero.landedBlock;
  // 4.5 Cameras.
  scrollX.ScrollStep();
  scrollY.ScrollStep();
  // 4.6 Block charas (blockCharaList holds them in list order; one created here is
  // appended to it and stepped like in the list).
  if (!hero.dying) {
    for (size_t bi = 0; bi < blockCharaList.size(); ++bi) {
      cStageChara& c = *blockCharaList[bi];
      if (c.removed || !c.active || !c.awake || c.dying) continue;
      Fire(c, TRIG_ALWAYS);
      if (c.removed) continue;
      if (c.Act(0)) {
        int r = KillChara(c);
        if (r == RESULT_NONE && !c.removed && g_systemSettings.bDeathPlays) PlaySound(SE_DEATH);
        if (r != RESULT_NONE || hero.dying || phase != PHASE_PLAY) return false;
        continue;
      }
      // A flow may have changed HP or asked for a removal, of this chara or another. That is
      // settled before anything moves, and the chara itself may be gone afterwards.
      if (removalPending && !RemovalPass()) return false;
      if (c.removed) continue;
      // Each axis moves and collides by itself, X first, so the vertical test starts from a box
      // already put right against walls.
      int mx = c.MoveX();
      int dx = CollideBlocksX(*this, c);
      // No gravity while carried, flying, switched off, or being knocked upwards.
      if (!c.carrier && !c.flying && !c.gravityOff && c.knockY >= 0) c.vy += gravityStep;
      int my = c.MoveY();
      int dy = CollideBlocksY(*this, c);
      if (dx == 2 || dy == 2 || my == MOVE_FELL) {
        PlaySound(SE_DEATH);
        int r = KillRoutine(*this, c);
        if (r == RESULT_CLEAR) { RequestClear(); return false; }
      } else if (mx == MOVE_REMOVE_X || my == MOVE_REMOVE_Y) {
        RemoveChara(c);
      } else {
        c.DecayKnock();
      }
    }
  }
  // 4.7 The hero.
  if (!hero.dying) {
    Fire(hero, TRIG_ALWAYS);
    if (hero.Act(0)) {
      KillHero("Dead HP");
      return false;
    }
    // Flows cannot end the stage themselves; they leave a request, 1 for a clear and 2 for the
    // hero's death, which is answered here right after his flows have run.
    if (endRequest == 1) { RequestClear(); return false; }
    if (endRequest == 2) { KillHero("Dead Request"); return false; }
    if (removalPending && !RemovalPass()) return false;
    if (!BlockEffects(*this, hero)) return false;
    if (hero.carrier) Carry(*this, hero);
    hero.MoveX();
    // Clamped before the block test, because the screen edge can push the hero into a block, and
    // again after it, because a block can push him off the screen.
    ScreenClampX(*this, hero);
    int dx = CollideBlocksX(*this, hero);
    ScreenClampX(*this, hero);
    if (!hero.carrier && !hero.flying && !hero.gravityOff && hero.knockY >= 0) hero.vy += gravityStep;
    int my = hero.MoveY();
    int dy3 = ScreenClampY(*this, hero);
    int dy = CollideBlocksY(*this, hero);
    int dy5 = ScreenClampY(*this, hero);
    int dbc = CollideBlockCharas(*this, hero);
    // Invincibility spares the hero from being squeezed and from deadly contacts found by the
    // block chara test and the retests. It does not help against falling or deadly results of the
    // block and screen tests.
    const bool inv = hero.invincibleTimer > 0;
    const char* cause = nullptr;
    auto squeezed = [&] { return (hero.contactL && hero.contactR) || (hero.contactU && hero.contactD); };
    if (dx == 2) cause = "Dead 1";
    else if (my == MOVE_FELL) cause = "Dead 2";
    else if (dy3 == 2) cause = "Dead 3";
    else if (dy == 2) cause = "Dead 4";
    else if (dy5 == 2) cause = "Dead 5";
    else if (squeezed() && !inv) {
      Trace("Player[P1].LRUD = %d,%d,%d,%d", hero.contactL, hero.contactR, hero.contactU, hero.contactD);
      // Puts the hero back to where this sub-step began, so that his death is not shown wedged
      // between two obstacles.
      hero.left = hero.prevBox.left;
      hero.top = hero.prevBox.top;
      hero.RefreshEdges();
      cause = "Dead SP";
    } else if (dbc == 2 && !inv) cause = "Dead 6";
    else if ((hero.contactL || hero.contactR) && RetestDeadlyX(*this, hero) == 2 && !inv) cause = "Dead 7";
    else if ((hero.contactU || hero.contactD) && RetestDeadlyY(*this, hero) == 2 && !inv) cause = "Dead 8";
    else if (squeezed() && !inv) {
      // The same test failed further up, so this is reached only when one of the retests has added
      // a contact.
      Trace("Player[P1].LRUD = %d,%d,%d,%d", hero.contactL, hero.contactR, hero.contactU, hero.contactD);
      cause = "Dead 9";
    }
    if (cause) {
      KillHero(cause);
      return false;
    }
    hero.DecayKnock();
    ComputeScreenRect(hero);
  }
  // 4.8 Ordinary charas.
  if (!hero.dying) {
    // Walked by index, since flows can create charas while it runs; one added at the end still
    // gets its turn in this sub-step.
    for (size_t ci = 0; ci < charaOrder.size(); ++ci) {
      cStageChara& c = *charaOrder[ci];
      // The flow state lies apart from the chara: ask for the next one's early.
      if (ci + 1 < charaOrder.size()) __builtin_prefetch(charaOrder[ci + 1]->flows.get());
      if (c.isBlockChara || c.removed || !c.active || !c.awake || c.dying) continue;
      Fire(c, TRIG_ALWAYS);
      if (c.removed) continue;
      if (c.Act(0)) {
        // Act returned true, but the chara only asked to vanish, so it goes without a kill.
        if (c.vanish) {
          RemoveChara(c);
          continue;
        }
        int r = KillChara(c);
        if (r == RESULT_NONE && !c.removed && g_systemSettings.bDeathPlays) PlaySound(SE_DEATH);
        // Stops for a clear or a hero's death reported by the kill, and also for one that the
        // death flows caused on their own.
        if (r != RESULT_NONE || hero.dying || phase != PHASE_PLAY) return false;
        continue;
      }
      if (removalPending && !RemovalPass()) return false;
      if (c.removed) continue;
      if (c.carrier) Carry(*this, c);
      int mx = c.MoveX();
      int dx = CollideBlocksX(*this, c);
      if (!c.carrier && !c.flying && !c.gravityOff && c.knockY >= 0) c.vy += gravityStep;
      int my = c.MoveY();
      int dy = CollideBlocksY(*this, c);
      int dbc = CollideBlockCharas(*this, c);
      int rd = RetestDeadly(*this, c);
      bool squeezed = (c.contactL && c.contactR) || (c.contactU && c.contactD);
      if (squeezed || my == MOVE_FELL || dx == 2 || dy == 2 || dbc == 2 || rd == 2) {
        // A chara that counts as a player is not killed by itself; its death is the hero's death.
        if (c.IsPlayer()) {
          KillHero("Dead chara");
          return false;
        }
        PlaySound(SE_DEATH);
        int r = KillRoutine(*this, c);
        if (r == RESULT_CLEAR) { RequestClear(); return false; }
      } else if (mx == MOVE_REMOVE_X || my == MOVE_REMOVE_Y) {
        RemoveChara(c);
      } else {
        c.DecayKnock();
      }
    }
  }
  // 4.9 Shots.
  if (g_stageHooks.stepShots) {
    // Unlike the steps around it, this one has no test for a dying hero, so shots keep moving
    // while his death plays.
    int r = g_stageHooks.stepShots(*this);
    if (r == RESULT_CLEAR) { RequestClear(); return false; }
    if (r == RESULT_HERO_DIED) { KillHero("Dead shot"); return false; }
  }
  // 4.10 Range deletion.
  if (k == 1 && !hero.dying) {
    // Done in the first sub-step only, so once per frame and not n times.
    for (size_t ci = 0; ci < charaOrder.size(); ++ci) {
      cStageChara& c = *charaOrder[ci];
      if (c.removed) continue;
      if (c.isBlockChara ? (blockCharaRangeDelete && OutOfRange(c, data.rBlockCharaDelete))
                         : (charaRangeDelete && OutOfRange(c, data.rCharaDelete)))
        RemoveChara(c);
    }
    RangeDeleteItems(*this);
  }
  // 4.11 Collision pass.
  if (!hero.dying) {
    // Shots against charas run only in the sub-steps that the schedule marks; the other passes run
    // in each one. A pass runs only if those before it returned RESULT_NONE, so nothing collides
    // after a clear or a death.
    int r = RESULT_NONE;
    if (g_stageHooks.shotCollisions && subStepSchedule[k - 1]) r = g_stageHooks.shotCollisions(*this, 1);
    if (r == RESULT_NONE) r = GroupCollisions(*this);
    if (r == RESULT_NONE && g_stageHooks.shotCollisions) r = g_stageHooks.shotCollisions(*this, 0);
    if (r == RESULT_NONE && g_stageHooks.itemPickup) r = g_stageHooks.itemPickup(*this);
    if (r == RESULT_CLEAR) {
      // KillChara may already have requested the clear, and a second request would run the clear
      // hook again.
      if (phase != PHASE_CLEAR) RequestClear();
      return false;
    }
    if (r == RESULT_HERO_DIED) {
      if (!hero.dying) KillHero("Dead 6");
      return false;
    }
  }
  // A flow can end the frame without a result that any step above sees; the flag and the phase
  // catch that.
  if (frameEnded || phase != PHASE_PLAY) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Other phases

namespace {
struct cMenuKeys {
  bool up = false, down = false, decide = false, cancel = false;
};
// The key state of the last call, shared by the pause, retry and game over menus. 0xFFFF means not
// read yet: the first call then takes the present state as the old one, so a key already held is
// not a fresh press.
uint16_t s_prevButtons = 0xFFFF, s_prevDirs = 0xFFFF;
cMenuKeys ReadMenuKeys() {
  cInputState& in = Player1Input();
  cMenuKeys k;
  uint16_t b = in.buttons, d = in.dirFlags;
  if (s_prevButtons == 0xFFFF) s_prevButtons = b;
  if (s_prevDirs == 0xFFFF) s_prevDirs = d;
  // True only in the call in which the button goes down. The old state is replaced at each call,
  // so a second call in the same frame would find no press.
  k.decide = (b & 1) && !(s_prevButtons & 1);
  k.cancel = (b & 2) && !(s_prevButtons & 2);
  k.up = (d & DIR_UP) && !(s_prevDirs & DIR_UP);
  k.down = (d & DIR_DOWN) && !(s_prevDirs & DIR_DOWN);
  s_prevButtons = b;
  s_prevDirs = d;
  return k;
}
}  // namespace

void cStage::PhaseFadeIn() {
  DrawStage();
  if (FadeInStep(nullptr, 0, 255, 0, 0, 0, g_SceneManager.nFadeStep > 0 ? g_SceneManager.nFadeStep : 10, nullptr, 0))
    phase = PHASE_BANNER;
}

void cStage::PhaseBanner() {
  DrawStage();
  const bool skip = bStartedFromCommandLine && g_shell.bEditorLaunch;
  if (!skip) {
    // Title choice 4 shows its banner for 80 frames, whatever the stage's own banner switches say.
    if (g_SceneManager.nTitleChoice == 4) {
      if (++bannerCount < 80) return;
    } else if (data.bStartBanner) {
      // The first counter stops at 80, and that same frame already counts for the second banner.
      // One banner ends in frame 80, both end in frame 159. The second appears only when the first
      // is on too.
      if (bannerCount < 80 && ++bannerCount < 80) return;
      if (data.bStartBanner2 && ++bannerCount2 < 80) return;
    }
  }
  Hero().StartBaseAnime(1);
  phase = PHASE_PLAY;
  phaseStep = 0;
}

void cStage::PhasePause() {
  DrawStage();
  cMenuKeys k = ReadMenuKeys();
  // The first frame only builds the menu. The keys were read just before, so a button held when
  // pausing does not choose an item at once.
  if (phaseStep == 0) {
    bool restart = false;
    const cGameRecord& g = g_gameRecord;
    // The restart item is there when restarts are free (mode 2), or when the mode's setting allows
    // it and this stage has been cleared before. Challenges are indexed from stage number 1, the
    // clear flags by the number itself.
    switch (g_SceneManager.nPlayMode) {
      case 0:
        restart = g_systemSettings.bStoryRetryWhenCleared && g.vClearFlags.InRange(g.nStageNo) &&
                  g.vClearFlags[g.nStageNo] != 0;
        break;
      case 1:
        restart = g_systemSettings.bChallengeRetryWhenCleared && g.vChallenges.InRange(g.nStageNo - 1) &&
                  g.vChallenges[g.nStageNo - 1].bCleared != 0;
        break;
      case 2: restart = true; break;
      default: break;
    }
    menuItems = restart ? 3 : 2;
    menuCursor = 1;
    phaseStep = 1;
    return;
  }
  // Adding menuItems first keeps the value from going negative: up from 0 with 3 items gives 2.
  if (k.up) menuCursor = (menuCursor + menuItems - 1) % menuItems;
  if (k.down) menuCursor = (menuCursor + 1) % menuItems;
  if (k.cancel) {
    PlaySound(SE_CANCEL);
    phase = savedPhase;
    phaseStep = savedPhaseStep;
    buttonLatch = 1;
    return;
  }
  if (!k.decide) return;
  PlaySound(SE_DECIDE);
  switch (menuCursor) {
    case 0:
      if (bStartedFromCommandLine) PostMessage(WM_CLOSE);
      g_SceneManager.nNextScene = SCENE_TITLE;
      phase = PHASE_LEAVE;
      break;
    case 1:
      phase = savedPhase;
      phaseStep = savedPhaseStep;
      buttonLatch = 1;
      break;
    default:
      if (IsReplayPlayback()) ReplayRewind(g_replay.playback);
      // SetStage leaves nLives alone, so a restart from this menu costs no life.
      SetStage(1, 0);
      phase = PHASE_BANNER;
      buttonLatch = 1;
      break;
  }
}

void cStage::PhaseClear() {
  // The results, the ranking and the next scene belong to the stage clear (clear.cpp).
  if (g_stageHooks.clearPhase) {
    g_stageHooks.clearPhase(*this);
    return;
  }
  DrawStage();
  // Until the results screen exists: back to the title (a command-line run then starts the stage again).
  g_SceneManager.nNextScene = SCENE_TITLE;
  phase = PHASE_LEAVE;
}

void cStage::PhaseRetry() {
  DrawStage();
  cMenuKeys k = ReadMenuKeys();
  if (phaseStep == 0) {
    menuItems = 2;
    menuCursor = 0;
    phaseStep = 1;
    return;
  }
  // With two items, up and down come to the same step.
  if (k.up) menuCursor = (menuCursor + 1) % 2;
  if (k.down) menuCursor = (menuCursor + 1) % 2;
  if (!k.decide) return;
  PlaySound(SE_DECIDE);
  if (menuCursor == 0) {
    // The life for this attempt was already taken in AfterHeroDeath, before the menu opened.
    SetStage(1, 0);
    phase = PHASE_BANNER;
  } else {
    g_SceneManager.nNextScene = SCENE_WORLDMAP;
    g_gameRecord.bBackFromStage = 1;
    phase = PHASE_LEAVE;
  }
}

void cStage::PhaseGameOver() {
  DrawStage();
  if (GetAsyncKeyState(VK_SPACE) & 0x8000) {
    PlaySound(SE_PAUSE);
    savedPhase = phase;
    savedPhaseStep = phaseStep;
    phase = PHASE_PAUSE;
    phaseStep = 0;
    return;
  }
  cMenuKeys k = ReadMenuKeys();
  if (k.decide) {
    PlaySound(SE_DECIDE);
    g_SceneManager.nNextScene = SCENE_TITLE;
    phase = PHASE_LEAVE;
  }
}

// Fades out over several frames and changes the scene only when the fade is done, so nNextScene
// must be set before this phase begins.
void cStage::PhaseLeave() {
  DrawStage();
  if (!FadeOutStep(nullptr, 0, 255, 0, 0, 0, g_SceneManager.nFadeStep > 0 ? g_SceneManager.nFadeStep : 10, nullptr, 0))
    return;
  if (g_frameHooks.clearToColor16) g_frameHooks.clearToColor16();
  cSceneManager& sm = g_SceneManager;
  if (sm.nTitleChoice == 3 && !g_gameRecord.bMultiPart) {
    // The stage file being played (the game record keeps only its cut name).
    if (!PrepareFreePlay(ReplayCurrentPath(), false)) PostMessage(WM_CLOSE);
  }
  sm.nScene = sm.nNextScene;
  sm.nPrevScene = SCENE_STAGE;
  sm.nFrameRate = 60;
  // If this object is updated again, PHASE_NONE makes Update run Setup once more.
  phase = PHASE_NONE;
}

// ---------------------------------------------------------------------------
// The wait loop (thPause)

bool cStage::WaitFrame(cInputState& in, bool& prevButton1) {
  // The button state is tracked during the delay as well, so a button pressed in that time and
  // still held afterwards is not a fresh press. The delay runs out first; then either a key or the
  // timeout ends the wait. A timeout of 0 ends it in the first frame after the delay.
  bool b1 = (in.buttons & 1) != 0;
  bool fresh = b1 && !prevButton1;
  prevButton1 = b1;
  bool ended = false;
  if (wait.delay > 0) {
    --wait.delay;
  } else if (wait.waitKey) {
    if (fresh) {
      PlaySound(wait.kind == WAIT_MESSAGE ? SE_MESSAGE_KEY : SE_DECIDE);
      // Keeps the press that closed the wait from also acting in the stage.
      buttonLatch = 1;
      ended = true;
    }
  } else {
    if (--wait.timeout < 0) ended = true;
  }
  return ended;
}

// Blocks the game thread until the wait is over. Meanwhile the loop on thPause does the work of a
// frame itself: input, replay keys, drawing, presenting and counting.
void cStage::RunWait() {
  auto loop = [this](void*) -> uint32_t {
    cInputState in;
    in.ClearHistories();
    in.ClearDirection();
    in.ClearButtons();
    bool prev = true;  // a button held when the wait starts is not a fresh press
    long long quitAt = -1;
    for (;;) {
      MSG msg;
      bool quit = false;
      while (cThread::PeekThreadMessage(msg))
        if (msg.message == WM_QUIT) quit = true;
      if (quit || cThread::CurrentQuitRequested()) break;
      if (!g_shell.bAppActive) {
        Sleep(1);
        continue;
      }
      if (quitRequest) {
        // After a quit request the loop gives the quit message 2 seconds to arrive and then ends
        // by itself, so the waiting game thread is not held for ever.
        if (quitAt < 0) quitAt = timeGetTime() + 2000;
        if (static_cast<long long>(timeGetTime()) >= quitAt) break;
        Sleep(1);
        continue;
      }
      if (!g_run.bHeadless)
        while (!FrameWaitSimple(g_SceneManager.nFrameRate)) Sleep(1);
      FrameStart();
      if (g_frameHooks.readInput) g_frameHooks.readInput();
      // Only the present keys are copied; the loop keeps histories of its own in its local input
      // state.
      in.dirFlags = Player1Input().dirFlags;
      in.buttons = Player1Input().buttons;
      in.UpdateHistories();
      if (!IsReplayPlayback() && g_systemSettings.bReplayRecording &&
          ReplaySaveCheckKeys(g_replay) == REPLAY_SAVE_HANDLED)
        continue;
      // The result is used only after drawing, so the frame in which the wait ends is still shown
      // and counted.
      bool done = WaitFrame(in, prev);
      DrawStage();
      if (present.halted) StateLogFrame(*this);  // the frames a halting command holds
      if (g_frameHooks.present) g_frameHooks.present(g_SceneManager.nFrameRate);
      // The loop's frames are frames of the program: counted, and shot when asked.
      GfxScreenshotAfterFrame(g_SceneManager.nFrameCount++);
      if (done) break;
      // A run limited to a number of frames ends here too: the main loop
      // that would close it waits for this one.
      if (g_run.nMaxFrames > 0 && g_SceneManager.nFrameCount >= g_run.nMaxFrames) {
        quitRequest = 1;
        break;
      }
    }
    GfxDetachThread();  // the drawing context goes back to the game thread
    return 0;
  };
  // The wait loop draws on its own thread: the accelerated back end's drawing
  // context is let go here, or the loop's frames could not be drawn or read.
  GfxDetachThread();
  // If the thread cannot be started the wait is skipped, and play goes on as if it were over.
  if (!thPause.Start(loop, this)) return;
  thPause.PostThreadMessage(WM_APP);
  thPause.Wait();
}

// ---------------------------------------------------------------------------

void InstallStageScene() {
  // Makes the scene known and connects the quit and replay hooks. The quit hook only sets a flag,
  // which PlayStep and RunWait look at, so the stage stops at a point of its own choosing.
  SetSceneFactory(SCENE_STAGE, [](int) -> cScene* { return new cStage(); });
  g_pfnStageQuit = [] {
    if (g_pCurStage) g_pCurStage->quitRequest = 1;
  };
  // Replays store the stage as loaded (the pristine copy) and hand a loaded one back.
  g_pfnReplayStageToSave = []() -> const cStageData* { return g_pCurStage ? &g_stageData : nullptr; };
  g_pfnReplayStageLoaded = [](cStageData&& loaded) { g_stageData = std::move(loaded); };
}

}  // namespace k4
