// What the flow runtime sees of the stage it runs in: a chara (cFlowChara) and
// the stage around it (cFlowWorld). The stage runtime implements both; the
// tests implement them on small fake charas. Everything the flows, the
// commands and the expression language read or change goes through here.
#pragma once
#include <cstdint>
#include <string>

namespace k4 {

struct cFlowRunSet;
class cCmdRun;
class cInputState;
class cCommand;

// Status numbers shared by the status operation, the status condition and the
// expression language.
enum eCharaStatus : int {
  ST_VARIABLE = 0,  // chara variable (with an index)
  ST_HP = 1,
  ST_SP = 2,
  ST_MHP = 3,
  ST_MSP = 4,
  ST_CID = 5,
  ST_Z = 6,
  ST_MARK = 7,
  ST_SIGHT = 8,
  ST_POWER = 9,
  ST_IMP = 10,
  ST_DEF = 11,
  ST_IMPD = 12,
  ST_STOP = 13,
  ST_GETSC = 14,
  ST_COUNT = 15,
};

enum eSystemStatus : int {
  SY_TIME = 0,
  SY_SCROLLX = 1,
  SY_SCROLLY = 2,
  SY_SCORE = 3,
  SY_LIFE = 4,
  SY_COUNT = 5,
};

// Fields of the chara's run-time copy of its definition that flows switch and test.
enum eDefField : int {
  DF_TRANSPARENT = 18,
  DF_FLYING = 30,
  DF_FIXED_FACING = 31,
  DF_INVINCIBLE = 32,
  DF_GIANT = 35,
  DF_SCROLL_SYNC = 36,
};

// Stored life count meaning "infinite".
constexpr int32_t INFINITE_LIVES = 999999;

// Range a status is clamped to when it is assigned (hp/sp up to the chara's maximum).
struct cStatusRange {
  int32_t nMin;
  int32_t nMax;
};
cStatusRange CharaStatusRange(int status, int32_t maxValue);
cStatusRange SystemStatusRange(int status, bool infiniteLives);

class cFlowChara {
 public:
  virtual ~cFlowChara() = default;

  // --- identity ---
  virtual bool IsPlayerOperated() const = 0;  // operator 0
  virtual int PlayerNo() const { return 0; }
  virtual bool IsHero() const = 0;
  virtual bool IsBlockChara() const { return false; }
  virtual int Force() const { return 0; }
  virtual int ScaleValue() const = 0;      // k of (base + factor × k)
  virtual bool IsDying() const { return false; }
  virtual bool IsRemoved() const { return false; }  // unlinked while its flows ran
  virtual bool IsActive() const { return true; }
  virtual bool IsOnScreen() const { return true; }
  virtual int SerialNo() const { return 0; }

  // The chara's flows with their run state (owned by the flow runtime).
  virtual cFlowRunSet& Flows() = 0;

  // Life points and the removal mark, read after every flow of a step: straight
  // from the chara's fields when the adapter points at them, else as above.
  int32_t HP() const { return m_pHP ? *m_pHP : Status(ST_HP, 0); }
  bool Removed() const { return m_pRemoved ? *m_pRemoved != 0 : IsRemoved(); }

  // --- statuses ---
  // Raw value of a status (ST_*); varIndex is used by ST_VARIABLE only.
  virtual int32_t Status(int status, int varIndex) const = 0;
  // Stores an already clamped value with the status's own width.
  virtual void StoreStatus(int status, int varIndex, int32_t value) = 0;
  // Damage and healing handling (hp) and the special points (sp) with the
  // difference d; flag is the status operation's parameter 16. Updates the gauges.
  virtual void ChangeHP(int32_t d, int flag) {
    (void)flag;
    int32_t v = Status(ST_HP, 0) + d;
    if (v < 0) v = 0;
    if (v > Status(ST_MHP, 0)) v = Status(ST_MHP, 0);
    StoreStatus(ST_HP, 0, v);
  }
  virtual void ChangeSP(int32_t d) {
    int32_t v = Status(ST_SP, 0) + d;
    if (v < 0) v = 0;
    if (v > Status(ST_MSP, 0)) v = Status(ST_MSP, 0);
    StoreStatus(ST_SP, 0, v);
  }
  // Starts the life (which 0) or special (1) gauge animation for a change made by code.
  virtual void StartGauge(int which, int32_t diff) { (void)which; (void)diff; }
  // The sight status changed: recompute the derived sight value.
  virtual void SightChanged() {}
  // Protected against status changes (status operation parameter 17).
  virtual bool IsProtected() const { return false; }

  // Definition copy fields (DF_*), the vanished mark, the giant scale and flight.
  virtual int DefField(int field) const = 0;
  virtual void SetDefField(int field, int value) = 0;
  virtual void MarkVanished() {}
  virtual void Rescale(int newScale) { SetDefField(DF_GIANT, newScale); }
  virtual void SetFlyingHero(int flying) { SetDefField(DF_FLYING, flying); }
  virtual void SetScrollSync(int value) { SetDefField(DF_SCROLL_SYNC, value); }
  virtual bool ScrollSync() const { return DefField(DF_SCROLL_SYNC) != 0; }
  // Graphic triple, basic animation set, overlays.
  virtual void SetGraphic(int kind, int number, int option) { (void)kind; (void)number; (void)option; }
  virtual int AnimeSet() const { return 0; }
  virtual void SetAnimeSet(int set) { (void)set; }
  virtual void AddOverlay(int anime, int flowSerial) { (void)anime; (void)flowSerial; }
  virtual void RemoveOverlays(int flowSerial) { (void)flowSerial; }
  virtual void FreezeOverlays(int flowSerial, bool frozen) { (void)flowSerial; (void)frozen; }
  virtual void StepOverlays() {}
  // Command sound (a data sound number; 0 none).
  virtual void PlaySound(int sound) { (void)sound; }

  // --- target ---
  virtual cFlowChara* Target() const = 0;
  virtual void SetTarget(cFlowChara* target) { (void)target; }

  // --- geometry (grid pixels) ---
  virtual int Facing() const = 0;  // 0 left, 1 right
  virtual int InitialFacing() const { return Facing(); }  // of the definition
  virtual void SetFacing(int facing) = 0;
  virtual bool Flying() const { return DefField(DF_FLYING) != 0; }
  virtual bool FacingFixed() const { return DefField(DF_FIXED_FACING) != 0; }
  virtual double Left() const = 0;
  virtual double Top() const = 0;
  virtual double Width() const = 0;
  virtual double Height() const = 0;
  virtual void SetPosition(double left, double top) = 0;
  // Whole-pixel centre (left + width / 2, top + height / 2).
  virtual int CentreX() const { return static_cast<int>(Left() + Width() / 2); }
  virtual int CentreY() const { return static_cast<int>(Top() + Height() / 2); }
  virtual double PlacedX() const { return 0; }  // centre where the chara was placed
  virtual double PlacedY() const { return 0; }
  virtual bool StandingOnBlock() const { return false; }  // block or block chara under the feet
  virtual int LastBlockSide() const { return -1; }       // -1 none, 0 left, 1 right

  // --- motion of the sub-step (pixels per sub-step) ---
  virtual double& Vx() = 0;
  virtual double& Vy() = 0;
  virtual double& InertiaX() = 0;
  virtual double& InertiaY() = 0;
  virtual double& KnockX() = 0;
  virtual double& KnockY() = 0;
  virtual void SetInertiaDecay(int axis, bool on) { (void)axis; (void)on; }
  virtual void SetGravityOff(bool off) { (void)off; }
  virtual bool MovedByCommand() const = 0;
  virtual void SetMovedByCommand(bool moved) = 0;
  // Start of the sub-step: base speeds (0 or the auto-scroll steps), decay on,
  // gravity on, the moved flag cleared.
  virtual void ResetSubStepMotion() {
    Vx() = 0;
    if (Flying()) Vy() = 0;
    SetInertiaDecay(0, true);
    SetInertiaDecay(1, true);
    SetGravityOff(false);
    SetMovedByCommand(false);
  }
  // Animation actions: 0 standing, 1 walking, 2 flying, 3 moving in flight.
  virtual void SetAction(int action) { (void)action; }
  // A movement command moved the chara in this sub-step: the walking (flying) action.
  virtual void ShowMoving() {
    SetMovedByCommand(true);
    SetAction(Flying() ? 3 : 1);
  }
  // End of the flow step: a chara that no command moved and that keeps no
  // inertia stands (hovers).
  virtual void SettleAction() {
    if (!MovedByCommand() && InertiaX() == 0 && InertiaY() == 0) SetAction(Flying() ? 2 : 0);
  }
  // Adds a command's velocity of the sub-step.
  virtual void AddVelocity(double vx, double vy) {
    Vx() += vx;
    Vy() += vy;
  }
  // Wall flag of the horizontal block collision, with the block chara that stopped it.
  virtual bool WallHit() const { return false; }
  virtual cFlowChara* WallChara() const { return nullptr; }
  virtual void ClearWallHit() {}
  virtual double MovedX() const { return 0; }  // horizontal movement of this sub-step
  // Cells under the feet for the walk command: solid for this chara?
  virtual bool SolidUnder(int column, int row) const { (void)column; (void)row; return true; }
  // The cells just under the left and the right end of the feet: solid?
  virtual void GroundUnderFeet(bool& solidLeft, bool& solidRight) const {
    double bottom = Top() + Height() - 1;
    int row = static_cast<int>((bottom + 1.1) / 32);
    int colL = static_cast<int>(Left()) >> 5;
    int colR = static_cast<int>(Left() + Width() - 1) >> 5;
    solidLeft = SolidUnder(colL, row);
    solidRight = SolidUnder(colR, row);
  }
  // Jump request (the chara's jump slot) for a running jump command.
  virtual void RequestJump(cCmdRun& entry) { (void)entry; }
  // Screen pin of a warp to screen coordinates.
  virtual void SetScreenPin(bool pinX, double x, bool pinY, double y) { (void)pinX; (void)x; (void)pinY; (void)y; }
  virtual void ReleaseScreenPin() {}
  // After a warp: the hit rectangles follow the position; may the chara stand here?
  virtual void RefreshHitRects() {}
  virtual bool PlaceAllowed() const { return true; }
  // Box left/top for a placement on a stage cell (absolute warp).
  virtual void PlaceOnCell(int cellX, int cellY) {
    SetPosition((cellX + 10) * 32.0 + 0.5, (cellY + 10) * 32.0);
  }

 protected:
  // Set by an adapter whose Status(ST_HP, 0) and IsRemoved() just read these.
  const int32_t* m_pHP = nullptr;
  const int* m_pRemoved = nullptr;
};

class cFlowWorld {
 public:
  virtual ~cFlowWorld() = default;

  virtual int SubSteps() const { return 1; }  // n
  virtual int SubStepIndex() const { return 1; }  // 1..n within the frame
  virtual double GravityStep() const { return 0.5; }  // stage gravity per sub-step
  virtual long long SubStepTotal() const { return 0; }
  // The stage's random generator (the C run-time sequence).
  virtual int Rand() = 0;

  // Common variables (the game record) and stage variables, by checked access.
  virtual int32_t& CommonVar(int index) = 0;
  virtual int32_t& StageVar(int index) = 0;

  // System values (SY_*), raw; the setter applies side effects (scroll speed).
  virtual int32_t SystemValue(int which) const = 0;
  virtual void SetSystemValue(int which, int32_t value) = 0;
  virtual bool InfiniteLives() const { return SystemValue(SY_LIFE) == INFINITE_LIVES; }
  virtual bool HasTimeLimit() const { return true; }
  virtual int AutoScrollOn(int axis) const { (void)axis; return 0; }
  virtual void SetAutoScroll(int axis, int on) { (void)axis; (void)on; }
  virtual double AutoScrollStep(int axis) const { (void)axis; return 0; }  // 0 while held
  virtual double CameraX() const { return 0; }
  virtual double CameraY() const { return 0; }
  virtual double GridWidth() const { return 1e9; }
  virtual double GridHeight() const { return 1e9; }
  virtual bool InsideStage(double l, double t, double r, double b) const { (void)l; (void)t; (void)r; (void)b; return true; }

  // The hero of player 1, and the input record of a player.
  virtual cFlowChara* Hero() = 0;
  virtual const cInputState& Input(int player) = 0;

  // Charas of a force list, in list order (for the target search).
  virtual int ForceCount(int force) const { (void)force; return 0; }
  virtual cFlowChara* ForceChara(int force, int i) { (void)force; (void)i; return nullptr; }

  // A chara other than the one running the command lost its life points.
  virtual void NotifyDeath(cFlowChara* c) { (void)c; }
  // The removal pass is needed (a vanish of another chara).
  virtual void RequestRemovalPass() {}
  // Stage clear (command 17): where to go next (mode 0 next stage, 1 stage
  // number, 2 stage file path, 3 world clear), then the scene ends with a clear.
  virtual void RequestClear(int mode, int number, const std::string& path) { (void)mode; (void)number; (void)path; }
  virtual void SetEndRequest(int request) { (void)request; }
  // Game wait of the given frames (command 18).
  virtual void GameWait(int frames) { (void)frames; }
  // Runs the effect commands of an item (command 24) on the hero.
  virtual int GiveItem(int palette, int index) { (void)palette; (void)index; return 0; }
  // Rebuilds the hero after a change of giant scale.
  virtual void RefreshHero() {}
  // Width and height of the world map (command 17).
  virtual int WorldMapWidth() const { return 1 << 30; }
  virtual int WorldMapHeight() const { return 1 << 30; }
  // Stage number of "next stage" (command 17).
  virtual int StageCount() const { return 0; }
};

}  // namespace k4
