// The parsed form of code against the evaluation on the text itself: the same
// value, the same error boxes and the same reads and writes of the world, in
// the same order, for texts of every shape (parts, "rand", objects, errors).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_flow.h"

namespace k4test {
namespace {

// Every access to the world and the charas, in order.
struct Trace {
  std::vector<std::string> events;
  void Add(std::string e) { events.push_back(std::move(e)); }
};

// Each override records its event and leaves the result to FakeChara, except the gauge and sight
// notices, which are only recorded. The trace pointer must be set before the first recorded call,
// since nothing checks it for null.
class TracedChara : public FakeChara {
 public:
  // Not owned. Outcome points the charas and the world at one Trace, so their events interleave in
  // the order they happened.
  Trace* trace = nullptr;
  std::string name;
  // The kRunOnText way takes hp and sp straight from st, which leaves no event, so both run forms
  // mute these reads on the running chara to stay comparable. Stores are still recorded, and so
  // are reads of other values such as mhp.
  bool quietHpSp = false;  // reads of hp and sp are not recorded
  int32_t Status(int s, int idx) const override {
    if (!(quietHpSp && (s == ST_HP || s == ST_SP)))
      trace->Add(StrPrintf("%s read %d:%d", name.c_str(), s, idx));
    return FakeChara::Status(s, idx);
  }
  void StoreStatus(int s, int idx, int32_t v) override {
    trace->Add(StrPrintf("%s store %d:%d=%d", name.c_str(), s, idx, v));
    FakeChara::StoreStatus(s, idx, v);
  }
  cFlowChara* Target() const override {
    trace->Add(StrPrintf("%s target", name.c_str()));
    return FakeChara::Target();
  }
  void StartGauge(int which, int32_t diff) override {
    trace->Add(StrPrintf("%s gauge %d %d", name.c_str(), which, diff));
  }
  void SightChanged() override { trace->Add(StrPrintf("%s sight", name.c_str())); }
};

class TracedWorld : public FakeWorld {
 public:
  Trace* trace = nullptr;
  int Rand() override {
    // Drawn before it is recorded, because the number is part of the event: two runs that draw a
    // different count of numbers part at the first extra or missing line.
    int r = FakeWorld::Rand();
    trace->Add(StrPrintf("rand %d", r));
    return r;
  }
  // The reference serves reads and writes alike, so the event tells which variable was reached and
  // when, not the value put there.
  int32_t& CommonVar(int i) override {
    trace->Add(StrPrintf("C%d", i));
    return FakeWorld::CommonVar(i);
  }
  int32_t& StageVar(int i) override {
    trace->Add(StrPrintf("S%d", i));
    return FakeWorld::StageVar(i);
  }
  int32_t SystemValue(int w) const override {
    trace->Add(StrPrintf("sys %d", w));
    return FakeWorld::SystemValue(w);
  }
  void SetSystemValue(int w, int32_t v) override {
    trace->Add(StrPrintf("set sys %d=%d", w, v));
    FakeWorld::SetSystemValue(w, v);
  }
  cFlowChara* Hero() override {
    trace->Add("hero");
    return FakeWorld::Hero();
  }
  // The cast holds because every chara that Outcome puts into this world is a TracedChara.
  void NotifyDeath(cFlowChara* c) override {
    trace->Add(StrPrintf("death %s", static_cast<TracedChara*>(c)->name.c_str()));
  }
};

// The ways are compared in pairs: kParsed with kText, and kRun with kRunOnText.
enum class Way {
  kParsed,       // EvaluateCode
  kText,         // EvaluateCodeText
  kRun,          // RunCode (with its gauges)
  kRunOnText,    // EvaluateCodeText with the gauges RunCode starts
};

// One evaluation of text in a fresh world; the outcome as lines of text.
// Who "tg" and "pl" are.
enum class Cast { kOthers, kNoTarget, kNoHero, kSelf };

// World, charas, host and trace are built anew on each call, so two ways start from the same state
// and any difference in the returned lines comes from the evaluation itself.
std::vector<std::string> Outcome(const std::string& text, Cast cast, Way way) {
  Trace trace;
  TracedWorld world;
  world.trace = &trace;
  // The same seed for each way makes "rand" draw the same numbers, as long as the draws come in
  // the same order.
  world.seed = 7;
  world.common[1] = 42;
  world.stage[2] = -9;
  TracedChara me, other, hero;
  for (TracedChara* c : {&me, &other, &hero}) c->trace = &trace;
  me.name = "my";
  other.name = "tg";
  hero.name = "pl";
  hero.hero = true;
  // Gives tg an hp of its own, so that mixing up charas shows: "(tg.hp - 5) * 2" is (8 - 5) * 2 =
  // 6.
  other.st[ST_HP] = 8;
  // With kSelf the target and the hero are both the running chara, so a store through "tg." or
  // "pl." changes what a later "my." read sees, and its events carry the name "my".
  me.target = cast == Cast::kNoTarget ? nullptr : cast == Cast::kSelf ? &me : &other;
  world.hero = cast == Cast::kNoHero ? nullptr : cast == Cast::kSelf ? &me : &hero;
  CaptureHost host;
  SetHost(&host);
  g_pFlowWorld = &world;
  bool error = false;
  int value = 0;
  switch (way) {
    case Way::kParsed: value = EvaluateCode(text, &me, error); break;
    case Way::kText: value = EvaluateCodeText(text, &me, error); break;
    case Way::kRun:
      me.quietHpSp = true;
      value = RunCode(text, &me);
      break;
    case Way::kRunOnText: {
      me.quietHpSp = true;
      // Taken before the evaluation, as the gauges need the change over the whole text, not over
      // each assignment.
      int32_t hp = me.st[ST_HP], sp = me.st[ST_SP];
      EvaluateCodeText(text, &me, error);
      // RunCode returns 1 for success and 0 for failure, so the error flag is turned into that
      // form.
      value = error ? 0 : 1;
      // Gauge 0 is hp and gauge 1 is sp, in this order; "hp = hp - 10" gives "gauge 0 -10". A text
      // that fails starts neither, even if it had already changed a value.
      if (!error && me.st[ST_HP] != hp) me.StartGauge(0, me.st[ST_HP] - hp);
      if (!error && me.st[ST_SP] != sp) me.StartGauge(1, me.st[ST_SP] - sp);
      // RunCode hands back no error flag, so the kRun line never ends in " error"; left set, it
      // would make each failing text differ.
      error = false;
      break;
    }
  }
  // Both globals point at locals of this function and must not outlive them.
  g_pFlowWorld = nullptr;
  SetHost(nullptr);
  // The value and the boxes follow the world's events, so boxes are compared in their own order,
  // not by their place among the accesses.
  trace.Add(StrPrintf("value %d%s", value, error ? " error" : ""));
  for (const std::string& box : host.boxes) trace.Add(StrPrintf("box %s", box.c_str()));
  return trace.events;
}

void ExpectSameOutcome(const std::string& text) {
  for (Cast cast : {Cast::kOthers, Cast::kNoTarget, Cast::kNoHero, Cast::kSelf}) {
    EXPECT_EQ(Outcome(text, cast, Way::kParsed), Outcome(text, cast, Way::kText))
        << "text: \"" << text << "\" cast " << static_cast<int>(cast);
    EXPECT_EQ(Outcome(text, cast, Way::kRun), Outcome(text, cast, Way::kRunOnText))
        << "run of \"" << text << "\" cast " << static_cast<int>(cast);
  }
}

TEST(ExprPlanTest, ParsedCodeRunsAsTheText) {
  const char* cases[] = {
      "C1 = 1 + 2 * 3", "C1 = (1 + 2) * 3", "S1 = S1 + (tg.hp - 5) * 2", "v1 = v1 + 1",
      "C1 = rand(1, 6) + rand(2, 3)", "C1 = rand(rand(1, 3), (4))", "C1 = (C2 = 5) + C2",
      "C1 = 5 / 0", "C1 = (5) / (0)", "C1 = (0 - 5) % 0", "C1 = 5 = 6", "C1 = C2 = 3", "5 = 3",
      "C1 = + 5", "C1 = 5 +", "= 1", "C1 = * (2)", "C1 = (2)3", "C1 = (2).hp", "C1 = tg.(2)",
      "C1 = pl.(2)", "C1 = sys.(2)", "C1 = (1)(2)", "C1 = foo(1, 2)", "C1 = rand(1)",
      "C1 = rand(1, 2, 3)", "C1 = my.rand(1, 2)", "C1 = (1", "C1 = rand(1, 2", "C1 = 1)",
      "C1 = ((((3))))", "C1 = ( 4 )", "C1 =  (4)", "(C1 = 3)", "C1 = ()", "C1 = rand(, 2)",
      "tg.hp = 0", "tg.hp = tg.hp - 1", "pl.hp = 1", "C1 = tg.5", "C1 = pl.C2", "sys.score = 500",
      "sys.life = sys.life + 1", "sys.hp = 1", "C1 = sys.hp", "xx.hp = 1", "C1 = 1.xx.hp",
      "C1 = my.tg.hp", "tg. + 1", "C1 = tg. +", "C1 = tg.", "my.sight = 3", "mhp = 20",
      "my.hp = 0 - 5", "C300 = 1", "C1 = C300 + S400", "S-1 = 2", "C1 = 2147483647 * 2",
      "C1 = (0 - 2147483647 - 1) / (0 - 1)", "C1 = 1 + 2 + 3 + 4 * 5 - 6 / 2 % 4",
      "C1 = 0 - (rand(1, 2) - rand(3, 4)) * (C2 + (S2 - 1))", "C1=5", "", " ", "C1",
      "C1 = \x01", "C1 = (\x01)", "C1 = 1 + (2 + (3 + (4 / 0)))", "C1 = (1 / 0) + (2 = 3)",
      "C1 = (5) = 3", "C1 = (tg.hp)", "C1 = rand(tg.hp, pl.hp)", "score = 3", "life = 0",
      "hp = hp - 10", "C1 = (sp = 1)", "msp = 2", "mhp = 10", "tg.hp = tg.hp + 1", "pl.sp = 0", "hp = + 1",
      "C1 = hp", "hp = hp",
  };
  for (const char* text : cases) ExpectSameOutcome(Utf8ToSjis(text));
  // The usual shapes do not fall back to the text.
  for (const char* text : {"S1 = S1 + (tg.hp - 5) * 2", "v1 = v1 + 1", "C1 = rand(1, 6) + rand(2, 3)",
                           "C1 = (C2 = 5) + C2", "C1 = 5 / 0", "tg.hp = 0", "sys.score = 500", "C1 = 5 = 6",
                           "C1 = + 5", "C1 = (0 - 5) % 0"})
    EXPECT_TRUE(RunsParsed(*ParseCode(text))) << text;
}

TEST(ExprPlanTest, DeepNestingRunsAsTheText) {
  // These depths lie on both sides of the nesting limit, so accepted and refused texts are both
  // compared.
  for (int depth : {CODE_MAX_NESTING - 2, CODE_MAX_NESTING - 1, CODE_MAX_NESTING, CODE_MAX_NESTING + 1}) {
    ExpectSameOutcome("C1 = " + std::string(static_cast<size_t>(depth), '(') + "7" +
                      std::string(static_cast<size_t>(depth), ')'));
    std::string rands = "1";
    // Wraps from the inside out: a depth of 2 gives "rand(rand(1, 2), 2)".
    for (int i = 0; i < depth; ++i) rands = "rand(" + rands + ", 2)";
    ExpectSameOutcome("C1 = " + rands);
  }
}

// Texts put together from the pieces of the language at random (fixed seed).
TEST(ExprPlanTest, GeneratedTextsRunAsTheText) {
  const char* pieces[] = {
      "C1", "C2", "S2", "C300", "S-4", "v1", "v8", "hp", "mhp", "sp", "sight", "cid", "stop", "my.", "tg.",
      "pl.", "sys.", "zz.", "time", "life", "score", "scrlx", "0", "1", "7", "-3", "2147483647", "99999999999",
      "+", "-", "*", "/", "%", "=", "(", ")", "rand(", ",", ".", "abc", "12x",
  };
  std::mt19937 gen(20261214);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12), gap(0, 9);
  int parsed = 0;
  const int runs = 4000;
  for (int run = 0; run < runs; ++run) {
    std::string text;
    int n = length(gen);
    for (int i = 0; i < n; ++i) {
      text += pieces[piece(gen)];
      int g = gap(gen);
      // 0 to 6 add one space, 7 adds two, and 8 and 9 add none, so two in ten pieces run into the
      // next, as in "C1=".
      if (g < 7) text += ' ';  // mostly a space between pieces
      else if (g == 7) text += "  ";
    }
    ExpectSameOutcome(text);
    // One failing text is enough to look into; going on could bury it under thousands of others.
    if (::testing::Test::HasFailure()) break;
    parsed += RunsParsed(*ParseCode(text));
  }
  // Enough of them take the parsed form for the comparison to mean something.
  EXPECT_GT(parsed, runs / 3);
}

TEST(ExprPlanTest, ACachedPlanFollowsAChangedText) {
  FakeWorld world;
  g_pFlowWorld = &world;
  FakeChara me;
  cCodeCache cache;
  EXPECT_EQ(RunCode("C1 = C1 + 1", &me, cache), 1);
  EXPECT_EQ(RunCode("C1 = C1 + 1", &me, cache), 1);
  EXPECT_EQ(world.common[1], 2);
  auto first = cache.plan;
  EXPECT_EQ(RunCode("C1 = C1 * 10", &me, cache), 1);
  EXPECT_EQ(world.common[1], 20);
  EXPECT_NE(cache.plan, first);
  // A text changed in place, with its length kept.
  std::string text = "C2 = 1";
  EXPECT_EQ(RunCode(text, &me, cache), 1);
  // Index 5 is the "1" of "C2 = 1". The string object and its length stay the same, so a cache
  // that compared only those would run the old plan and leave C2 at 1.
  text[5] = '7';
  EXPECT_EQ(RunCode(text, &me, cache), 1);
  EXPECT_EQ(world.common[2], 7);
  // Commands with the same text share the plan.
  cCodeCache other;
  EXPECT_EQ(RunCode(text, &me, other), 1);
  EXPECT_EQ(other.plan, cache.plan);
  g_pFlowWorld = nullptr;
}

}  // namespace
}  // namespace k4test
