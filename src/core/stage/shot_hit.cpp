// Shots against charas and shots against shots (the collision pass).
#include <algorithm>

#include "stage/collision.h"
#include "stage/flow_bridge.h"
#include "stage/present.h"
#include "stage/shot_internal.h"
#include "stage/stage.h"

namespace k4 {

namespace {

void Fire(cChara& c, int kind, cChara* other) {
  if (g_flowBridge.fireTrigger) g_flowBridge.fireTrigger(c, kind, other);
}

bool Hittable(cStage& s, const cChara& c) {
  if (c.dying || c.removed || !c.active) return false;
  if (!c.IsHero() && !c.awake) return false;
  if (c.invincible == 2) return false;  // "ON (ショットがすり抜ける)"
  if (s.data.bOnScreenCollide && !s.OnScreen(c)) return false;
  return true;
}

// Shot S hurts chara C; true when C's life points ran out.
bool Hurt(cStage& s, cShot& shot, cChara& c, cChara* owner) {
  bool died = false;
  if (shot.power > 0) {
    long long dmg = static_cast<long long>(shot.power) - c.defence;
    dmg = std::max(0LL, std::min(999999LL, dmg));
    if (c.ChangeHP(-static_cast<int>(dmg), 0, 1)) died = true;
  }
  if (shot.hitEffect > 0) {
    // Centred half-way between the shot's box and the victim's shot rectangle.
    const cRect r = c.HitRect(HITRECT_SHOT);
    const double x = ((shot.left + shot.right) / 2 + (r.left + r.right) / 2) / 2;
    const double y = ((shot.top + shot.bottom) / 2 + (r.top + r.bottom) / 2) / 2;
    StageAddHitEffect(s, shot.hitEffect, x, y);
  }
  if (shot.impact != 0) {
    double dx = shot.vx, dy = shot.vy;
    if (!shot.isShot) {
      dx = shot.direction == 1 ? 1 : -1;
      dy = 0;
    }
    c.ApplyImpact(shot.impact, dx, dy);
  }
  if (shot.power != 0) Fire(c, TRIG_DAMAGE, owner);
  if (shot.impact != 0) Fire(c, TRIG_IMPACT, owner);
  return died;
}

void BuildForceLists(cShotSet& set) {
  for (auto& v : set.byForce) v.clear();
  for (auto& p : set.list)
    if (!p->removed) set.byForce[static_cast<size_t>(p->force & 7)].push_back(p.get());
}

// Work lists of the passes, kept so that a sub-step does not allocate.
struct cShotScratch {
  std::vector<cChara*> charas;
  std::vector<cRect> rects;
  cBoxMasks masks;
  std::vector<int> found;
  std::vector<cShot*> shots;
};
cShotScratch g_scratch;

int CharaPass(cStage& s, cShotSet& set) {
  cShotScratch local;
  cShotScratch& w = set.depth++ == 0 ? g_scratch : local;
  struct cLeave {
    cShotSet& set;
    ~cLeave() { --set.depth; }
  } leave{set};
  // Every chara that a shot may hit, in list order (the hero first), with its
  // shot rectangle and the columns and rows the rectangles reach.
  w.charas.clear();
  for (auto& h : s.heroes)
    if (Hittable(s, h)) w.charas.push_back(&h);
  for (cStageChara* c : s.charaOrder)
    if (Hittable(s, *c)) w.charas.push_back(c);
  if (w.charas.empty()) return RESULT_NONE;
  w.rects.resize(w.charas.size());
  for (size_t i = 0; i < w.charas.size(); ++i) w.rects[i] = w.charas[i]->HitRect(HITRECT_SHOT);
  const int columns = s.grid.width + 2 * GRID_MARGIN, rows = s.grid.height + 2 * GRID_MARGIN;
  w.masks.Build(w.rects.data(), w.rects.size(), columns, rows);
  for (int f = 0; f < FORCES; ++f) {
    for (cShot* sp : set.byForce[static_cast<size_t>(f)]) {
      cShot& shot = *sp;
      if (shot.removed) continue;
      w.found.clear();
      w.masks.Overlapping(w.rects.data(), shot.Box(), [&](int i) { w.found.push_back(i); });
      for (int fi : w.found) {
        if (shot.removed) break;
        cChara& c = *w.charas[static_cast<size_t>(fi)];
        if (c.force == shot.force || !Hittable(s, c) || shot.HasHit(c.serial)) continue;
        cChara* owner = FindCharaBySerial(s, shot.ownerSerial);
        Fire(c, TRIG_SHOT_HIT, owner);
        const bool carriesItem = shot.itemTable != 0 && shot.itemNumber != 0;
        if ((shot.power != 0 || shot.impact != 0 || carriesItem) && c.noDamageTimer <= 0 && !c.dying) {
          if (Hurt(s, shot, c, owner)) {
            if (!c.IsPlayer()) s.PlaySound(SE_DEATH);
            const int r = s.KillChara(c);
            if (r != RESULT_NONE) return r;
          } else {
            s.PlaySound(SE_HIT);
            const int inv = c.IsPlayer() ? s.data.nHeroInvFrames : s.data.nCharaInvFrames;
            c.noDamageTimer = s.n * std::max(0, inv);
          }
        }
        // The shot's fate: a swing hits each chara once; a shot passes through
        // only when its option for the chara's kind is on.
        const bool passes = !shot.isShot || (c.isBlockChara ? shot.passBlockChara : shot.passChara);
        if (passes) shot.hitList.push_back(c.serial);
        else shot.removed = 1;
        // The item given on hit (the items fill the hook).
        if (carriesItem && g_shotHooks.giveItem) {
          const int r = g_shotHooks.giveItem(s, shot, shot.itemTable, shot.itemNumber);
          if (r != RESULT_NONE) return r;
        }
      }
    }
  }
  return RESULT_NONE;
}

// Shots of different forces that overlap, at least one of them shootable: the
// weaker goes (both when equal; the one that cannot be shot down stays).
int ShotPass(cStage& s, cShotSet& set) {
  bool anyShootable = false;
  for (auto& p : set.list)
    if (!p->removed && p->shootable) anyShootable = true;
  if (!anyShootable) return RESULT_NONE;
  std::vector<cShot*> shots;
  std::vector<cRect> boxes;
  for (int f = 0; f < FORCES; ++f)
    for (cShot* p : set.byForce[static_cast<size_t>(f)]) {
      shots.push_back(p);
      boxes.push_back(p->Box());
    }
  cBoxMasks masks;
  masks.Build(boxes.data(), boxes.size(), s.grid.width + 2 * GRID_MARGIN, s.grid.height + 2 * GRID_MARGIN);
  std::vector<int> found;
  for (size_t ai = 0; ai < shots.size(); ++ai) {
    cShot* a = shots[ai];
    if (a->removed) continue;
    found.clear();
    masks.Overlapping(boxes.data(), boxes[ai], [&](int i) { found.push_back(i); });
    for (int bi : found) {
      cShot* b = shots[static_cast<size_t>(bi)];
      if (a->removed) break;
      if (b->removed || b->force <= a->force) continue;
      if (!a->shootable && !b->shootable) continue;
      if (a->shootable && !b->shootable) a->removed = 1;
      else if (b->shootable && !a->shootable) b->removed = 1;
      else if (a->strength < b->strength) a->removed = 1;
      else if (b->strength < a->strength) b->removed = 1;
      else a->removed = b->removed = 1;
    }
  }
  return RESULT_NONE;
}

}  // namespace

int ShotCollisions(cStage& s, int withCharas) {
  if (!s.shotSet || s.shotSet->list.empty()) return RESULT_NONE;
  cShotSet& set = *s.shotSet;
  BuildForceLists(set);
  const int r = withCharas ? CharaPass(s, set) : ShotPass(s, set);
  SweepShots(set);
  return r;
}

}  // namespace k4
