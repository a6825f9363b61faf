// Run-time objects of a stage: the base object, charas (placed charas and the
// hero) with their geometry, motion, status and state. The physics of a
// sub-step (move steps, gravity, jump, knock-back, bounds) are members here;
// block and chara collisions are in collision.cpp.
//
// Field names are stable: the flow runtime and the drawing read and write them.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/guarded.h"
#include "data/stage.h"
#include "stage/anime_player.h"

namespace k4 {

class cStage;
class cStageChara;
class cInputState;
// The flow runtime's per-chara state (its cFlowRun list, group arrays, overlays).
// Opaque here: created and read by the flow runtime through the flow bridge.
struct cFlowRunSet;

// Trigger kinds of flows (the stored value is the index).
enum eTrigger : int {
  TRIG_ALWAYS = 0,            // "常時"
  TRIG_DAMAGE = 1,            // "ダメージを受けた時"
  TRIG_IMPACT = 2,            // "衝撃を受けた時"
  TRIG_DEATH = 3,             // "死亡した時"
  TRIG_CHARA_HIT = 4,         // "キャラに当たった時"
  TRIG_BLOCKCHARA_HIT = 5,    // "ブロックキャラに当たった時"
  TRIG_ON_BLOCKCHARA = 6,     // "ブロックキャラに乗っている時"
  TRIG_SHOT_HIT = 7,          // "ショットに当たった時"
  TRIG_ITEM_HIT = 8,          // "アイテムに当たった時"
  TRIG_BLOCK_HIT = 9,         // "ブロックに当たった時"
  TRIG_BLOCK_LR = 10,
  TRIG_BLOCK_LEFT = 11,
  TRIG_BLOCK_RIGHT = 12,
  TRIG_BLOCK_UD = 13,
  TRIG_BLOCK_UP = 14,
  TRIG_BLOCK_DOWN = 15,
  TRIG_RIDDEN_BY_HERO = 16,   // "主人公に乗られている時"
  TRIG_RIDDEN = 17,           // "キャラに乗られている時"
  TRIG_BEFORE_START = 18,     // "ステージ開始前"
  TRIG_NEVER = 19,
};

// Results shared by the collision and death paths.
enum eStageResult : int { RESULT_NONE = 0, RESULT_CLEAR = 1, RESULT_HERO_DIED = 2 };

// Bounds codes after a position change (type 2 numbering).
enum eBounds : int {
  BOUNDS_IN = 0, BOUNDS_PAST_CAMERA = 1, BOUNDS_OUT_OF_STAGE = 2, BOUNDS_LEFT_GRID = 3,
  BOUNDS_PAST_CAMERA_BELOW = 4, BOUNDS_BELOW_STAGE = 5, BOUNDS_BELOW_GRID = 6,
};
// Move-step results.
constexpr int MOVE_REMOVE_X = 4;   // horizontal: left the grid, remove
constexpr int MOVE_FELL = 7;       // vertical: fell out of the stage
constexpr int MOVE_REMOVE_Y = 8;   // vertical: a flying chara left the grid

constexpr int LIFETIME_INFINITE = std::numeric_limits<int>::max();

// One hit rectangle: offset from the box's left/top and size, scaled and base.
struct cHitRect {
  double dx = 0, dy = 0, w = 0, h = 0;
  double baseDx = 0, baseDy = 0, baseW = 0, baseH = 0;
};
enum eHitRect : int { HITRECT_TOUCH = 0, HITRECT_SHOT = 1, HITRECT_ITEM = 2 };

struct cRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};
inline bool RectsOverlap(const cRect& a, const cRect& b) {
  return !(a.left > b.right || a.right < b.left || a.top > b.bottom || a.bottom < b.top);
}

// An entry of the attackers a chara is immune to for a while.
struct cRecentAttacker {
  const void* attacker = nullptr;
  int left = 0;
};

// A jump command handed to a chara (slot 20). Heights in hbl (16 pixels).
struct cJumpRequest {
  int height = 0;             // "高さ"
  int keyAdjust = 0;          // "高さがキーで調節できる(主人公のみ有効)"
  uint16_t keyButtons = 0;    // buttons whose release cuts the jump (keyAdjust)
  uint16_t keyDirs = 0;       // direction bits likewise
  int bySpeed = 0;            // "慣性移動速度に応じて高さを決定(主人公のみ有効)"
  int lowHeight = 0, highHeight = 0;   // hbl
  int lowSpeed = 0, highSpeed = 0;     // tenths of a pixel per frame
  int sound = 0;              // Sound database entry, 0 none
  long long startSubStep = 0; // subStepTotal when the command began
};

class cObject {
 public:
  virtual ~cObject() = default;
  double left = 0, top = 0, right = 0, bottom = 0;
  double width = 0, height = 0;
  int active = 0;
  int onScreen = 0;
  cRect Box() const { return {left, top, right, bottom}; }
  void RefreshEdges() { right = left + width - 1; bottom = top + height - 1; }
};

class cChara : public cObject {
 public:
  cChara() = default;
  ~cChara() override;                                   // slot 0
  cChara(const cChara&) = default;
  cChara& operator=(const cChara&) = default;

  // --- virtual slots, in order ------------------------------------------------
  virtual void CopyFrom(const cChara& other);           // 1
  virtual void SetScale(int newK, int oldK);            // 2
  virtual void ScaleHitRects(int /*k*/) {}              // 3
  virtual void ReplaceVertical(int newK, int oldK);     // 4
  virtual void RefreshHitRectsX() {}                    // 5
  virtual void RefreshHitRectsY() {}                    // 6
  // 7-13: helpers shared by all (graphic, status)
  virtual void StartBaseAnime(int force);
  virtual int ChangeHP(int d, int forced, int display);
  virtual int ChangeSP(int d, int display);
  virtual void SetMovementType(int type);
  virtual int CarriedItem() const { return 0; }        // 14
  virtual int AfterMoveX() { return 0; }                // 15
  virtual int AfterMoveY() { return 0; }                // 16
  virtual int MoveX() { return 0; }                     // 17
  virtual int MoveY() { return 0; }                     // 18
  virtual int Act(int death);                           // 19
  virtual bool JumpRequest(const cJumpRequest& /*j*/) { return false; }  // 20

  bool IsHero() const { return bHero; }
  bool IsPlayer() const { return op == 0; }
  double CentreX() const { return left + width / 2; }
  double CentreY() const { return top + height / 2; }
  cRect HitRect(int which) const {
    const cHitRect& h = hitRects[static_cast<size_t>(std::clamp(which, 0, 2))];
    if (h.w <= 0 || h.h <= 0) return Box();
    return {left + h.dx, top + h.dy, left + h.dx + h.w - 1, top + h.dy + h.h - 1};
  }
  void RefreshAll() { RefreshEdges(); RefreshHitRectsX(); RefreshHitRectsY(); }
  // Impact of strength s (signed 8-bit) in direction (dx, dy).
  void ApplyImpact(int s, double dx, double dy);
  // Knock-back speeds move toward 0 by 1/n.
  void DecayKnock();
  // Bounds test after a position change on one axis, by type 0 / 1 / 2.
  int BoundsTest(int axis, int type);
  // Whether the chara is not affected by gravity this sub-step.
  bool Walking() const { return !flying; }

  // --- hot fields ---------------------------------------------------------------------
  // Read by the passes of every sub-step: kept together at the start of the
  // object. First what the passes over all charas read (activation, lifetimes,
  // bookkeeping, the eligibility tests), right after the box and the active
  // flag of the base, so that a chara asleep costs few cache lines per pass;
  // then what the charas stepped read.
  // identity and state (one cache line: what activation reads of every chara)
  int isBlockChara = 0;
  int removed = 0;             // unlinked (removal done at the next sweep)
  int dying = 0;
  int inRange = 0, awake = 0, wasAwake = 0, alwaysInRange = 0;
  int wakeRange = 0, wakeGroupOn = 0, wakeGroup = 0, wakeMode = 0;
  int lifetime = LIFETIME_INFINITE;
  int flying = 0;
  int airborne = 0, jumping = 0;
  bool bHero = false;
  // what the bookkeeping reads of every chara
  int op = 1;                  // 0 player-operated, 1 computer
  int force = 0;
  int condLatched = 0;         // appearance conditions held once (latch)
  int noDamageTimer = 0;
  int contactL = 0, contactR = 0, contactU = 0, contactD = 0;
  cStageChara* carrier = nullptr;
  cRect prevBox;               // box at the start of the sub-step
  std::vector<cRecentAttacker> recentAttackers;
  // geometry
  int edgeL = 0, edgeR = 0, edgeT = 0, edgeB = 0;   // edge cells (pixel >> 5)
  int scale = 1;
  int direction = 0;           // 0 left, 1 right
  double baseWidth = 0, baseHeight = 0;
  // motion
  double vx = 0, vy = 0;
  double inertiaX = 0, inertiaY = 0;
  double inertiaDecay = 0;
  int inertiaDecayX = 1, inertiaDecayY = 1;
  double knockX = 0, knockY = 0;
  int knocked = 0;
  int flyBlockMode = 1;        // 0 pass, 1 collide, 2 die on touching
  int gravityOff = 0;
  int airCount = 0;
  int standBlock = -1, landedBlock = -1, prevLandedBlock = -1;  // grid cell index, -1 none
  std::vector<cChara*> riders;
  double carrierLastLeft = 0, carrierLastTop = 0;
  int lastBlockSide = 0;
  int movedThisSubStep = 0;    // a movement command of its flows moved it
  int movedThisFrame = 0;
  int jumpedThisSubStep = 0;
  // status
  int hp = 0, maxHp = 0, sp = 0, maxSp = 0;
  int contactPower = 0, contactImpact = 0;
  int contactEffect = 0;       // hit effect shown where its touch hurts (0 none)
  int defence = 0, impactResistance = 0;
  int invincible = 0;          // "無敵": 0 off, 1 on (shots hit), 2 on (shots pass)
  int syncAutoScroll = 0;      // "オートスクロールとシンクロ"
  int invincibleTimer = 0;     // sub-steps of temporary invincibility
  // flows and animation
  std::shared_ptr<cFlowRunSet> flows;  // the flow runtime's state
  int animeAction = 0;         // 0 standing, 1 moving, 2 flying, 3 moving in flight
  // hit rectangles (the touch rectangle is read by the collision pass)
  int hitRectCount = 2;
  std::array<cHitRect, 3> hitRects{};

  // --- identity ------------------------------------------------------------------
  cCharaData def;              // run-time copy of the definition
  int playerNo = 0;
  int serial = 0;

  // --- geometry --------------------------------------------------------------------
  double graphicOffsetX = 0, graphicOffsetY = 0, graphicW = 32, graphicH = 32;
  cRect screenRect;
  int layer = 0;

  // --- status ------------------------------------------------------------------------
  int scoreValue = 0;
  int sight = 0;
  int charaId = 0, markNo = 0;
  cGuardedVector<int32_t> charaVariables = cGuardedVector<int32_t>(256, 0);
  int vanish = 0;              // "消滅"
  int transparent = 0;         // "透明"
  int fixedDirection = 0;      // "向き固定"
  int dirKeysOff = 0;          // the direction keys are disabled (hero)
  int buttonsOff = 0;          // the buttons are disabled (hero)
  int hpGaugeFrames = 0;       // frames the HP gauge shows
  int spGaugeFrames = 0;

  // --- state ---------------------------------------------------------------------------
  int deathFrames = 0;         // frames since the death
  int deathLength = 60;        // frames the death takes to play (the drawing may change it)
  int deathDone = 0;           // the death has played out
  int deathEffect = 0;
  cAnimePlayer anime;
  int screenPinX = 0, screenPinY = 0;
  double screenPinXValue = 0, screenPinYValue = 0;
  cChara* target = nullptr;    // set by commands
  int item = 0;                // carried item (placed item index + 1; 0 none)

  // --- drawing ---------------------------------------------------------------------------
  int drawPattern = 0;         // pattern last drawn (kept when the animation has finished)
  int carrySign = 0;           // blink counter of the carried item's sign (0..96)
  int carrySignShown = 0;      // the sign is drawn in this pass

  // --- overlays ----------------------------------------------------------------------------
  // The gauge over the chara: value drawn, the value the change started from and
  // the frames into the 60-frame change (target -1: not drawn yet).
  struct cGaugeAnime {
    int target = -1, from = 0, step = 0;
    int shown = 0, visible = 0;  // value and visibility of this pass's picture
  };
  cGaugeAnime hpGaugeAnime, spGaugeAnime;
};

// An element of the chara list: ordinary charas and block charas. Final, like
// cHero: the sub-step's calls on a chara of a known kind (its move steps and
// their bounds tests) then go straight to the function instead of the table.
class cStageChara final : public cChara {
 public:
  void ScaleHitRects(int k) override;
  void RefreshHitRectsX() override;
  void RefreshHitRectsY() override;
  int CarriedItem() const override { return item; }
  int AfterMoveX() override;
  int AfterMoveY() override;
  int MoveX() override;
  int MoveY() override;
  bool JumpRequest(const cJumpRequest& j) override;
  int placementIndex = -1;     // index in the stage's placed charas
};

// The hero of one player.
class cHero final : public cChara {
 public:
  cHero() { bHero = true; op = 0; hitRectCount = 3; }
  void ScaleHitRects(int k) override;
  void RefreshHitRectsX() override;
  void RefreshHitRectsY() override;
  int AfterMoveX() override;
  int AfterMoveY() override;
  int MoveX() override;
  int MoveY() override;
  int Act(int death) override;
  bool JumpRequest(const cJumpRequest& j) override;
  void SetMovementType(int type) override;
  // The jump of this sub-step (handled at most once per sub-step).
  void HandleJump();
  void ResetJumpState();

  cInputState* input = nullptr;  // the input record of its player
  int prevDirection = 0;
  // Jump state.
  cJumpRequest jump;
  int jumpPending = 0;         // a jump command asked this sub-step
  int jumpHandled = 0;         // handled in this sub-step
  int jumpStarted = 0;         // a jump is running (until the jump state resets)
  int jumpCut = 0;             // the key-release cut has been applied
  long long jumpStartSubStep = 0;
  int apexSteps = 0;
  int noJump = 0;              // standing on a "ジャンプ禁止" block
  // Block effects under the feet.
  int effectCountdown = 0;
  int effectKind = 0;
  double effectValue = 0;
  int itemCooldown = 0;
  int itemGivenThisSubStep = 0;
  std::vector<int> touchingItems;  // serials of the items taken again after leaving that it touches
};

// Jump speed for a height of h pixels under gravity g per sub-step (negative = up).
double JumpSpeed(double g, double h);
// Hero's jump speed factor for a stage gravity G per frame.
inline double HeroJumpFactor(double G) { return 0.99 - G * 0.025; }
// Starting knock speed of an impact part k (hbl) with n sub-steps per frame.
double KnockSpeed(double k, double n);
// Effective impact after resistance (signed 8-bit arithmetic, capped at ±20).
int ImpactAfterResistance(int s, int r);

}  // namespace k4
