// Small charas and a small stage for the flow tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "base/host.h"
#include "base/log.h"
#include "base/sjis.h"
#include "flow/expr.h"
#include "flow/flow_host.h"
#include "flow/flow_run.h"
#include "input/input_state.h"
#include "data/system_settings.h"

namespace k4test {

using namespace k4;

// Stores plain values and runs no physics: setters only record, so a test sets the inputs, steps
// the flows and reads the fields back. Movement is added up by the test, as MoveTest does with vx
// + ix and vy + iy.
class FakeChara : public cFlowChara {
 public:
  cFlowRunSet flows;
  bool player = false, hero = false, block = false, dying = false;
  int scale = 0;
  std::array<int32_t, ST_COUNT> st{};
  // Indexed by idx when the status is ST_VARIABLE; valid indexes are 0 to 7. The other statuses
  // live in st and ignore idx.
  cGuardedVector<int32_t> vars = cGuardedVector<int32_t>(8, 0);
  std::array<int, 40> def{};
  FakeChara* target = nullptr;
  int facing = 0;
  double left = 100, top = 100, width = 32, height = 32;
  double vx = 0, vy = 0, ix = 0, iy = 0, kx = 0, ky = 0;
  bool moved = false, gravityOff = false, decay[2] = {true, true};
  // -1 means no command has set an action since construction.
  int action = -1;
  int sightChanges = 0;
  std::vector<std::pair<int, int32_t>> gauges;
  std::vector<std::pair<int, int>> overlays;  // (anime, serial)
  int jumpRequests = 0;
  std::vector<int> sounds;
  bool wall = false;
  std::vector<std::vector<bool>> solid;  // [row][column] under the feet; empty = all solid
  bool placeAllowed = true;

  // With hp 50 of 100, percentages are easy to follow: taking 25 % of the maximum twice gives 25,
  // then 0, which counts as a death.
  FakeChara() {
    st[ST_HP] = 50;
    st[ST_MHP] = 100;
    st[ST_SP] = 5;
    st[ST_MSP] = 10;
  }

  bool IsPlayerOperated() const override { return player; }
  bool IsHero() const override { return hero; }
  bool IsBlockChara() const override { return block; }
  int ScaleValue() const override { return scale; }
  bool IsDying() const override { return dying; }
  cFlowRunSet& Flows() override { return flows; }
  int32_t Status(int s, int idx) const override { return s == ST_VARIABLE ? vars[idx] : st[static_cast<size_t>(s)]; }
  void StoreStatus(int s, int idx, int32_t v) override {
    if (s == ST_VARIABLE) vars[idx] = v;
    else st[static_cast<size_t>(s)] = v;
  }
  void StartGauge(int which, int32_t diff) override { gauges.emplace_back(which, diff); }
  void SightChanged() override { ++sightChanges; }
  int DefField(int f) const override { return def[static_cast<size_t>(f)]; }
  void SetDefField(int f, int v) override { def[static_cast<size_t>(f)] = v; }
  void AddOverlay(int anime, int serial) override { overlays.emplace_back(anime, serial); }
  // Drops the entries carrying this serial and keeps the rest, so ending one flow leaves the
  // overlays of others in place.
  void RemoveOverlays(int serial) override {
    std::erase_if(overlays, [serial](const std::pair<int, int>& o) { return o.second == serial; });
  }
  cFlowChara* Target() const override { return target; }
  // The cast is unchecked, so any target passed in must be a FakeChara or null. The pointer is not
  // owned and must outlive its use.
  void SetTarget(cFlowChara* t) override { target = static_cast<FakeChara*>(t); }
  int Facing() const override { return facing; }
  void SetFacing(int f) override { facing = f; }
  double Left() const override { return left; }
  double Top() const override { return top; }
  double Width() const override { return width; }
  double Height() const override { return height; }
  void SetPosition(double l, double t) override { left = l; top = t; }
  // The speeds are handed out by reference, so commands change the fields directly and no setter
  // sees it.
  double& Vx() override { return vx; }
  double& Vy() override { return vy; }
  double& InertiaX() override { return ix; }
  double& InertiaY() override { return iy; }
  double& KnockX() override { return kx; }
  double& KnockY() override { return ky; }
  void SetInertiaDecay(int axis, bool on) override { decay[axis] = on; }
  void SetGravityOff(bool off) override { gravityOff = off; }
  bool MovedByCommand() const override { return moved; }
  void SetMovedByCommand(bool m) override { moved = m; }
  void SetAction(int a) override { action = a; }
  bool WallHit() const override { return wall; }
  void ClearWallHit() override { wall = false; }
  // The row is checked before it is used to index, and rows may differ in length. With solid =
  // {{}, {}, {}, {false, false, true}}, row 3 is solid at column 2, while columns 1 and 3 and row
  // 4 are not.
  bool SolidUnder(int column, int row) const override {
    if (solid.empty()) return true;
    if (row < 0 || row >= static_cast<int>(solid.size())) return false;
    if (column < 0 || column >= static_cast<int>(solid[static_cast<size_t>(row)].size())) return false;
    return solid[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }
  // Counts calls only and leaves the speeds alone. A jump lasting 12 sub-steps gives 12 requests,
  // not one.
  void RequestJump(cCmdRun&) override { ++jumpRequests; }
  void PlaySound(int s) override { sounds.push_back(s); }
  bool PlaceAllowed() const override { return placeAllowed; }
};

class FakeWorld : public cFlowWorld {
 public:
  // Scales durations: a tenth of a second is 6 * n sub-steps, so 6 with n = 1 and 12 with n = 2.
  int n = 1;
  uint32_t seed = 0;
  cGuardedVector<int32_t> common = cGuardedVector<int32_t>(256, 0);
  cGuardedVector<int32_t> stage = cGuardedVector<int32_t>(255, 0);
  std::array<int32_t, SY_COUNT> sys{};
  bool timeLimit = true;
  FakeChara* hero = nullptr;
  cInputState input;
  std::vector<FakeChara*> deaths;
  std::array<std::vector<FakeChara*>, 8> forces;
  int endRequest = 0;
  // -1 means no clear was requested; RequestClear keeps only the mode and drops its other
  // arguments.
  int clearMode = -1;
  double cameraX = 0, cameraY = 0;

  FakeWorld() {
    sys[SY_LIFE] = 3;
    sys[SY_TIME] = 300;
  }
  int SubSteps() const override { return n; }
  // Repeatable: the seed starts at 0 in each new world and wraps as unsigned. The first call makes
  // the seed 2531011 and returns 2531011 >> 16 = 38; results stay within 0 to 32767.
  int Rand() override {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  }
  int32_t& CommonVar(int i) override { return common[i]; }
  int32_t& StageVar(int i) override { return stage[i]; }
  int32_t SystemValue(int w) const override { return sys[static_cast<size_t>(w)]; }
  void SetSystemValue(int w, int32_t v) override { sys[static_cast<size_t>(w)] = v; }
  bool HasTimeLimit() const override { return timeLimit; }
  cFlowChara* Hero() override { return hero; }
  const cInputState& Input(int) override { return input; }
  int ForceCount(int f) const override { return static_cast<int>(forces[static_cast<size_t>(f)].size()); }
  // No range check here: i must be below ForceCount(f), and f must be 0 to 7.
  cFlowChara* ForceChara(int f, int i) override { return forces[static_cast<size_t>(f)][static_cast<size_t>(i)]; }
  void NotifyDeath(cFlowChara* c) override { deaths.push_back(static_cast<FakeChara*>(c)); }
  void SetEndRequest(int r) override { endRequest = r; }
  void RequestClear(int mode, int, const std::string&) override { clearMode = mode; }
  double CameraX() const override { return cameraX; }
  double CameraY() const override { return cameraY; }
};

// Keeps the texts of the error boxes shown.
class CaptureHost : public cHost {
 public:
  std::vector<std::string> boxes;  // UTF-8
  int MessageBox(const char* text, const char*, uint32_t) override {
    // Converted on capture so that tests can compare with UTF-8 literals.
    boxes.push_back(SjisToUtf8(text));
    return 1;
  }
};

// Installs a fake world for the test's lifetime and restores the settings.
class FlowTest : public ::testing::Test {
 protected:
  FakeWorld world;
  CaptureHost host;
  void SetUp() override {
    // Tests change global settings such as bMultiTrigger, so each starts from the defaults.
    ResetSystemSettings();
    g_pFlowWorld = &world;
    SetHost(&host);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed. The globals are cleared here, or they could
    // point at the dead world, host or chara when the next test begins.
    SetHost(nullptr);
    g_pFlowWorld = nullptr;
    g_pFlowChara = nullptr;
    g_pFlowRun = nullptr;
    ResetSystemSettings();
  }
};

// Builders for flows and commands.
inline cCommand Cmd(int kind, int duration = 0, int wait = 0, std::vector<int32_t> params = {}) {
  cCommand c;
  c.nKind = static_cast<uint8_t>(kind);
  // In tenths of a second: 1 lasts 6 sub-steps when n is 1, and 0 executes once.
  c.nDurationBase = static_cast<int16_t>(duration);
  // 0 holds back the next command until this one ends; 1 lets the next start in the same sub-step.
  c.nWaitMode = static_cast<uint8_t>(wait);
  for (int32_t p : params) c.vParams.push_back(p);
  return c;
}

inline cCommand Code(const std::string& text, int duration = 0, int wait = 0) {
  cCommand c = Cmd(36, duration, wait);
  c.szText = text;
  return c;
}

inline cFlowCond VarCond(int kind, int index, int op, int value) {
  cFlowCond k;
  // Kind 1 reads a common variable (C) and kind 2 a stage variable (S). VarCond(1, 1, 2, 5) means
  // C1 >= 5, and operator 0 tests equality.
  k.nKind = static_cast<uint8_t>(kind);
  k.nIndex = static_cast<int16_t>(index);
  k.nOperator = static_cast<uint8_t>(op);
  k.nValue = value;
  return k;
}

// A key condition: keys (slot, state) with any duration.
inline cFlowKey Keys(std::vector<std::pair<int, int>> keys, int logic = 0) {
  cFlowKey k;
  // Turns off the nMinFrames to nMaxFrames window; a test of held time must set this back to 0.
  k.bAnyDuration = 1;
  k.nLogic = static_cast<uint8_t>(logic);
  // Must come before the loop, which writes by index, so slots must be below 19. State 1 means
  // held, 2 released, and a slot left at 0 takes no part in the match.
  k.vKeys.resize(19, 0);
  for (auto [slot, state] : keys) k.vKeys[slot] = static_cast<uint8_t>(state);
  return k;
}

// Key slots of the key conditions.
constexpr int KEY_LEFT = 1, KEY_RIGHT = 2, KEY_UP = 3, KEY_BUTTON1 = 11;

// Trigger 0 is fired by the tests in each sub-step, 18 is the before-start trigger, and flows with
// 19 are started by hand with StartFlow. Flows sharing a non-zero group run one at a time, while
// those in group 0 may overlap.
inline cFlow MakeFlow(int trigger, std::vector<cCommand> cmds, int group = 0, int id = 0) {
  cFlow f;
  f.nTrigger = static_cast<uint8_t>(trigger);
  f.nGroup = static_cast<uint8_t>(group);
  f.nID = static_cast<uint8_t>(id);
  for (cCommand& c : cmds) f.vCommands.push_back(std::move(c));
  return f;
}

}  // namespace k4test
