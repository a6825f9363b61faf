// The code command's expression language on arbitrary text: must end without a
// crash or a hang, whatever the nesting of parentheses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/host.h"
#include "flow/expr.h"
#include "flow/flow_host.h"
#include "input/input_state.h"

namespace {

using namespace k4;

class QuietHost : public cHost {
 public:
  int MessageBox(const char*, const char*, uint32_t) override { return 1; }
};

class Chara : public cFlowChara {
 public:
  int32_t st[ST_COUNT] = {0, 50, 5, 100, 10};
  int32_t vars[8] = {};
  Chara* target = nullptr;
  bool IsPlayerOperated() const override { return false; }
  bool IsHero() const override { return false; }
  int ScaleValue() const override { return 0; }
  cFlowRunSet& Flows() override { __builtin_trap(); }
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

class World : public cFlowWorld {
 public:
  uint32_t seed = 1;
  int32_t common[256] = {}, stage[256] = {}, sys[SY_COUNT] = {};
  Chara* hero = nullptr;
  cInputState* input = nullptr;
  int Rand() override {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  }
  int32_t& CommonVar(int i) override { return common[static_cast<unsigned>(i) & 255]; }
  int32_t& StageVar(int i) override { return stage[static_cast<unsigned>(i) & 255]; }
  int32_t SystemValue(int w) const override { return sys[w]; }
  void SetSystemValue(int w, int32_t v) override { sys[w] = v; }
  cFlowChara* Hero() override { return hero; }
  const cInputState& Input(int) override { return *input; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietHost host;
  static World world;
  static Chara me, other, hero;
  SetHost(&host);
  me.target = (size & 1) ? &other : nullptr;
  world.hero = &hero;
  g_pFlowWorld = &world;
  RunCode(std::string(reinterpret_cast<const char*>(data), size), &me);
  g_pFlowWorld = nullptr;
  return 0;
}
