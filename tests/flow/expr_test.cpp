// The expression language of the code command.
#include <gtest/gtest.h>

#include "fake_flow.h"

namespace k4test {
namespace {

class ExprTest : public FlowTest {
 protected:
  FakeChara me;
  int Run(const std::string& code) { return RunCode(Utf8ToSjis(code), &me); }
};

// Common variable 1 after one line of code (C1 starts at 42).
struct VarCase {
  const char* code;
  int32_t expected;
};

TEST_F(ExprTest, ArithmeticPrecedenceAndClamping) {
  const VarCase cases[] = {
      {"C1 = 1 + 2 * 3", 7},
      {"C1 = (1 + 2) * 3", 9},
      {"C1 = 1 - 2 - 3", -4},
      {"C1 = 7 / 2", 3},
      {"C1 = 0 - 7 / 2", -3},          // truncation towards zero
      {"C1 = 0 - 7 % 3", -1},
      {"C1 = 8 / 2 / 2", 2},           // left to right within a level
      {"C1 = (1 + (2 * (3 + 1)))", 9},
      {"C1 = ((2))", 2},
      {"C1 = 5 - (0 - 3)", 8},         // a substituted negative number
      {"C1 = 2000000", 999999},        // variables hold -999999..999999
      {"C1 = 0 - 2000000", -999999},
      {"C1 = 2147483647 + 1", -999999},  // wraps as 32-bit arithmetic, then clamps
      {"C1 = 99999999999", 999999},    // numbers beyond int are held at its limit
      {"C1 = rand(5, 5)", 5},
      {"C1 = rand(2, 2) * 3", 6},
      {"C1 = abc", 0},                 // a token that is not a number reads 0
      {"C1 = 12abc", 12},
      {"C1 = 1.5", 5},                 // an unknown prefix after a complete token is dropped
      {"C1=5", 42},                    // no spaces: one token, nothing assigned
      {"C1", 42},
      {"", 42},
      {"C1 = C1 + 1", 43},
      {"C1 = S0", 0},
      {"C1 = -4", -4},
      {"C1 = +7", 7},                  // numbers read as the C library reads them
      {"C1 = -99999999999", -999999},
      {"C1 = 0x10", 0},
      {"C1 = --3", 0},
      {"C1 = 007", 7},
      {"C1 = \t8", 8},                 // leading white space other than a space
  };
  for (const VarCase& c : cases) {
    world.common[1] = 42;
    host.boxes.clear();
    EXPECT_EQ(Run(c.code), 1) << c.code;
    EXPECT_EQ(world.common[1], c.expected) << c.code;
    EXPECT_TRUE(host.boxes.empty()) << c.code << ": " << (host.boxes.empty() ? "" : host.boxes[0]);
  }
}

TEST_F(ExprTest, CharaValuesClampToTheirRanges) {
  struct StatusCase {
    const char* code;
    int status;
    int32_t expected;
  };
  const StatusCase cases[] = {
      {"my.hp = my.hp + 10", ST_HP, 60},
      {"my.hp = my.hp + 1000", ST_HP, 100},  // never above mhp
      {"my.hp = 0 - 5", ST_HP, 0},
      {"hp = 70", ST_HP, 70},               // no prefix: "my"
      {"sp = 99", ST_SP, 10},
      {"mhp = 0", ST_MHP, 1},
      {"my.cid = 300", ST_CID, 99},
      {"z = 9", ST_Z, 7},
      {"mark = 500", ST_MARK, 119},
      {"sight = 41", ST_SIGHT, 40},
      {"power = 0 - 2000000", ST_POWER, -999999},
      {"imp = 0 - 50", ST_IMP, -20},
      {"def = 0 - 1", ST_DEF, 0},
      {"impd = 21", ST_IMPD, 20},
      {"stop = 201", ST_STOP, 200},
      {"getsc = 1234567", ST_GETSC, 999999},
  };
  for (const StatusCase& c : cases) {
    me = FakeChara();
    EXPECT_EQ(Run(c.code), 1) << c.code;
    EXPECT_EQ(me.st[static_cast<size_t>(c.status)], c.expected) << c.code;
  }
  Run("v2 = 7");
  EXPECT_EQ(me.vars[1], 7);
  Run("v8 = 0 - 1000000");
  EXPECT_EQ(me.vars[7], -999999);
}

TEST_F(ExprTest, SystemValuesAndInfiniteLives) {
  Run("sys.time = 2000");
  EXPECT_EQ(world.sys[SY_TIME], 999);
  Run("scrlx = 0 - 500");
  EXPECT_EQ(world.sys[SY_SCROLLX], -480);
  Run("my.score = 1000000");  // the prefix is ignored for system values
  EXPECT_EQ(world.sys[SY_SCORE], 999999);
  Run("life = 120");
  EXPECT_EQ(world.sys[SY_LIFE], 99);
  world.sys[SY_LIFE] = INFINITE_LIVES;
  Run("C1 = life");
  EXPECT_EQ(world.common[1], 0);  // infinite lives read 0
  Run("life = 3");
  EXPECT_EQ(world.sys[SY_LIFE], INFINITE_LIVES);  // and stay infinite
}

TEST_F(ExprTest, SideEffectsOfAssignments) {
  FakeChara other;
  me.target = &other;
  Run("tg.hp = 0");
  EXPECT_EQ(other.st[ST_HP], 0);
  ASSERT_EQ(world.deaths.size(), 1u);
  EXPECT_EQ(world.deaths[0], &other);
  Run("my.hp = 0");  // the chara running the code: no death notice
  EXPECT_EQ(world.deaths.size(), 1u);

  me = FakeChara();
  me.st[ST_HP] = 80;
  Run("mhp = 30");
  EXPECT_EQ(me.st[ST_HP], 30);
  me.st[ST_SP] = 9;
  Run("msp = 4");
  EXPECT_EQ(me.st[ST_SP], 4);

  FakeChara heroChara;
  heroChara.hero = true;
  world.hero = &heroChara;
  Run("sight = 3");
  Run("pl.sight = 3");
  EXPECT_EQ(me.sightChanges, 1);
  EXPECT_EQ(heroChara.sightChanges, 0);
  EXPECT_EQ(heroChara.st[ST_SIGHT], 3);
}

TEST_F(ExprTest, GaugesFollowAChangeOfHpOrSp) {
  Run("hp = hp - 10");
  Run("sp = sp + 2");
  Run("C1 = 1");
  ASSERT_EQ(me.gauges.size(), 2u);
  EXPECT_EQ(me.gauges[0], std::make_pair(0, -10));
  EXPECT_EQ(me.gauges[1], std::make_pair(1, 2));
}

TEST_F(ExprTest, TargetMissingEndsSilently) {
  EXPECT_EQ(Run("tg.hp = 0"), 0);
  EXPECT_EQ(me.st[ST_HP], 50);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(Run("C1 = tg.hp"), 0);
  EXPECT_EQ(world.common[1], 0);
}

TEST_F(ExprTest, ErrorsAreReportedWithTheirTexts) {
  struct ErrorCase {
    const char* code;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"C1 = (1 + 2", "\")\"が見つかりません！"},
      {"C1 = rand(1, 2", "関数 rand で\")\"が見つかりません！"},
      {"C1 = rand(1)", "関数 rand の引数が不正です！"},
      {"C1 = rand(1, 2, 3)", "関数 rand の引数が不正です！"},
      {"C1 = max(1, 2)", "関数 max の引数が不正です！"},
      {"foo.hp = 1", "オブジェクト \"foo.\" が認識できません！"},
      {"my.foo.hp = 1", "オブジェクト \"foo.\" が認識できません！"},
      {"sys.hp = 1", "ステータスの識別エラー（未定義？）"},
      {"5 = 1", "変数の識別エラー（未定義？）"},
      {"C1 = 5 / 0", "0除算が行われました！(C1 = 5 / 0)"},
      {"C1 = 5 % (1 - 1)", "0除算が行われました！(C1 = 5 % 0)"},
      {"C1 = + 2", "演算子のエラー（未定義？）"},
      {"C1 = 2 *", "演算子のエラー（未定義？）"},
  };
  for (const ErrorCase& c : cases) {
    world.common[1] = 42;
    host.boxes.clear();
    EXPECT_EQ(Run(c.code), 0) << c.code;
    ASSERT_EQ(host.boxes.size(), 1u) << c.code;
    EXPECT_EQ(host.boxes[0], c.message) << c.code;
    EXPECT_EQ(world.common[1], 42) << c.code;  // nothing assigned
  }
}

TEST_F(ExprTest, AssignmentsBeforeAnErrorStay) {
  EXPECT_EQ(Run("C2 = 3 C3 = 4"), 1);
  EXPECT_EQ(world.common[2], 3);
  EXPECT_EQ(world.common[3], 4);
  // "=" is evaluated left to right: C4 takes C5's value, then the number left of
  // the second "=" has no storage.
  world.common[5] = 8;
  EXPECT_EQ(Run("C4 = C5 = 1"), 0);
  EXPECT_EQ(world.common[4], 8);
}

TEST_F(ExprTest, DeepNestingIsRefused) {
  std::string deep = "C1 = " + std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(Run(deep), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "括弧の入れ子が深すぎます！");
  std::string ok = "C1 = " + std::string(CODE_MAX_NESTING - 1, '(') + "3" + std::string(CODE_MAX_NESTING - 1, ')');
  host.boxes.clear();
  EXPECT_EQ(Run(ok), 1);
  EXPECT_EQ(world.common[1], 3);
}

TEST_F(ExprTest, RandFollowsTheGeneratorSequence) {
  world.seed = 1;
  std::vector<int32_t> got;
  for (int i = 0; i < 5; ++i) {
    Run("C1 = rand(0, 32767)");
    got.push_back(world.common[1]);
  }
  // The C run-time sequence for seed 1.
  EXPECT_EQ(got, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  world.seed = 12345;
  for (int i = 0; i < 200; ++i) {
    Run("C1 = rand(3, 1)");
    EXPECT_GE(world.common[1], 1);
    EXPECT_LE(world.common[1], 3);
  }
  // The span of extreme bounds is computed without overflow.
  world.seed = 1;
  EXPECT_EQ(RandomBetween(world, 2147483647, -2147483647 - 1), -2147483647 - 1 + 41);
}

}  // namespace
}  // namespace k4test
