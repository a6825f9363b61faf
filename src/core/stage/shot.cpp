// Shots: creation by the shot command (volleys placed by formations) and the
// step of every sub-step (trajectories, acceleration, lifetime, range, gravity,
// the move and the block test).
#include "stage/shot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "data/common_palette.h"
#include "data/system_settings.h"
#include "stage/formation.h"
#include "stage/item.h"
#include "stage/shot_internal.h"
#include "stage/stage.h"

namespace k4 {

cShotHooks g_shotHooks;

bool cShot::HasHit(int serial) const {
  return std::find(hitList.begin(), hitList.end(), serial) != hitList.end();
}

// Removed shots stay in the list until the next sweep, so the list's size can be larger than this
// count.
int cShotSet::aliveCount() const {
  int n = 0;
  for (const auto& p : list)
    if (!p->removed) ++n;
  return n;
}

cShotSet& StageShots(cStage& s) {
  if (!s.shotSet) s.shotSet = std::make_shared<cShotSet>();
  return *s.shotSet;
}

int ShotCount(const cStage& s) { return s.shotSet ? s.shotSet->aliveCount() : 0; }

// Serials of 0 or less stand for no chara. A hero is returned even when removed, but a removed
// stage chara gives null, which is how a holder of a serial learns that it has gone.
cChara* FindCharaBySerial(cStage& s, int serial) {
  if (serial <= 0) return nullptr;
  for (auto& h : s.heroes)
    if (h.serial == serial) return &h;
  for (cStageChara* c : s.charaOrder)
    if (c->serial == serial && !c->removed) return c;
  return nullptr;
}

// Distances run from the given point to the centre of each chara. Only a strictly smaller distance
// replaces the best, so on a tie the earlier one wins, heroes before stage charas. Null when
// nobody qualifies.
cChara* NearestOfForce(cStage& s, double x, double y, int force, int excludeSerial) {
  cChara* best = nullptr;
  double bestD = 0;
  auto consider = [&](cChara& c) {
    if (c.force != force || c.dying || c.removed || !c.active || c.serial == excludeSerial) return;
    const double d = DetHypot(c.CentreX() - x, c.CentreY() - y);
    if (!best || d < bestD) {
      best = &c;
      bestD = d;
    }
  };
  for (auto& h : s.heroes) consider(h);
  for (cStageChara* c : s.charaOrder) consider(*c);
  return best;
}

namespace {

// Sides outside 1 to 16 mean the full cell: 0 and 20 both give 16, while 10 stays 10.
int HitBoxSide(int v) { return v <= 0 || v > 16 ? 16 : v; }

// Sub-steps to cover a distance in hbl at a speed per sub-step (0 at speed 0).
int StepsFor(double hbl, double speed) {
  // Written as a negation so that NaN also ends here and is not divided by.
  if (!(speed > 0)) return 0;
  // One hbl is 16 pixels: 5 hbl at 0.5 pixels per sub-step is 80 / 0.5 = 160 sub-steps.
  const double v = hbl * 16.0 / speed;
  // Converting a double too large for int is undefined, so huge or NaN counts become INT_MAX
  // before the cast.
  if (!(v < INT_MAX)) return INT_MAX;
  return v < 0 ? 0 : static_cast<int>(v);
}

void SetOwnDirection(cShot& shot, double angle, double speed) {
  double ux, uy;
  AngleVelocity(angle, 1.0, ux, uy);
  // Only the direction of the acceleration changes and its size is kept. The speed already gained
  // stays, so such a shot bends towards its aim in a curve.
  if (shot.accelerating) {
    // An accelerating shot turns its acceleration, not its speed.
    const double a = DetHypot(shot.accelX, shot.accelY);
    shot.accelX = ux * a;
    shot.accelY = uy * a;
    return;
  }
  shot.ownVx = ux * speed;
  shot.ownVy = uy * speed;
}

// Turns the shot towards the centre of c at its current speed.
void AimAt(cShot& shot, const cChara& c) {
  const cRect r = DrawnGridRect(c);
  // The right and bottom edges are the last pixel inside, hence the + 1: a rectangle from 0 to 31
  // has its centre at 16.
  const double tx = (r.left + r.right + 1) / 2, ty = (r.top + r.bottom + 1) / 2;
  const double sx = shot.left - shot.cellDx + shot.cellW / 2, sy = shot.top - shot.cellDy + shot.cellH / 2;
  SetOwnDirection(shot, AngleTowards(sx, sy, tx, ty), DetHypot(shot.ownVx, shot.ownVy));
}

cChara* LivingTarget(cStage& s, const cShot& shot) {
  // The target is looked up through the owner each time. Once the owner can't be found or has no
  // living target, the caller skips the aiming and the shot keeps its course.
  cChara* owner = FindCharaBySerial(s, shot.ownerSerial);
  if (!owner || !owner->target) return nullptr;
  cChara* t = owner->target;
  if (t->dying || t->removed) return nullptr;
  return t;
}

// The trajectory of one sub-step.
void Trajectory(cStage& s, cShot& shot) {
  // stepCount is raised only after this call, so k is 0 in the shot's first sub-step.
  const int k = shot.stepCount;
  switch (shot.trajectory) {
    case TRAJ_AIM_HERO:
    case TRAJ_AIM_NEAREST:
    case TRAJ_AIM_TARGET: {
      if (shot.trajDone || k < shot.switchStep) break;
      // Set before the search: the shot gets one chance to aim, and if no target is found then it
      // flies straight on for good.
      shot.trajDone = 1;
      cChara* t = nullptr;
      if (shot.trajectory == TRAJ_AIM_HERO) t = &s.Hero();
      else if (shot.trajectory == TRAJ_AIM_NEAREST)
        t = NearestOfForce(s, shot.CentreX(), shot.CentreY(), shot.trajParams[1] & 7, 0);
      else t = LivingTarget(s, shot);
      if (t) AimAt(shot, *t);
      break;
    }
    case TRAJ_HOME_HERO:
    case TRAJ_HOME_NEAREST:
    case TRAJ_HOME_TARGET:
    case TRAJ_HOME_NEAREST_NEXT: {
      // The window includes homeStart but not homeEnd: with 32 and 96 the shot aims anew in
      // sub-steps 32 to 95, then keeps its last direction.
      if (shot.trajDone || k < shot.homeStart || k >= shot.homeEnd) break;
      cChara* t = nullptr;
      if (shot.trajectory == TRAJ_HOME_HERO) {
        t = &s.Hero();
      } else if (shot.trajectory == TRAJ_HOME_TARGET) {
        t = LivingTarget(s, shot);
      } else {
        // The target is held by serial, not by pointer, because the chara may be removed between
        // two sub-steps. Serial 0 means none chosen yet and doesn't count as gone, so both nearest
        // kinds go on searching until they find a first target.
        t = FindCharaBySerial(s, shot.homeTargetSerial);
        const bool gone = shot.homeTargetSerial != 0 && (!t || t->dying || t->removed);
        if (gone && shot.trajectory == TRAJ_HOME_NEAREST) {
          shot.trajDone = 1;  // its target died: the homing ends
          break;
        }
        if (!t || gone) {
          // The first two parameters hold the homing window, so the force is in the third; the
          // mask keeps it within 0 to 7.
          t = NearestOfForce(s, shot.CentreX(), shot.CentreY(), shot.trajParams[2] & 7, 0);
          shot.homeTargetSerial = t ? t->serial : 0;
        }
      }
      if (t) AimAt(shot, *t);
      break;
    }
    case TRAJ_WAVE: {
      // Sideways speed of A·sin(w·t + φ): its derivative per sub-step.
      const double w = shot.waveSpeed * std::numbers::pi / 180.0;
      const double n = s.dn;
      double side;
      if (k == 0) {
        // The exact derivative at the start. With waveAmp 16, waveSpeed 9, phase 0 and n = 4 this
        // is 16 · 0.157 / 4, about 0.63 pixels per sub-step.
        side = shot.waveAmp * w * DetCos(shot.wavePhase * std::numbers::pi / 180.0) / n;
      } else {
        const double t = k / n;
        const double phase = (shot.waveSpeed * t + shot.wavePhase) * std::numbers::pi / 180.0;
        // Later speeds add the second derivative to the previous one. Dividing by n twice turns a
        // change per frame squared into one per sub-step squared.
        side = shot.waveSide - shot.waveAmp * w * w * DetSin(phase) / (n * n);
        // A sideways speed that changes sign stops for this sub-step.
        if ((side > 0 && shot.waveSide < 0) || (side < 0 && shot.waveSide > 0)) side = 0;
      }
      // Only the change of the sideways speed is added, so the forward speed and any acceleration
      // already in the own speed are kept.
      shot.ownVx += shot.perpX * (side - shot.waveSide);
      shot.ownVy += shot.perpY * (side - shot.waveSide);
      shot.waveSide = side;
      break;
    }
    case TRAJ_FALL:
      if (!shot.trajDone && k >= shot.switchStep) {
        shot.trajDone = 1;
        // From now on StepOne doesn't reset vy, so gravity builds up in it from one sub-step to
        // the next.
        shot.flying = 0;
        shot.vy = shot.ownVy;  // falls from its stored vertical speed
        shot.ownVy = 0;
      }
      break;
    default:
      break;
  }
}

// Stops the shot at its range end: it keeps only the auto-scroll.
void StopAtRangeEnd(cShot& shot) {
  shot.ownVx = shot.ownVy = 0;
  shot.accelX = shot.accelY = 0;
  shot.accelerating = 0;
  // A trajectory left running could steer the shot again; a wave, for one, would add new sideways
  // speed.
  shot.trajectory = TRAJ_STRAIGHT;
  shot.waveSide = 0;
  if (!shot.flying) shot.vy = 0;
  // Flying again means gravity no longer pulls it, so a shot that was falling hangs where its
  // range ended.
  shot.flying = 1;
}

// One sub-step of a shot; true when it is to be removed.
bool StepOne(cStage& s, cShot& shot, int k) {
  // Sword swings have a step of their own, and none of the motion, lifetime or range rules below
  // apply to them.
  if (!shot.isShot) return SwordStep(s, shot);
  // 2. Base speed.
  shot.vx = 0;
  // A falling shot keeps its vy, which holds the fall speed gathered so far.
  if (shot.flying) shot.vy = 0;
  if (shot.syncAutoScroll) {
    shot.vx = s.scrollX.EffectiveAutoStep();
    if (shot.flying) shot.vy = s.scrollY.EffectiveAutoStep();
  }
  // 3. Trajectory.
  Trajectory(s, shot);
  // 4. Acceleration and the own speed.
  if (shot.accelerating) {
    // Added before the move, so the first sub-step already runs with one share of acceleration.
    // While falling, ownVy isn't used any more and the vertical share goes straight into vy.
    shot.ownVx += shot.accelX;
    if (shot.flying) shot.ownVy += shot.accelY;
    else shot.vy += shot.accelY;
  }
  shot.vx += shot.ownVx;
  if (shot.flying) shot.vy += shot.ownVy;
  ++shot.stepCount;
  // 5. Lifetime.
  if (shot.lifetimeOn) {
    // Tested before counting down: a lifetimeLeft of 12 allows 12 moves, and the shot is removed
    // in the 13th sub-step without moving. A value of 0 removes it in its first.
    if (shot.lifetimeLeft <= 0) return true;
    --shot.lifetimeLeft;
  }
  // 6. Facing.
  if (shot.vx != 0) shot.direction = shot.vx >= 0 ? 1 : 0;
  // 7. Range.
  if (shot.rangeOn) {
    if (shot.rangeLeft > 0) {
      --shot.rangeLeft;
    } else if (shot.stopAtRange) {
      shot.rangeOn = 0;
      StopAtRangeEnd(shot);
      // vx and vy already contain the own speed summed above, so they are built again; otherwise
      // the shot would slide one more sub-step past its range.
      shot.vx = shot.syncAutoScroll ? s.scrollX.EffectiveAutoStep() : 0;
      shot.vy = shot.syncAutoScroll ? s.scrollY.EffectiveAutoStep() : 0;
    } else {
      return true;
    }
  }
  // 8. Gravity and the moves.
  if (!shot.flying) shot.vy += s.gravityStep;
  const double limit = s.speedLimitStep;
  // Caps downward speed only; a shot still rising, with negative vy, isn't slowed.
  if (!shot.flying) shot.vy = std::min(shot.vy, limit);
  shot.top += shot.vy;
  shot.left += shot.vx;
  shot.RefreshEdges();
  // Leaving the grid removes it.
  if (shot.right < 0 || shot.bottom < 0 || shot.left >= s.scrollX.gridExtent || shot.top >= s.scrollY.gridExtent)
    return true;
  // NaN makes each of the comparisons above false, so it has to be caught here, before the block
  // test turns positions into cell numbers.
  if (!std::isfinite(shot.left) || !std::isfinite(shot.top)) return true;
  // 9. Deletion range, in the first sub-step of a frame.
  if (k == 1 && shot.rangeDelete) {
    const cRangeData& r = shot.rangeKind == 1 ? s.data.rActiveB : s.data.rActiveA;
    if (s.OutOfRange(shot, r)) return true;
  }
  // 10. Blocks.
  return ShotTouchesBlock(s, shot);
}

}  // namespace

bool ShotTouchesBlock(cStage& s, const cShot& shot) {
  if (shot.passBlocks) return false;
  cBlockGrid& grid = s.grid;
  const int force = shot.force;
  auto stops = [&grid, force](double x, double y) __attribute__((always_inline)) {
    // Points left of or above the grid have no cell and count as free, while the box's other
    // points are still tested.
    if (x < 0 || y < 0) return false;
    return grid.PropertyFor(grid.IndexOfPixel(x, y), force) != 0;
  };
  // Cells are 32 pixels wide, so the corners of a larger box could miss a block between them. A
  // box from 10 to 80 is tested at 10, 42, 74 and 80, which skips no column.
  if (shot.width > 32 || shot.height > 32) {
    // Points every 32 pixels across the box, the last on the right / bottom edge.
    for (double y = shot.top;; y += 32) {
      const double py = std::min(y, shot.bottom);
      for (double x = shot.left;; x += 32) {
        const double px = std::min(x, shot.right);
        if (stops(px, py)) return true;
        if (px >= shot.right) break;
      }
      if (py >= shot.bottom) break;
    }
    return false;
  }
  // The cells of the four corners; a box inside one column or row tests each cell once.
  if (shot.left < 0 || shot.top < 0) {
    // The cast below rounds towards zero, so a left edge of -0.5 would share column 0 with a right
    // edge of 15.5. The right corner would then be skipped although the left one counts as free,
    // so all four are tested here.
    return stops(shot.left, shot.top) || stops(shot.right, shot.top) || stops(shot.left, shot.bottom) ||
           stops(shot.right, shot.bottom);
  }
  const bool oneColumn = (static_cast<int>(shot.left) >> 5) == (static_cast<int>(shot.right) >> 5);
  const bool oneRow = (static_cast<int>(shot.top) >> 5) == (static_cast<int>(shot.bottom) >> 5);
  if (stops(shot.left, shot.top)) return true;
  if (!oneColumn && stops(shot.right, shot.top)) return true;
  if (!oneRow && stops(shot.left, shot.bottom)) return true;
  return !oneColumn && !oneRow && stops(shot.right, shot.bottom);
}

// Each round of the outer loop is one volley: its angle, speed and offset go to PlaceFormation,
// and each slot that comes back becomes one shot. The direction choice and the target are settled
// once before the loop, so all volleys share them. Slot speeds are per frame and are divided by n
// for the sub-steps.
int FireShots(cStage& s, cChara& firer, const cEdShot& d, int startDirPattern) {
  cShotSet& set = StageShots(s);
  const int n = s.n;
  const bool facingRight = firer.direction == 1;
  const int scale = d.nS25 == 0 ? 1 : d.nS25;
  const double cell = 16.0 * scale;
  const bool player = firer.IsPlayer();
  const double boxW = HitBoxSide(player ? s.data.nHeroShotW : s.data.nCharaShotW) * scale;
  const double boxH = HitBoxSide(player ? s.data.nHeroShotH : s.data.nCharaShotH) * scale;
  const int dirIndex = ResolveDirectionChoice(d.nS05, firer.direction, startDirPattern);
  double targetX = 0, targetY = 0;
  const bool hasTarget = FormationTargetCentre(s, firer, d.nS04, targetX, targetY);
  const cRect drawn = DrawnGridRect(firer);
  int created = 0;
  std::vector<cFormationSlot> slots;
  for (int i = 0; i <= d.nS12; ++i) {
    double angle = d.nS07 + static_cast<double>(i) * d.nS08;
    // Mirrored about the vertical axis, 30 becoming 330. This comes before the random spread,
    // which is therefore not mirrored.
    if (d.nS09 && facingRight) angle = 360 - angle;
    // One draw per volley, shared by its shots, and none at spread 0. Adding, dropping or moving a
    // draw shifts all later values of the stage's generator and makes recorded replays run
    // differently.
    if (d.nS10 != 0) angle += s.random.Range(-d.nS10, d.nS10);
    // Settings are in tenths: speed 40 with step 5 gives the third volley (40 + 2 · 5) · 0.1 = 5.
    const double speed = (d.nS30 + static_cast<double>(i) * d.nS31) * 0.1;
    double ox = d.nS13 + static_cast<double>(i) * d.nS14, oy = d.nS15 + static_cast<double>(i) * d.nS16;
    if (facingRight && d.nS17) ox = -ox;
    if (facingRight && d.nS18) oy = -oy;
    cFormationInput in;
    in.formation = d.nS02;
    in.count = d.nS01;
    for (int p = 0; p < 3; ++p) in.params[p] = d.nS03[p];
    in.dirIndex = dirIndex;
    in.angle = angle;
    in.aimFan = d.nS06 != 0;
    in.speed = speed;
    in.firer = {drawn.left + ox, drawn.top + oy, drawn.right + ox, drawn.bottom + oy};
    in.facing = firer.direction;
    in.hasTarget = hasTarget;
    in.targetX = targetX;
    in.targetY = targetY;
    in.objW = in.objH = cell;
    in.cameraX = s.scrollX.pos;
    in.cameraY = s.scrollY.pos;
    in.edgeSizeOnly = g_systemSettings.bOldEdgeOffsets != 0;
    slots.clear();
    if (!PlaceFormation(in, slots)) continue;
    for (size_t j = 0; j < slots.size(); ++j) {
      const cFormationSlot& slot = slots[j];
      auto shot = std::make_unique<cShot>();
      cShot& o = *shot;
      o.isShot = 1;
      o.ownerSerial = firer.serial;
      o.force = d.nS22 ? firer.force : (d.nS23 & 7);
      o.layer = std::clamp<int>(firer.layer, 0, 7);
      o.scale = scale;
      o.graphic = d.nS19;
      o.hidden = d.nS21;
      o.cellW = o.cellH = cell;
      o.width = boxW;
      o.height = boxH;
      // Centres the hit box in the drawn cell: a cell of 32 with a box of 16 gives -8, so the box
      // starts 8 pixels inside the slot's corner.
      o.cellDx = -(cell - boxW) / 2;
      o.cellDy = -(cell - boxH) / 2;
      o.left = slot.left - o.cellDx;
      o.top = slot.top - o.cellDy;
      o.RefreshEdges();
      o.active = 1;
      o.ownVx = slot.vx / n;
      o.ownVy = slot.vy / n;
      // A shot with no sideways speed, such as one fired straight up, takes the firer's facing.
      o.direction = o.ownVx != 0 ? (o.ownVx > 0 ? 1 : 0) : firer.direction;
      const double spd = DetHypot(o.ownVx, o.ownVy);
      if (d.nS32) {
        o.accelerating = 1;
        const double a = (d.nS33 + static_cast<double>(j) * d.nS34) * 0.1 / n;
        // The direction comes from the slot's angle and not from the speed, so a shot fired at
        // speed 0 still sets off the right way.
        AngleVelocity(slot.angle, a, o.accelX, o.accelY);
      }
      o.lifetimeOn = d.nS39;
      // A tenth of a second is 6 frames of n sub-steps: 15 tenths at n = 4 is 360. The sum is made
      // in long long so that it can't overflow before the clamp, and a negative result becomes 0.
      o.lifetimeLeft = static_cast<int>(std::clamp<long long>(
          (static_cast<long long>(d.nS40) + static_cast<long long>(i) * d.nS41) * 6 * n, 0, INT_MAX));
      if (d.nS36) {
        o.rangeOn = 1;
        o.stopAtRange = d.nS38;
        // The box's own width counts as part of the range: 5 hbl with a 16 pixel box leaves 64
        // pixels to travel.
        const double dist = (d.nS35 + static_cast<double>(i) * d.nS37) * 16.0 - o.width;
        if (spd > 0) {
          const double steps = dist / spd;
          if (steps < n) {
            // Shorter than one frame's travel: slowed to cover exactly the range in n sub-steps.
            const double f = std::max(0.0, dist) / (n * spd);
            // With dist 4, n 4 and 2 pixels per sub-step, f is 4 / 8 = 0.5, so four sub-steps of 1
            // pixel. A range shorter than the box gives f = 0 and the shot stands still.
            o.ownVx *= f;
            o.ownVy *= f;
            o.rangeLeft = n;
          } else {
            // The range is kept as a number of sub-steps at launch speed, so acceleration or
            // auto-scroll changes the distance really covered.
            o.rangeLeft = steps < INT_MAX ? static_cast<int>(steps) : INT_MAX;
          }
        } else {
          o.rangeLeft = INT_MAX;  // a shot that does not move never reaches its range
        }
      }
      o.rangeDelete = d.nS24;
      o.rangeKind = d.nS26 ? 1 : 0;
      o.passBlocks = d.nS42;
      o.passChara = d.nS43;
      o.passBlockChara = d.nS44;
      o.shootable = d.nS45;
      o.strength = d.nS46;
      o.power = d.nS47;
      o.impact = static_cast<int8_t>(d.nS49);
      o.hitEffect = d.nS50;
      o.itemTable = d.nS51;
      o.itemNumber = d.nS52;
      o.syncAutoScroll = d.nS29;
      o.kept11 = d.nS11;
      o.blend = d.nBlend;
      o.anime = d.nAnime;
      // The trajectory.
      o.trajectory = d.nS27 <= TRAJ_FALL ? d.nS27 : static_cast<int>(TRAJ_STRAIGHT);
      for (int p = 0; p < 3; ++p) o.trajParams[static_cast<size_t>(p)] = d.nS28[p];
      // Measured after the range block, which may have slowed the shot, so that the distances
      // below convert at the speed it really has.
      const double along = DetHypot(o.ownVx, o.ownVy);
      switch (o.trajectory) {
        case TRAJ_AIM_HERO: case TRAJ_AIM_NEAREST: case TRAJ_AIM_TARGET: case TRAJ_FALL:
          // At speed 0 this is 0, so a falling shot without speed drops from its first sub-step.
          o.switchStep = StepsFor(d.nS28[0], along);
          break;
        case TRAJ_HOME_HERO: case TRAJ_HOME_NEAREST: case TRAJ_HOME_TARGET: case TRAJ_HOME_NEAREST_NEXT:
          o.homeStart = StepsFor(d.nS28[0], along);
          o.homeEnd = StepsFor(d.nS28[1], along);
          // Without speed the window can't be measured in sub-steps, so homing is switched off
          // from the start.
          if (along <= 0) o.trajDone = 1;
          break;
        case TRAJ_WAVE: {
          o.waveAmp = d.nS28[0] * 16.0;
          o.waveSpeed = d.nS28[1];
          // The sideways direction points down for a shot flying right and up for one flying left.
          // The half turn for a firer facing left cancels this, so both swing the same way first.
          o.wavePhase = d.nS28[2] + (firer.direction == 0 ? 180 : 0);
          double ux, uy;
          AngleVelocity(slot.angle, 1.0, ux, uy);
          o.perpX = -uy;
          o.perpY = ux;
          break;
        }
        default:
          break;
      }
      set.list.push_back(std::move(shot));
      ++created;
    }
  }
  return created;
}

int StepShots(cStage& s) {
  if (!s.shotSet) return RESULT_NONE;
  cShotSet& set = *s.shotSet;
  bool any = false;
  // Goes by index and not by iterator, which stays valid if the list grows during a step; the
  // shots themselves don't move, as the list holds pointers.
  for (size_t i = 0; i < set.list.size(); ++i) {
    cShot& shot = *set.list[i];
    if (shot.removed) {
      any = true;
      continue;
    }
    shot.active = 1;
    if (StepOne(s, shot, s.subStep)) {
      shot.removed = 1;
      any = true;
    } else {
      shot.onScreen = s.OnScreen(shot) ? 1 : 0;
    }
  }
  // Removal waits until the loop is over, since erasing inside it would shift the indexes.
  if (any) set.removedSinceSweep = 1;
  SweepShots(set);
  return RESULT_NONE;
}

void SweepShots(cShotSet& set) {
  if (!set.removedSinceSweep) return;
  set.removedSinceSweep = 0;
  auto& v = set.list;
  // This destroys the shots, so raw pointers to them, such as those in byForce, must not be used
  // afterwards. The shots that remain keep their creation order.
  v.erase(std::remove_if(v.begin(), v.end(), [](const std::unique_ptr<cShot>& p) { return p->removed != 0; }),
          v.end());
}

// The item a shot carries goes to the hero: table 1 the common palette, 2 the
// stage's; a number outside the table gives nothing.
int GiveShotItem(cStage& s, cShot&, int table, int number) {
  const cGuardedVector<cItemData>* items = table == 1 ? &g_commonPalette.vItems
                                          : table == 2 ? &s.data.vItemPalette
                                                       : nullptr;
  if (!items || number <= 0 || !items->InRange(number)) return RESULT_NONE;
  return GiveItemToHero(s, (*items)[number]);
}

// Until this has run, the stage doesn't reach these functions through its hooks. The lambdas
// capture nothing and work on the stage passed in, so one call serves all stages.
void InstallShots() {
  g_shotHooks.giveItem = GiveShotItem;
  g_stageHooks.stepShots = [](cStage& s) { return StepShots(s); };
  g_stageHooks.shotCollisions = [](cStage& s, int withCharas) { return ShotCollisions(s, withCharas); };
  g_stageDrawHooks.shots = [](cStage& s, int z, bool layersOn) { DrawShots(s, z, layersOn); };
  g_stageAdvanceHooks.shots = [](cStage& s, int z, bool, const cDrawPassArgs& a) { AdvanceShots(s, z, a); };
}

}  // namespace k4
