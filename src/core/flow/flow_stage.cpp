// The flow runtime on the stage scene.
#include "flow/flow_stage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "flow/expr.h"
#include "data/common_palette.h"
#include "flow/flow_run.h"
#include "data/world_map_data.h"
#include "stage/state_log.h"
#include "base/log.h"
#include "data/game_record.h"
#include "stage/chara.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// Connects the flow runtime to the stage scene. Flow code sees a cChara through cStageFlowChara
// and the stage, input and game record through cStageFlowWorld, while InstallFlowRuntime fills
// g_pFlowWorld and the g_flowBridge callbacks by which the stage calls back into the flows. Each
// adapter is owned by its chara's flow set and created on demand by StageHostOf. Wall contacts
// recorded when a trigger fires are read by the commands of the next step and then cleared.
// Stage() dereferences g_pCurStage, so callers that may run without a stage test that pointer
// first.
cStage& Stage() { return *g_pCurStage; }

// Holds the chara by reference, so it must not outlive it. Other adapters keep raw pointers to
// this one in their follower links, which is why copying is disabled.
class cStageFlowChara final : public cFlowChara {
 public:
  explicit cStageFlowChara(cChara& c) : m_c(c) {
    m_pHP = &m_c.hp;
    m_pRemoved = &m_c.removed;
  }
  // Breaks the links in both directions, since neither side owns the other. A follower's target is
  // cleared only if it is still this chara; one that was changed elsewhere is kept.
  ~cStageFlowChara() override {
    Unfollow();
    for (cStageFlowChara* f : m_followers) {
      f->m_pFollowing = nullptr;
      if (f->m_c.target == &m_c) f->m_c.target = nullptr;
    }
  }
  cStageFlowChara(const cStageFlowChara&) = delete;
  cStageFlowChara& operator=(const cStageFlowChara&) = delete;

  cChara& m_c;
  // Wall flag for the walk command: set when the horizontal collision stopped
  // the chara at a block (the left / right block triggers) or at a block chara
  // (its side contacts when the block-chara trigger fires, with the serial of
  // that block chara); it lasts until the chara's next flow step.
  bool m_bWall = false;
  int m_nWallChara = -1;
  // Follower list: the charas whose target this chara is. m_pFollowing is the
  // chara in whose list this one stands (kept in step with the target).
  std::vector<cStageFlowChara*> m_followers;
  cStageFlowChara* m_pFollowing = nullptr;

  // Removes only the list entry and leaves m_c.target alone, so the caller must set the target
  // itself. A second call does nothing.
  void Unfollow() {
    if (!m_pFollowing) return;
    auto& v = m_pFollowing->m_followers;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    m_pFollowing = nullptr;
  }

  bool IsPlayerOperated() const override { return m_c.op == 0; }
  int PlayerNo() const override { return m_c.playerNo; }
  bool IsHero() const override { return m_c.bHero; }
  bool IsBlockChara() const override { return m_c.isBlockChara != 0; }
  int Force() const override { return m_c.force; }
  // Returns the value fixed when the flows were created, not the present scale, so a later Rescale
  // does not change it.
  int ScaleValue() const override { return m_c.flows ? m_c.flows->nScaleValue : 1; }
  bool IsDying() const override { return m_c.dying != 0; }
  bool IsRemoved() const override { return m_c.removed != 0; }
  bool IsActive() const override { return m_c.active != 0; }
  bool IsOnScreen() const override { return m_c.onScreen != 0; }
  int SerialNo() const override { return m_c.serial; }
  cFlowRunSet& Flows() override { return *m_c.flows; }

  // idx matters only for ST_VARIABLE. An unknown status reads as 0, and StoreStatus ignores it.
  int32_t Status(int s, int idx) const override {
    switch (s) {
      case ST_VARIABLE: return m_c.charaVariables[idx];
      case ST_HP: return m_c.hp;
      case ST_SP: return m_c.sp;
      case ST_MHP: return m_c.maxHp;
      case ST_MSP: return m_c.maxSp;
      case ST_CID: return m_c.charaId;
      case ST_Z: return m_c.layer;
      case ST_MARK: return m_c.markNo;
      case ST_SIGHT: return m_c.sight;
      case ST_POWER: return m_c.contactPower;
      case ST_IMP: return m_c.contactImpact;
      case ST_DEF: return m_c.defence;
      case ST_IMPD: return m_c.impactResistance;
      case ST_STOP: return m_c.def.nStopEase;
      case ST_GETSC: return m_c.scoreValue;
      default: return 0;
    }
  }
  // Values are stored as given, without limits or side effects such as those of ChangeHP. Where
  // def has the same field, both are written so that the live value and the chara's own definition
  // agree.
  void StoreStatus(int s, int idx, int32_t v) override {
    switch (s) {
      case ST_VARIABLE: m_c.charaVariables[idx] = v; break;
      case ST_HP: m_c.hp = v; break;
      case ST_SP: m_c.sp = v; break;
      case ST_MHP: m_c.maxHp = v; break;
      case ST_MSP: m_c.maxSp = v; break;
      case ST_CID: m_c.charaId = v; m_c.def.nCharaID = static_cast<uint8_t>(v); break;
      case ST_Z: m_c.layer = v; m_c.def.nZ = static_cast<uint8_t>(v); break;
      case ST_MARK: m_c.markNo = v; break;
      case ST_SIGHT: m_c.sight = v; m_c.def.nSight = static_cast<uint8_t>(v); break;
      case ST_POWER: m_c.contactPower = v; break;
      case ST_IMP: m_c.contactImpact = v; break;
      case ST_DEF: m_c.defence = v; break;
      case ST_IMPD: m_c.impactResistance = v; break;
      case ST_STOP:
        m_c.def.nStopEase = static_cast<int16_t>(v);
        // v is a percentage spread over dn2: v 50 with dn2 4 gives 0.5 / 4 = 0.125. Without a
        // stage the divisor is 1.
        m_c.inertiaDecay = v * 0.01 / (g_pCurStage ? Stage().dn2 : 1.0);
        break;
      case ST_GETSC: m_c.scoreValue = v; break;
      default: break;
    }
  }
  void ChangeHP(int32_t d, int flag) override { m_c.ChangeHP(d, flag, 1); }
  void ChangeSP(int32_t d) override { m_c.ChangeSP(d, 1); }
  // The amount is not used; a call only shows the gauge again for its full 120 frames.
  void StartGauge(int which, int32_t) override {
    if (which == 0) m_c.hpGaugeFrames = 120;
    else m_c.spGaugeFrames = 120;
  }

  int DefField(int f) const override {
    switch (f) {
      case DF_TRANSPARENT: return m_c.transparent;
      case DF_FLYING: return m_c.flying;
      case DF_FIXED_FACING: return m_c.fixedDirection;
      case DF_INVINCIBLE: return m_c.invincible;
      case DF_GIANT: return m_c.scale;
      case DF_SCROLL_SYNC: return m_c.syncAutoScroll;
      default: return 0;
    }
  }
  // For DF_FLYING and DF_GIANT only def is written, so DefField goes on returning the live value.
  // The live size changes through Rescale, which has to go through SetScale.
  void SetDefField(int f, int v) override {
    switch (f) {
      case DF_TRANSPARENT: m_c.transparent = v; m_c.def.bTransparent = static_cast<uint8_t>(v); break;
      case DF_FLYING: m_c.def.nFlying = static_cast<uint8_t>(v); break;
      case DF_FIXED_FACING: m_c.fixedDirection = v; m_c.def.bFixedFacing = static_cast<uint8_t>(v); break;
      case DF_INVINCIBLE: m_c.invincible = v; m_c.def.nInvincible = static_cast<uint8_t>(v); break;
      case DF_GIANT: m_c.def.nScale = static_cast<uint8_t>(v); break;
      case DF_SCROLL_SYNC: m_c.syncAutoScroll = v; m_c.def.bSyncAutoScroll = static_cast<uint8_t>(v); break;
      default: break;
    }
  }
  // A vanish takes effect in the removal pass that follows the chara's flows,
  // also when the chara made itself vanish.
  void MarkVanished() override {
    m_c.vanish = 1;
    if (g_pCurStage) Stage().removalPending = 1;
  }
  // The scale is held to 1..64, so 0 becomes 1 and 100 becomes 64. An unchanged scale skips
  // SetScale.
  void Rescale(int k) override {
    if (k < 1) k = 1;
    if (k > 64) k = 64;
    if (k != m_c.scale) m_c.SetScale(k, m_c.scale);
  }
  // Acts on the stage's hero, whichever chara this adapter stands for.
  void SetFlyingHero(int flying) override {
    if (!g_pCurStage) return;
    Stage().Hero().SetMovementType(flying);
  }
  void SetScrollSync(int v) override { m_c.syncAutoScroll = v; }
  bool ScrollSync() const override { return m_c.syncAutoScroll != 0; }
  void SetGraphic(int kind, int number, int option) override {
    m_c.def.nGraphicKind = static_cast<uint8_t>(kind);
    m_c.def.nGraphic = static_cast<int16_t>(number);
    m_c.def.nGraphicOption = static_cast<int16_t>(option);
  }
  int AnimeSet() const override { return m_c.def.nAnimeSet; }
  void SetAnimeSet(int set) override {
    m_c.def.nAnimeSet = static_cast<int16_t>(set);
    // The base animation is restarted because the one now playing was chosen from the previous
    // set.
    m_c.StartBaseAnime(1);
  }
  void PlaySound(int sound) override {
    if (g_pCurStage) Stage().PlayDataSound(sound);
  }

  cFlowChara* Target() const override;
  // The old link must go before the new one is made, or this chara would stand in two follower
  // lists. Null just clears the target. Any other t must be a stage adapter, as the cast is not
  // checked.
  void SetTarget(cFlowChara* t) override {
    Unfollow();
    auto* to = static_cast<cStageFlowChara*>(t);
    m_c.target = to ? &to->m_c : nullptr;
    if (to) {
      if (std::find(to->m_followers.begin(), to->m_followers.end(), this) == to->m_followers.end())
        to->m_followers.push_back(this);
      m_pFollowing = to;
    }
  }

  // --- animation overlays ---
  void AddOverlay(int anime, int flowSerial) override {
    const auto& lines = g_db.vAnimeTimelines;
    // Entry 0 means no animation; entries past the database are ignored as well.
    if (anime <= 0 || anime >= lines.size()) return;
    cFlowOverlay o;
    o.nAnime = anime;
    o.nFlowSerial = flowSerial;
    // The player takes a list of timelines, so the single one is wrapped in a list and started as
    // sequence 0.
    cGuardedVector<const cGuardedVector<cTimelineStep>*> one;
    one.push_back(&lines[anime]);
    o.player.LoadTimelines(one);
    o.player.Start(0, 1);
    // The pattern is taken at once, so the overlay can be drawn before its first step.
    o.nPattern = o.player.Current();
    m_c.flows->overlays.push_back(std::move(o));
  }
  void RemoveOverlays(int flowSerial) override {
    auto& v = m_c.flows->overlays;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const cFlowOverlay& o) { return o.nFlowSerial == flowSerial; }),
            v.end());
  }
  void FreezeOverlays(int flowSerial, bool frozen) override {
    auto& v = m_c.flows->overlays;
    if (frozen)  // a pause drops the overlays that have ended
      v.erase(std::remove_if(v.begin(), v.end(),
                             [&](const cFlowOverlay& o) { return o.nFlowSerial == flowSerial && o.bEnded; }),
              v.end());
    for (cFlowOverlay& o : v)
      if (o.nFlowSerial == flowSerial) o.bFrozen = frozen ? 1 : 0;
  }
  // Frozen overlays neither advance nor disappear. One that finishes is marked and removed in the
  // same pass, so an overlay never loops by itself here.
  void StepOverlays() override {
    auto& v = m_c.flows->overlays;
    if (v.empty()) return;
    for (cFlowOverlay& o : v) {
      if (o.bFrozen || o.bEnded) continue;
      int32_t p = o.player.Step();
      if (p == ANIME_FINISHED) o.bEnded = 1;
      else o.nPattern = p;
    }
    v.erase(std::remove_if(v.begin(), v.end(), [](const cFlowOverlay& o) { return o.bEnded && !o.bFrozen; }),
            v.end());
  }

  int Facing() const override { return m_c.direction; }
  int InitialFacing() const override { return m_c.def.nFacing; }
  void SetFacing(int f) override { m_c.direction = f; }
  bool Flying() const override { return m_c.flying != 0; }
  bool FacingFixed() const override { return m_c.fixedDirection != 0; }
  double Left() const override { return m_c.left; }
  double Top() const override { return m_c.top; }
  double Width() const override { return m_c.width; }
  double Height() const override { return m_c.height; }
  void SetPosition(double l, double t) override {
    m_c.left = l;
    m_c.top = t;
    // The edges are derived from left and top, and collision tests such as BlockCharaAtSide read
    // them, so they must follow every move.
    m_c.RefreshEdges();
  }
  // Centre of the placement cell in pixels: cells are 32 wide, behind a margin of 10 cells. nX 3
  // gives 13 * 32 + 16 = 432.
  double PlacedX() const override { return (m_c.def.nX + 10) * 32.0 + 16; }
  double PlacedY() const override { return (m_c.def.nY + 10) * 32.0 + 16; }
  bool StandingOnBlock() const override { return !m_c.airborne; }
  int LastBlockSide() const override { return m_c.lastBlockSide; }

  double& Vx() override { return m_c.vx; }
  double& Vy() override { return m_c.vy; }
  double& InertiaX() override { return m_c.inertiaX; }
  double& InertiaY() override { return m_c.inertiaY; }
  double& KnockX() override { return m_c.knockX; }
  double& KnockY() override { return m_c.knockY; }
  void SetInertiaDecay(int axis, bool on) override { (axis == 0 ? m_c.inertiaDecayX : m_c.inertiaDecayY) = on ? 1 : 0; }
  void SetGravityOff(bool off) override { m_c.gravityOff = off ? 1 : 0; }
  bool MovedByCommand() const override { return m_c.movedThisSubStep != 0; }
  // Clearing affects only the sub-step mark; movedThisFrame stays set once any sub-step has moved
  // the chara.
  void SetMovedByCommand(bool moved) override {
    m_c.movedThisSubStep = moved ? 1 : 0;
    if (moved) m_c.movedThisFrame = 1;
  }
  void ResetSubStepMotion() override {}  // the stage's start of sub-step did it
  void SetAction(int action) override {
    // Switching restarts the animation, so it is done only on a real change. The player's sequence
    // is compared too, because it can differ from the remembered action.
    if (m_c.animeAction != action || m_c.anime.Sequence() != action) {
      m_c.animeAction = action;
      m_c.anime.Switch(action, 1);
    }
  }
  void ShowMoving() override {
    SetMovedByCommand(true);
    SetAction(m_c.flying != 0 ? 3 : 1);
  }
  // Returns to the resting action, 2 when flying and 0 otherwise, but only if no command moved the
  // chara in this sub-step and no inertia is left.
  void SettleAction() override {
    if (!m_c.movedThisSubStep && m_c.inertiaX == 0 && m_c.inertiaY == 0) SetAction(m_c.flying != 0 ? 2 : 0);
  }
  void AddVelocity(double vx, double vy) override {
    m_c.vx += vx;
    m_c.vy += vy;
  }
  bool WallHit() const override { return m_bWall; }
  // The block chara is looked up by serial each time, because it may have been removed since the
  // contact and a stored pointer would dangle.
  cFlowChara* WallChara() const override {
    if (!m_bWall || m_nWallChara < 0 || !g_pCurStage) return nullptr;
    for (cStageChara* b : Stage().blockCharaList)
      if (b->serial == m_nWallChara && !b->removed) return FlowCharaOf(b);
    return nullptr;
  }
  void ClearWallHit() override {
    m_bWall = false;
    m_nWallChara = -1;
  }
  double MovedX() const override { return m_c.left - m_c.prevBox.left; }
  // Cells outside the grid take the property of the nearest edge cell, and without a stage
  // everything counts as solid.
  bool SolidUnder(int column, int row) const override {
    if (!g_pCurStage) return true;
    cBlockGrid& g = Stage().grid;
    // The stage width plus the margin of 10 cells on either side: width 50 gives 70 columns, so
    // column 75 is read as 69.
    int cols = g.width + 20;
    column = std::clamp(column, 0, cols - 1);
    row = std::clamp(row, 0, g.rows - 1);
    return g.PropertyFor(g.IndexOfCell(column, row), m_c.force) != BLOCK_NONE;
  }
  void GroundUnderFeet(bool& solidLeft, bool& solidRight) const override {
    double bottom = m_c.top + m_c.height - 1;
    // Looks just below the last pixel row of the chara. Top 100 and height 60 give bottom 159, and
    // 160.1 / 32 selects row 5.
    int row = static_cast<int>((bottom + 1.1) / 32);
    // Shifting by 5 divides by 32. With left 40 and width 60 the columns are 1 and 3; only these
    // two ends are tested, not column 2 between them.
    int colL = static_cast<int>(m_c.left) >> 5;
    int colR = static_cast<int>(m_c.left + m_c.width - 1) >> 5;
    solidLeft = SolidUnder(colL, row);
    solidRight = SolidUnder(colR, row);
  }
  // Param 0 selects the control: 1 lets the keys adjust the height, 2 uses the speed pairs. The
  // chara receives all values and decides with them.
  void RequestJump(cCmdRun& e) override {
    if (!g_pCurStage) return;
    cStage& s = Stage();
    cJumpRequest j;
    int control = e.Param(0);
    j.height = e.Param(2);
    j.keyAdjust = control == 1;
    j.bySpeed = control == 2;
    j.highSpeed = e.Param(1);
    j.highHeight = e.Param(2);
    j.lowSpeed = e.Param(3);
    j.lowHeight = e.Param(4);
    j.sound = e.pCmd->nSound;
    // Dates the request back by the steps this command has already made, so the jump counts from
    // the command's start.
    j.startSubStep = s.subStepTotal - e.nStep;
    // The keys to watch come from the last key condition of the running flow, the one MatchKeys
    // tests against the present. Without key conditions both masks keep their initial value.
    if (control != 0 && g_pFlowRun && g_pFlowRun->pFlow && !g_pFlowRun->pFlow->vKeys.empty()) {
      const cFlowKey& k = g_pFlowRun->pFlow->vKeys[g_pFlowRun->pFlow->vKeys.size() - 1];
      static const uint16_t kDirBits[10] = {0, 1, 2, 4, 8, 5, 9, 6, 10, 15};
      for (int key = 0; key < k.vKeys.size(); ++key) {
        if (k.vKeys[key] != 1) continue;
        int slot = key;
        if (k.bRelative && m_c.direction == 0 && slot < 10) {
          // The same left-right swap as MirrorKey, needed so that the watched keys are those that
          // actually started the flow when the chara faces direction 0.
          static const int kMirror[10] = {0, 2, 1, 3, 4, 7, 8, 5, 6, 9};
          slot = kMirror[slot];
        }
        // Several required keys are combined into one mask. Button slots 11..18 map to bits 0..7,
        // so slot 13 sets bit 2; slot 10 falls in neither range and adds nothing.
        if (slot < 10) j.keyDirs = static_cast<uint16_t>(j.keyDirs | kDirBits[slot]);
        else if (slot >= 11 && slot <= 18) j.keyButtons = static_cast<uint16_t>(j.keyButtons | (1u << (slot - 11)));
      }
    }
    m_c.JumpRequest(j);
  }
  void SetScreenPin(bool pinX, double x, bool pinY, double y) override {
    m_c.screenPinX = pinX ? 1 : 0;
    m_c.screenPinXValue = x;
    m_c.screenPinY = pinY ? 1 : 0;
    m_c.screenPinYValue = y;
  }
  void ReleaseScreenPin() override { m_c.screenPinX = m_c.screenPinY = 0; }
  void RefreshHitRects() override {
    m_c.RefreshAll();
    if (g_pCurStage) Stage().ComputeScreenRect(m_c);
  }
  // Tests the chara's present box, so the caller has to move it first and move it back on false.
  // Only the four corners are checked against the map, but the whole box against block charas.
  bool PlaceAllowed() const override {
    if (!g_pCurStage) return true;
    if (m_c.flying && m_c.flyBlockMode == 0) return true;
    cStage& s = Stage();
    // The far corner is the last pixel inside the box: left 64 and width 32 give 95, still cell 2,
    // where 96 would already touch cell 3.
    const double xs[2] = {m_c.left, m_c.left + m_c.width - 1};
    const double ys[2] = {m_c.top, m_c.top + m_c.height - 1};
    for (double x : xs)
      for (double y : ys)
        if (s.grid.PropertyFor(s.grid.IndexOfPixel(x, y), m_c.force) != BLOCK_NONE) return false;
    cRect box = m_c.Box();
    for (auto& up : s.charas) {
      if (up.get() == &m_c || !up->isBlockChara || up->removed || !up->active) continue;
      if (RectsOverlap(box, up->Box())) return false;
    }
    return true;
  }
  // Centres the chara horizontally and puts its feet on the cell's lower edge. Cell 2 with width
  // 20 gives 384 + 6 + 0.5 = 390.5; row 4 with height 40 gives 448 - 8 = 440, so the bottom lies
  // at 480.
  void PlaceOnCell(int cellX, int cellY) override {
    SetPosition((cellX + 10) * 32.0 + (32 - m_c.width) / 2 + 0.5, (cellY + 10) * 32.0 + (32 - m_c.height));
  }
};

// The chara's adapter when its flow state is there and belongs to it (null otherwise).
inline cStageFlowChara* ReadyHost(cChara& c) {
  if (!c.flows) return nullptr;
  auto* h = static_cast<cStageFlowChara*>(c.flows->pHost.get());
  return h && &h->m_c == &c ? h : nullptr;
}

// Replacing an adapter made for another chara destroys it, which also unlinks its target and
// followers. Runs already in the set are kept.
void MakeFlowState(cChara& c) {
  if (!c.flows) c.flows = std::make_shared<cFlowRunSet>();
  if (!c.flows->pHost || &static_cast<cStageFlowChara*>(c.flows->pHost.get())->m_c != &c)
    c.flows->pHost = std::make_unique<cStageFlowChara>(c);
}

// The usual case returns at once; only a chara without a matching adapter pays for creating one.
// The result is never null.
inline cStageFlowChara* StageHostOf(cChara& c) {
  if (cStageFlowChara* h = ReadyHost(c)) return h;
  MakeFlowState(c);
  return static_cast<cStageFlowChara*>(c.flows->pHost.get());
}

void EnsureFlowState(cChara& c) { StageHostOf(c); }

// Defined after the class because it needs StageHostOf, which creates adapters.
cFlowChara* cStageFlowChara::Target() const { return m_c.target ? StageHostOf(*m_c.target) : nullptr; }

// One object serves all stages, as it looks up the current stage on each call. Only the scroll
// speeds are kept here, and stageChanged reloads them.
class cStageFlowWorld : public cFlowWorld {
 public:
  int m_scrollSpeed[2] = {0, 0};  // tenths of a pixel per frame

  int SubSteps() const override { return g_pCurStage ? Stage().n : 1; }
  int SubStepIndex() const override { return g_pCurStage ? Stage().subStep : 1; }
  double GravityStep() const override { return g_pCurStage ? Stage().gravityStep : 0.5; }
  long long SubStepTotal() const override { return g_pCurStage ? Stage().subStepTotal : 0; }
  int Rand() override { return g_pCurStage ? Stage().random.Next() : 0; }
  int32_t& CommonVar(int i) override { return g_gameRecord.vVariables[i]; }
  // Callers get a reference they may write to. Without a stage it refers to a dummy that is zeroed
  // on every call, so such writes are lost.
  int32_t& StageVar(int i) override {
    static int32_t s_none = 0;
    if (!g_pCurStage) return s_none = 0;
    return Stage().stageVariables[i];
  }
  int32_t SystemValue(int w) const override {
    switch (w) {
      case SY_TIME: return g_pCurStage ? Stage().timeLeft : 0;
      case SY_SCROLLX: return m_scrollSpeed[0];
      case SY_SCROLLY: return m_scrollSpeed[1];
      case SY_SCORE: return g_gameRecord.nStageScore;
      case SY_LIFE: return g_gameRecord.nLives;
      default: return 0;
    }
  }
  void SetSystemValue(int w, int32_t v) override {
    switch (w) {
      case SY_TIME: if (g_pCurStage) Stage().timeLeft = v; break;
      case SY_SCROLLX:
      case SY_SCROLLY: {
        int axis = w == SY_SCROLLX ? 0 : 1;
        // The speed is remembered even while automatic scrolling is off, because SetAutoScroll
        // uses it when scrolling is switched on later. A running scroll takes it over at once.
        m_scrollSpeed[axis] = v;
        if (g_pCurStage) {
          cScrollAxis& a = axis == 0 ? Stage().scrollX : Stage().scrollY;
          if (a.autoScroll) a.SetAutoScroll(1, v, Stage().n);
        }
        break;
      }
      case SY_SCORE: g_gameRecord.nStageScore = v; break;
      case SY_LIFE: g_gameRecord.nLives = v; break;
      default: break;
    }
  }
  bool HasTimeLimit() const override { return g_pCurStage && !Stage().noTimeLimit; }
  int AutoScrollOn(int axis) const override {
    if (!g_pCurStage) return 0;
    return (axis == 0 ? Stage().scrollX : Stage().scrollY).autoScroll;
  }
  void SetAutoScroll(int axis, int on) override {
    if (!g_pCurStage) return;
    (axis == 0 ? Stage().scrollX : Stage().scrollY).SetAutoScroll(on, m_scrollSpeed[axis], Stage().n);
  }
  double AutoScrollStep(int axis) const override {
    if (!g_pCurStage) return 0;
    return (axis == 0 ? Stage().scrollX : Stage().scrollY).EffectiveAutoStep();
  }
  double CameraX() const override { return g_pCurStage ? Stage().scrollX.pos : 0; }
  double CameraY() const override { return g_pCurStage ? Stage().scrollY.pos : 0; }
  double GridWidth() const override { return g_pCurStage ? Stage().scrollX.gridExtent : 1e9; }
  double GridHeight() const override { return g_pCurStage ? Stage().scrollY.gridExtent : 1e9; }
  // Start edges are included and end edges excluded: with an end at 960, a right edge of 959.5 is
  // inside and 960 is not.
  bool InsideStage(double l, double t, double r, double b) const override {
    if (!g_pCurStage) return true;
    const cScrollAxis& x = Stage().scrollX;
    const cScrollAxis& y = Stage().scrollY;
    return l >= x.stageStart && r < x.stageEnd && t >= y.stageStart && b < y.stageEnd;
  }
  cFlowChara* Hero() override { return g_pCurStage && !Stage().heroes.empty() ? FlowCharaOf(&Stage().Hero()) : nullptr; }
  const cInputState& Input(int player) override {
    static cInputState s_none;
    if (!g_pCurStage) return s_none;
    // An unknown player number falls back to the first player's input.
    if (player < 0 || player >= static_cast<int>(Stage().input.size())) player = 0;
    return Stage().input[static_cast<size_t>(player)];
  }
  int ForceCount(int f) const override {
    if (!g_pCurStage || f < 0 || f >= FORCES) return 0;
    return static_cast<int>(Stage().groupLists[static_cast<size_t>(f)].size());
  }
  // Needs a current stage and an index below ForceCount. Removed charas are still counted there
  // but come back as null, so loops must test each result.
  cFlowChara* ForceChara(int f, int i) override {
    cChara* c = Stage().groupLists[static_cast<size_t>(f)][static_cast<size_t>(i)];
    return c && !c->removed ? FlowCharaOf(c) : nullptr;
  }
  void NotifyDeath(cFlowChara*) override {
    if (g_pCurStage) Stage().removalPending = 1;
  }
  void RequestRemovalPass() override {
    if (g_pCurStage) Stage().removalPending = 1;
  }
  // From part 3, mode 0 leads to part 4, mode 2 stays at 3 and adds the path, and an unlisted mode
  // gives 0. The path is emptied in other modes so that an earlier request cannot leave one
  // behind.
  void RequestClear(int mode, int number, const std::string& path) override {
    if (!g_pCurStage) return;
    cStage& s = Stage();
    int part = g_gameRecord.nPartNo;
    switch (mode) {
      case 0: s.nextPart = part + 1; break;  // "次のステージへ"
      case 1: s.nextPart = number; break;    // "番号で指定"
      case 2: s.nextPart = part; break;      // "パスで指定"
      default: s.nextPart = 0; break;        // "ワールドクリア"
    }
    s.nextStagePath = mode == 2 ? path : std::string();
    StateLogNote(StrPrintf("Clear %d next part %d", mode, s.nextPart));
  }
  void SetEndRequest(int r) override {
    if (g_pCurStage) Stage().endRequest = r;
  }
  int GiveItem(int palette, int index) override {
    if (!g_pCurStage || Stage().heroes.empty()) return 0;
    const cGuardedVector<cItemData>& items = palette == 0 ? g_commonPalette.vItems : Stage().data.vItemPalette;
    // An empty palette gives nothing and returns 0, so the indexing below always has at least one
    // item to work on.
    if (items.empty()) return 0;
    return RunItemEffectsOnHero(Stage().Hero(), items[index].vEffects);
  }
  int WorldMapWidth() const override { return g_worldMap.nWidth; }
  int WorldMapHeight() const override { return g_worldMap.nHeight; }
  void GameWait(int frames) override {
    if (!g_pCurStage) return;
    cStage& s = Stage();
    // Starts from a fresh wait, so no settings of an earlier wait remain. RunWait is called from
    // within the command.
    s.wait = cStageWait{};
    s.wait.kind = WAIT_GAME;
    s.wait.timeout = frames;
    s.RunWait();
  }
};

cStageFlowWorld g_stageFlowWorld;

// The block chara that stopped c at its side in this sub-step's block-chara
// collision: c's box ends 1.5 pixels before it (give or take the push-back out
// of map cells) on the side of the contact, and they overlap vertically.
cChara* BlockCharaAtSide(const cChara& c) {
  if (!g_pCurStage) return nullptr;
  cChara* best = nullptr;
  // Upper limit for the deviation from the expected distance. With c.right 100, b.left 101.5
  // deviates by 0 and is taken, while 106 deviates by 4.5 and is not.
  double bestGap = 4;
  for (cStageChara* b : Stage().blockCharaList) {
    if (b == &c || b->removed || b->dying || !b->active) continue;
    if (b->bottom < c.top || b->top > c.bottom) continue;
    // Stays this large if c has no side contact, so nothing is chosen then.
    double gap = 1e9;
    if (c.contactR) gap = std::min(gap, std::fabs(b->left - c.right - 1.5));
    if (c.contactL) gap = std::min(gap, std::fabs(c.left - b->right - 1.5));
    if (gap < bestGap) {
      bestGap = gap;
      best = b;
    }
  }
  return best;
}


}  // namespace

cFlowChara* FlowCharaOf(cChara* c) {
  if (!c) return nullptr;
  return StageHostOf(*c);
}

// The most recently started overlay that has not ended wins, hence the backward search; frozen
// ones still count. On false the two outputs are left untouched.
bool FlowOverlayPattern(const cChara& c, int& anime, int& pattern) {
  if (!c.flows) return false;
  const auto& v = c.flows->overlays;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    if (it->bEnded) continue;
    anime = it->nAnime;
    pattern = it->nPattern;
    return true;
  }
  return false;
}

int FollowerCount(cChara& c) {
  EnsureFlowState(c);
  return static_cast<int>(static_cast<cStageFlowChara*>(c.flows->pHost.get())->m_followers.size());
}

int RunItemEffectsOnHero(cChara& hero, const cGuardedVector<cCommand>& commands) {
  return RunItemEffects(*FlowCharaOf(&hero), commands);
}

void InstallFlowRuntime() {
  g_pFlowWorld = &g_stageFlowWorld;
  g_flowBridge.initFlows = [](cChara& c) {
    // The old set is dropped first, so old runs, overlays and serial numbers do not mix with the
    // new ones. The scale value is set before InitFlowRuns, so ScaleValue already answers
    // correctly while the commands are prepared.
    c.flows.reset();
    EnsureFlowState(c);
    c.flows->nScaleValue = std::max(1, c.scale);
    InitFlowRuns(*c.flows->pHost, c.def.vFlows);
  };
  g_flowBridge.fireTrigger = [](cChara& c, int kind, cChara*) {
    // Most triggers find no flow to start: leave at once unless the wall flag is concerned.
    const bool wall = kind == TRIG_BLOCK_LEFT || kind == TRIG_BLOCK_RIGHT || kind == TRIG_BLOCKCHARA_HIT;
    // A chara without a flow set passes on, since StageHostOf below creates one. Wall triggers
    // pass as well, because the walk command needs the flag even if no flow answers the trigger.
    if (!wall && c.flows && !TriggerMayStart(*c.flows, kind)) return;
    cStageFlowChara* sc = StageHostOf(c);
    if (kind == TRIG_BLOCK_LEFT || kind == TRIG_BLOCK_RIGHT) sc->m_bWall = true;
    if (kind == TRIG_BLOCKCHARA_HIT && (c.contactL || c.contactR) && !c.flying) {
      sc->m_bWall = true;
      // If no block chara is near enough, the wall flag stands alone and the stored serial is not
      // changed.
      if (cChara* b = BlockCharaAtSide(c)) sc->m_nWallChara = b->serial;
    }
    FireTrigger(*sc, kind);
  };
  g_flowBridge.stepFlows = [](cChara& c, int dying) {
    cStageFlowChara* sc = StageHostOf(c);
    const cFlowRunSet& set = *c.flows;
    // Pending deletions and releases must also be absent, or StepFlows would have to carry them
    // out.
    if (set.runs.empty() && set.overlays.empty() && !set.bDeletedAny && !set.bReleasedAny) {
      // Nothing to step: what StepFlows does for such a chara, without the calls.
      sc->SettleAction();
      sc->ClearWallHit();
      return c.hp <= 0 ? 1 : 0;
    }
    int r = StepFlows(*sc, dying);
    // Cleared only after the step, so that the commands in it could still see the contact.
    sc->ClearWallHit();
    return r;
  };
  g_flowBridge.runQueuedItemEffects = [](cHero& h) { ApplyPendingFlowAdds(*FlowCharaOf(&h)); };
  g_flowBridge.resetFrameMarks = [](cChara& c) { ResetFrameMarks(*FlowCharaOf(&c)); };
  g_flowBridge.runItemEffects = [](cHero& h, const cGuardedVector<cCommand>& commands) {
    return RunItemEffectsOnHero(h, commands);
  };
  g_flowBridge.evalConditions = [](const cGuardedVector<cFlowCond>& conds, int mode, int useLatch, int8_t& latch,
                                   cChara* subject) {
    if (useLatch && latch) return true;
    bool holds = EvalConditions(FlowCharaOf(subject), conds, mode);
    // The latch is set whenever the conditions hold, but only a caller with useLatch set skips the
    // evaluation because of it.
    if (holds) latch = 1;
    return holds;
  };
  g_flowBridge.overlayPattern = FlowOverlayPattern;
  g_flowBridge.stageChanged = [](cStage* s) {
    if (s) {
      g_stageFlowWorld.m_scrollSpeed[0] = s->data.nXAutoSpeed;
      g_stageFlowWorld.m_scrollSpeed[1] = s->data.nYAutoSpeed;
    }
    // Both globals may still point into the stage being left, so they are cleared, even when there
    // is no new stage.
    g_pFlowChara = nullptr;
    g_pFlowRun = nullptr;
  };
}

}  // namespace k4
