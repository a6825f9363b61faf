// The code command's expression language on arbitrary text: must end without a
// crash or a hang, whatever the nesting of parentheses; and the parsed form of
// the text must give what the evaluation on the text itself gives (the value,
// the error boxes, every variable, status and the generator).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/host.h"
#include "flow/expr.h"
#include "flow/flow_host.h"
#include "input/input_state.h"

namespace {

using namespace k4;

class QuietHost : public cHost {
 public:
  std::vector<std::string> boxes;
  int MessageBox(const char* text, const char*, uint32_t) override {
    boxes.emplace_back(text);
    return 1;
  }
};

// A character reduced to status values and eight variables; the other members return constants or
// ignore what they are given.
class Chara : public cFlowChara {
 public:
  int32_t st[ST_COUNT] = {0, 50, 5, 100, 10};
  int32_t vars[8] = {};
  Chara* target = nullptr;
  bool IsPlayerOperated() const override { return false; }
  bool IsHero() const override { return false; }
  int ScaleValue() const override { return 0; }
  // No flow set exists to return a reference to, so a call from an expression stops the run.
  cFlowRunSet& Flows() override { __builtin_trap(); }
  // The mask wraps variable indices into the eight slots: 9 reads slot 1 and -1 reads slot 7.
  // StoreStatus must wrap the same way, or a stored value would not be read back.
  int32_t Status(int s, int i) const override { return s == ST_VARIABLE ? vars[i & 7] : st[s]; }
  void StoreStatus(int s, int i, int32_t v) override {
    if (s == ST_VARIABLE) vars[i & 7] = v;
    else st[s] = v;
  }
  int DefField(int) const override { return 0; }
  void SetDefField(int, int) override {}
  cFlowChara* Target() const override { return target; }
  int Facing() const override { return 0; }
  void SetFacing(int) override {}
  double Left() const override { return 0; }
  double Top() const override { return 0; }
  double Width() const override { return 32; }
  double Height() const override { return 32; }
  void SetPosition(double, double) override {}
  double& Vx() override { return d; }
  double& Vy() override { return d; }
  double& InertiaX() override { return d; }
  double& InertiaY() override { return d; }
  double& KnockX() override { return d; }
  double& KnockY() override { return d; }
  bool MovedByCommand() const override { return false; }
  void SetMovedByCommand(bool) override {}
  double d = 0;
};

// World state for one evaluation; the default values make each new instance start out the same.
class World : public cFlowWorld {
 public:
  uint32_t seed = 1;
  int32_t common[256] = {}, stage[256] = {}, sys[SY_COUNT] = {};
  Chara* hero = nullptr;
  cInputState* input = nullptr;
  int Rand() override {
    // The generator is deterministic: from seed 1 the first result is 41. An extra or missing call
    // in one evaluation therefore shows up in the final seed.
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  }
  // Going through unsigned makes negative indices wrap too, so -1 becomes 255.
  int32_t& CommonVar(int i) override { return common[static_cast<unsigned>(i) & 255]; }
  int32_t& StageVar(int i) override { return stage[static_cast<unsigned>(i) & 255]; }
  int32_t SystemValue(int w) const override { return sys[w]; }
  void SetSystemValue(int w, int32_t v) override { sys[w] = v; }
  cFlowChara* Hero() override { return hero; }
  const cInputState& Input(int) override { return *input; }
};

// One evaluation on a fresh world: the outcome as bytes to compare.
std::string Outcome(const std::string& text, bool withTarget, bool parsed) {
  // The host is static because SetHost leaves it installed after this function returns; only its
  // boxes are cleared between runs.
  static QuietHost host;
  host.boxes.clear();
  World world;
  Chara me, other, hero;
  me.target = withTarget ? &other : nullptr;
  world.hero = &hero;
  SetHost(&host);
  g_pFlowWorld = &world;
  bool error = false;
  int value = parsed ? EvaluateCode(text, &me, error) : EvaluateCodeText(text, &me, error);
  // The world is a local, so the global pointer must not outlive it.
  g_pFlowWorld = nullptr;
  std::string out;
  auto add = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  add(&value, sizeof value);
  add(&error, sizeof error);
  for (const Chara* c : {&me, &other, &hero}) {
    add(c->st, sizeof c->st);
    add(c->vars, sizeof c->vars);
  }
  add(world.common, sizeof world.common);
  add(world.stage, sizeof world.stage);
  add(world.sys, sizeof world.sys);
  add(&world.seed, sizeof world.seed);
  // Boxes are appended in the order shown, so a different order of messages counts as a
  // difference.
  for (const std::string& box : host.boxes) out += box + '\n';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The parity of the length decides whether the character has a target, so both cases are reached
  // without spending an input byte.
  const bool withTarget = (size & 1) != 0;
  if (Outcome(text, withTarget, true) != Outcome(text, withTarget, false)) __builtin_trap();
  return 0;
}
