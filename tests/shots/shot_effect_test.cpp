// The hit effect of shots, swings and rams: one effect animation of the Effect
// database, centred half-way between the shot and the chara it hurt, that
// plays its frames and leaves the stage's effect list.
#include "data/database.h"
#include "stage/collision.h"
#include "stage/present.h"
#include "stage/shot.h"
#include "stage/stage_fixture.h"

namespace {

using k4::cEdShot;
using k4::cStage;

const std::vector<std::string> kRoom = {
    "####################",
    "#..................#",
    "#..................#",
    "#..................#",
    "#..H.........E.....#",
    "####################",
};

class ShotEffects : public k4test::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    k4::InstallShots();
    // Effect 1: 48 × 40 cells, two frames of 1 and 2 tenths of a second (18 frames).
    k4::g_db.vEffects.clear();
    k4::g_db.vEffects.emplace_back();
    k4::cEffectData e;
    e.nE2 = 48;
    e.nE3 = 40;
    for (int d : {1, 2}) {
      k4::cEffectFrame f;
      f.nPattern = d;
      f.nDuration = d;
      e.vFrames.push_back(f);
    }
    k4::g_db.vEffects.push_back(e);
  }
  void TearDown() override {
    k4::g_db.vEffects.clear();
    k4::g_db.vSwordTypes.clear();
    k4::g_shotHooks = k4::cShotHooks{};
    StageTest::TearDown();
  }
  static void Advance(cStage& s) {
    k4::cDrawPassArgs a;
    a.playPhase = a.advanceCounters = true;
    k4::AdvanceStageEffects(s, a);
  }
};

// A shot (and a swing) that hurts the enemy leaves one effect, centred between
// the shot's box and the enemy's shot rectangle, that ends after its 18 frames;
// a shot without a hit effect, or one that does not hurt, leaves none.
TEST_F(ShotEffects, AHitLeavesOneEffectThatEndsWithItsAnimation) {
  struct Case {
    const char* what;
    bool sword;
    int effect, power;
    size_t effects;
  };
  const Case cases[] = {
      {"shot with an effect", false, 1, 1, 1},
      {"swing with an effect", true, 1, 1, 1},
      {"shot without an effect", false, 0, 1, 0},
      {"shot that does not hurt", false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    k4::g_db.vSwordTypes.clear();
    cStage& s = Start(k4test::MakeStage(kRoom));
    k4::cStageChara& enemy = *s.charaOrder[0];
    enemy.hp = 10;
    enemy.awake = 1;
    enemy.active = 1;
    cEdShot d;
    d.nS01 = 1;
    d.nS22 = 1;
    d.nS47 = c.power;
    d.nS50 = static_cast<int16_t>(c.effect);
    s.Hero().direction = 1;
    if (c.sword) {
      k4::g_db.vSwordTypes.emplace_back();
      k4::cSwordTypeData type;
      k4::cSwordFrame f;
      f.nF[k4::SWF_WIDTH] = f.nF[k4::SWF_HEIGHT] = 24;
      f.nF[k4::SWF_TIME] = 5;
      type.vFrames.push_back(f);
      k4::g_db.vSwordTypes.push_back(type);
      d.nS27 = 1;
      ASSERT_TRUE(k4::FireSword(s, s.Hero(), d));
    } else {
      ASSERT_EQ(k4::FireShots(s, s.Hero(), d, 0), 1);
    }
    // The enemy steps into the shot's box.
    k4::cShot& shot = *k4::StageShots(s).list.front();
    enemy.left = shot.left + 2;
    enemy.top = shot.top - 4;
    enemy.RefreshAll();
    const k4::cRect r = enemy.HitRect(k4::HITRECT_SHOT);
    const double cx = ((shot.left + shot.right) / 2 + (r.left + r.right) / 2) / 2;
    const double cy = ((shot.top + shot.bottom) / 2 + (r.top + r.bottom) / 2) / 2;
    k4::ShotCollisions(s, 1);
    auto& effects = s.present.effects;
    ASSERT_EQ(effects.size(), c.effects);
    if (c.effects == 0) continue;
    EXPECT_LT(enemy.hp, 10);
    const k4::cEffectShow& e = *effects.front();
    EXPECT_EQ(e.number, 1);
    EXPECT_DOUBLE_EQ(e.x, cx - 24);
    EXPECT_DOUBLE_EQ(e.y, cy - 20);
    EXPECT_EQ(e.width, 48);
    EXPECT_EQ(e.height, 40);
    EXPECT_EQ(e.scaled, 0);
    EXPECT_EQ(e.fromCommand, 0);  // the effect command's number 0 does not clear it
    EXPECT_EQ(e.pattern, 1);
    for (int i = 0; i < 17; ++i) Advance(s);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects.front()->pattern, 2);
    Advance(s);
    EXPECT_TRUE(effects.empty());
  }
}

// A chara whose touch hurts (ram power or impact) leaves its ram effect between
// the two touch rectangles; a touch that hurts nobody, an immune victim or a
// chara without a ram effect leaves none.
TEST_F(ShotEffects, ARamThatHurtsLeavesItsEffect) {
  struct Case {
    const char* what;
    int effect, power, impact;
    bool immune;
    size_t effects;
  };
  const Case cases[] = {
      {"ram power with an effect", 1, 1, 0, false, 1},
      {"ram impact only", 1, 0, 2, false, 1},
      {"no ram effect", 0, 1, 0, false, 0},
      {"touch that does not hurt", 1, 0, 0, false, 0},
      {"victim still immune", 1, 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cStage& s = Start(k4test::MakeStage(kRoom));
    k4::cStageChara& enemy = *s.charaOrder[0];
    k4::cChara& hero = s.Hero();
    enemy.hp = hero.hp = 10;
    enemy.awake = enemy.active = 1;
    hero.active = 1;
    enemy.force = 1;
    enemy.contactEffect = c.effect;
    enemy.contactPower = c.power;
    enemy.contactImpact = c.impact;
    hero.noDamageTimer = c.immune ? 5 : 0;
    // The enemy walks into the hero.
    enemy.left = hero.left + 8;
    enemy.top = hero.top;
    enemy.RefreshAll();
    const k4::cRect a = hero.HitRect(k4::HITRECT_TOUCH), b = enemy.HitRect(k4::HITRECT_TOUCH);
    ASSERT_LT(b.left, a.right);
    k4::GroupCollisions(s);
    auto& effects = s.present.effects;
    ASSERT_EQ(effects.size(), c.effects);
    if (c.effects == 0) continue;
    const double cx = ((a.left + a.right) / 2 + (b.left + b.right) / 2) / 2;
    const double cy = ((a.top + a.bottom) / 2 + (b.top + b.bottom) / 2) / 2;
    EXPECT_DOUBLE_EQ(effects.front()->x, cx - 24);
    EXPECT_DOUBLE_EQ(effects.front()->y, cy - 20);
  }
}

// The effects advance in passes that are not drawn (a headless run), so hits
// never pile effects up.
TEST_F(ShotEffects, EffectsEndInPassesThatAreNotDrawn) {
  cStage& s = Start(k4test::MakeStage(kRoom));
  k4::g_stageAdvanceHooks = k4::cStageAdvanceHooks{};
  k4::InstallStagePresentation();
  k4::StageAddHitEffect(s, 1, 100, 100);
  ASSERT_EQ(s.present.effects.size(), 1u);
  k4::cDrawPassArgs a;
  a.playPhase = a.advanceCounters = true;
  for (int i = 0; i < 18; ++i) k4::RunStagePass(s, a, false);
  EXPECT_TRUE(s.present.effects.empty());
  k4::g_stageAdvanceHooks = k4::cStageAdvanceHooks{};
  k4::g_stageDrawHooks = k4::cStageDrawHooks{};
}

}  // namespace
