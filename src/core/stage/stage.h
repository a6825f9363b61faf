// The stage scene (scene type 4): plays one stage. Owns the run-time copies of
// the stage (block grid, charas, hero, cameras), steps the simulation in a fixed
// number of collision sub-steps per frame, decides deaths, restarts, game over
// and the way back to the mode that started it.
//
// The order of one frame and of one sub-step is in stage.cpp (PlayStep,
// RunSubStep), readable in one place.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "base/scene.h"
#include "data/stage.h"
#include "input/input_state.h"
#include "stage/chara.h"
#include "stage/collision.h"
#include "stage/item.h"
#include "stage/map.h"
#include "stage/present.h"
#include "stage/random.h"
#include "stage/stage_draw.h"
#include "stage/stage_hud.h"

namespace k4 {

struct cShotSet;

enum eStagePhase : int {
  PHASE_NONE = -1,
  PHASE_FADEIN = 0,
  PHASE_BANNER = 1,
  PHASE_PLAY = 2,
  PHASE_PAUSE = 3,
  PHASE_CLEAR = 4,
  PHASE_RETRY = 5,
  PHASE_GAMEOVER = 6,
  PHASE_LEAVE = 7,
};

// Wait kinds of the halting commands and the extra-life notice.
enum eWaitKind : int {
  WAIT_GAME = 0,      // "ゲームウエイト"
  WAIT_MESSAGE = 1,   // "メッセージ"
  WAIT_EFFECT = 2,    // "エフェクトの実行"
  WAIT_PICTURE = 3,   // "ピクチャーの表示"
  WAIT_EXTRA_LIFE = 4,
};

struct cStageWait {
  int kind = 0;
  int delay = 0;      // frames before the key counts
  int waitKey = 0;    // 1: until a fresh press of button 1
  int timeout = 0;    // frames (without waitKey)
};

// What the later parts of the stage (shots, items, drawing) plug in. Empty = nothing.
struct cStageHooks {
  std::function<void(cStage&)> drawStage;                 // the drawing pass (also steps animations)
  std::function<int(cStage&)> stepShots;                  // step 4.9; result as eStageResult
  std::function<int(cStage&, int withCharas)> shotCollisions;  // step 4.11 (shots vs charas when withCharas, shot vs shot)
  std::function<int(cStage&)> itemPickup;                 // step 4.11, items taken by the hero
  std::function<int(cStage&, cHero&, cBlockCell&)> giveBlockItem;  // block item under the hero
  std::function<int(cStage&, cChara&)> dropCarriedItem;   // a killed chara's item goes to the hero
  std::function<void(cStage&, int sound)> playSound;      // system sound (default: WM_GAME_PLAYSE)
  std::function<void(cStage&, int restartMusic)> startMusic;  // SetStage step 4
  std::function<void(cStage&)> requestClear;              // RequestClear (results, before phase 4)
  std::function<void(cStage&)> clearPhase;                // one frame of phase 4
  std::function<void(cStage&)> resetCarried;              // carried values with their reset switch on
  std::function<void(cStage&)> commitVariables;           // game variables of the attempt, by play mode
  std::function<bool(cStage&, bool fromStage)> loadSurfaces;  // set-up: the stage's pictures; false closes
  std::function<void(cStage&)> resetDrawing;              // SetStage step 12: background settings
};
extern cStageHooks g_stageHooks;

constexpr int STAGE_VARIABLES = 255;
constexpr int WAKE_GROUPS = 60;
constexpr int FORCES = 8;

// System sounds used by the stage.
enum eSystemSound : int {
  SE_DECIDE = 1, SE_CANCEL = 2, SE_BUZZER = 3, SE_PAUSE = 4, SE_HIT = 7, SE_HERO_DEATH = 8, SE_DEATH = 9,
  SE_JUMP_BLOCK = 10, SE_MESSAGE_KEY = 12,
};

class cStage : public cScene {
 public:
  cStage();
  ~cStage() override;
  void Update() override;

  // --- phases ----------------------------------------------------------------------
  int phase = PHASE_NONE;
  int phaseStep = 0;
  std::array<void (cStage::*)(), 8> phaseTable{};
  int savedPhase = 0, savedPhaseStep = 0;
  int endRequest = 0;          // 0 none, 1 stage clear, 2 the hero dies
  // Left by the clear command for the stage clear: the next part number (the
  // part after this one, a given number, this part for a path, 0 for a world
  // clear) and, for a clear by path, the stage file named.
  int nextPart = 0;
  std::string nextStagePath;
  int quitRequest = 0;

  // --- map and objects -------------------------------------------------------------------
  cStageData data;             // the working copy (restored from the pristine one)
  cBlockGrid grid;
  cScrollAxis scrollX, scrollY;
  cGuardedVector<cHero> heroes;
  std::list<std::unique_ptr<cStageChara>> charas;
  // The charas of the list in its order (kept with it by CreateChara and
  // SweepRemoved): the passes of every sub-step walk this, whose addresses the
  // processor can fetch ahead, instead of the list's links.
  std::vector<cStageChara*> charaOrder;
  std::vector<cStageChara*> wakeGrouped;  // scratch of Activate: the charas of a wake group
  std::array<std::vector<cChara*>, FORCES> groupLists;
  std::shared_ptr<cShotSet> shotSet;  // the shot list (stage/shot.h); made on first use
  cItemList itemList;          // the items in the stage (item.h)
  cChara* pCurChara = nullptr; // the chara whose flows are being stepped
  std::vector<cStageChara*> blockCharaList;  // the block charas of the list (rebuilt with it)
  // The block charas whose boxes overlap r, as indices into blockCharaList in
  // ascending order (into out, which holds blockCharaList.size() entries); the
  // count is returned. The boxes are taken at the first query of a sub-step (after
  // the block charas moved) and again after anything that can change one: a
  // rescale, a death (its death flows), a change of the list.
  int BlockCharasOverlapping(const cRect& r, int* out);
  void BlockCharasChanged() { ++blockCharaEpoch; }

  // --- sub-steps and time ---------------------------------------------------------------
  int n = 1;                   // sub-steps per frame
  double dn = 1, dn2 = 1;
  int subStepsPerTenth = 6, airGrace = 8;
  double gravityStep = 0, speedLimitFrame = 6, speedLimitStep = 6;
  int subStep = 0;
  long long subStepTotal = 0;
  int timeLeft = 999;
  int noTimeLimit = 1;
  int timeCounter = 0;         // play frames toward the next second
  int playFrames = 0;
  int playTime = 0;
  int bannerCount = 0, bannerCount2 = 0;
  int buttonLatch = 0;
  long long frameCount = 0;
  uint32_t stageSeed = 0;
  bool bSeedSet = false;
  int placedCharaCount = 0;
  int placedItemCount = 0;
  int charaRangeDelete = 0, blockCharaRangeDelete = 0, itemRangeDelete = 0;
  cGuardedVector<int> subStepSchedule;
  cGuardedVector<int> rankingResult, rankingScores;
  int newRecord = 0, registered = 0;
  int clearCount = 0;          // phase 4: the banner's counter (the results show from 200)
  uint16_t clearPrevButtons = 0;
  cGuardedVector<int32_t> stageVariables = cGuardedVector<int32_t>(STAGE_VARIABLES, 0);
  cGuardedVector<uint8_t> wakeGroupFlags = cGuardedVector<uint8_t>(WAKE_GROUPS, 0);
  int showStatus = 1;
  int removalPending = 0;      // a status operation made a chara vanish or empty its HP
  int heroDeathAnimeFrames = 0; // frames of the hero's death before the life rule
  int frameEnded = 0;          // the sub-step loop stopped early this frame
  cRandom random;
  cStageWait wait;
  // The block chara boxes of BlockCharasOverlapping in list order and their band index.
  long long blockCharaEpoch = 0;
  long long blockBoxesEpoch = -1, blockBoxesSubStep = -1;
  std::vector<cRect> blockBoxes;
  cBoxBands blockBoxBands;
  std::array<cInputState, 1> input{};

  // --- operations ------------------------------------------------------------------------
  void Setup();
  // Rebuilds the run-time state (restore: from the pristine copy).
  bool SetStage(int restore, int restartMusic);
  void PlayStep();
  // One sub-step k (1-based); false when it ended the frame.
  bool RunSubStep(int k);
  // Removal pass; false when it ended the frame.
  bool RemovalPass();
  // Kills the hero (sound, death routine); clears instead when the death requests it.
  void KillHero(const char* cause);
  // The hero's death has played out: replay rewind or the life rule.
  void AfterHeroDeath();
  void RequestClear();
  // Kills a chara during the step (player-operated: the hero's death). Result as eStageResult.
  int KillChara(cChara& c);
  // Silent removal (lifetime, vanish, range deletion, left the grid).
  void RemoveChara(cChara& c);
  // Erases removed charas from the list.
  void SweepRemoved();
  int sweepPending = 0;        // a chara was removed since the last sweep
  // Runs the wait loop for the current wait description (thPause); returns when it ends.
  void RunWait();
  // One frame of the wait loop over its own input copy; true when the wait has ended.
  bool WaitFrame(cInputState& in, bool& prevButton1);
  void PlaySound(int systemSound);
  void PlayDataSound(int sound) { if (sound > 0) PlaySound(sound + 16); }

  cHero& Hero() { return heroes[0]; }
  cStageChara* CreateChara(const cCharaData& placed, int placementIndex, int copy);
  void CreateHero(const cCharaData& placed);
  // Activation and waking of every chara (step 4.2).
  void Activate();
  void ComputeScreenRect(cChara& c);
  bool OnScreen(const cObject& o) const {
    return o.right >= scrollX.pos && scrollX.pos + 640 > o.left && o.bottom >= scrollY.pos && scrollY.pos + 480 > o.top;
  }
  bool OutOfRange(const cObject& o, const cRangeData& r) const;
  int HeroCarryAndMove(cHero& h);

  // Phase handlers.
  void PhaseFadeIn();
  void PhaseBanner();
  void PhasePlay();
  void PhasePause();
  void PhaseClear();
  void PhaseRetry();
  void PhaseGameOver();
  void PhaseLeave();
  void DrawStage();

  // --- drawing --------------------------------------------------------------------------
  cStageDrawState draw;        // backgrounds, blocks, objects (stage_draw.h)
  cStageHudState hud;          // overlays, banners, menus (stage_hud.h)
  cStagePresent present;       // pictures, effects, pixel effects (present.h)

  int menuCursor = 0;          // pause / retry menu row
  int menuItems = 0;
  bool bStartedFromCommandLine = false;
};

// The running stage (set while a stage scene exists); the flow commands use it.
extern cStage* g_pCurStage;

// The loaded stage (g_stageData, data/stage.h) is the pristine copy: the
// scene never changes it and every attempt starts from it.
// Registers the stage scene with the scene manager and the close hook.
void InstallStageScene();
// Whether the run was started from the command line (free stage).
extern bool g_bStageFromCommandLine;

// Hit-test level v → sub-steps per frame and speed limit per frame.
void HitLevelConstants(int v, int& n, double& limitPerFrame);
// Shot-collision schedule for n sub-steps and level m.
cGuardedVector<int> BuildSubStepSchedule(int n, int m);

}  // namespace k4
