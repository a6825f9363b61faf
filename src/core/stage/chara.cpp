/*
 * Moves the charas and the hero of a stage through a sub-step and keeps their box, health and
 * scale. Act resets the speed that must not carry over, runs the flows and reports a death; MoveX
 * and MoveY then apply knock-back or inertia, limit the speed, shift the box and let BoundsTest
 * turn the new position into a result code. Act has to come first, because the move steps build on
 * the speed it leaves. Speed limits, gravity and the sub-step count come from the current stage,
 * which all objects share.
 */
#include "stage/chara.h"

#include <algorithm>
#include <cmath>

#include "input/input_state.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"

namespace k4 {

namespace {
// Needs a current stage. Methods that test g_pCurStage themselves also work without one.
cStage& St() { return *g_pCurStage; }

// Stops at exactly 0 instead of passing it (0.3 with step 0.5 gives 0), which the exact
// comparisons of knock and inertia with 0 rely on.
double MoveToward0(double v, double step) {
  if (v > 0) return v - step > 0 ? v - step : 0.0;
  if (v < 0) return v + step < 0 ? v + step : 0.0;
  return 0.0;
}
double ClampAbs(double v, double limit) { return std::max(-limit, std::min(limit, v)); }
}  // namespace

double JumpSpeed(double g, double h) {
  if (g <= 0) return h > 0 ? -std::sqrt(2.0 * std::max(g, 0.0) * h) : 0.0;
  // Solves for the speed whose following steps, each slowed by g, add up to h. With g = 1 and h =
  // 10 it gives -5, and 4 + 3 + 2 + 1 = 10.
  return (-g - std::sqrt(g * (g + 8.0 * h))) / 2.0;
}

double KnockSpeed(double k, double n) {
  if (k == 0) return 0.0;
  // Chosen so that a speed falling by 1/n per sub-step, as in DecayKnock, covers 16 pixels per
  // unit of k. With n = 1 and k = 7.5 it is 15, and 15 + 14 + ... + 1 = 120.
  double s = (std::sqrt(1.0 + 128.0 * n * std::fabs(k)) - 1.0) / (2.0 * n);
  return k < 0 ? -s : s;
}

// Resistance weakens an impact of either sign but does not reverse it: 30 against 5 gives 25,
// capped to 20, and -10 against 4 gives -6.
int ImpactAfterResistance(int s, int r) {
  s = static_cast<int8_t>(s);
  r = static_cast<uint8_t>(r);
  int e;
  if (s >= 0) {
    e = s - r;
    if (e < 0) e = 0;
    if (e > 20) e = 20;
  } else {
    e = static_cast<int8_t>(s + r);
    if (e > 0) e = 0;
    if (e < -20) e = -20;
  }
  return e;
}

// ---------------------------------------------------------------------------
// cChara

cChara::~cChara() = default;

// Assigns the cChara part only: fields added by cStageChara or cHero stay as they are, and both
// objects then share one flow state through the shared pointer.
void cChara::CopyFrom(const cChara& other) { *this = other; }

void cChara::SetScale(int newK, int oldK) {
  if (g_pCurStage) g_pCurStage->BlockCharasChanged();
  if (newK < 1) newK = 1;
  if (oldK < 1) oldK = 1;
  // Taken before the width changes, so that the box grows evenly to both sides.
  double centre = left + width / 2;
  scale = newK;
  width = baseWidth * newK;
  height = baseHeight * newK;
  graphicOffsetX = graphicOffsetX / oldK * newK;
  graphicOffsetY = graphicOffsetY / oldK * newK;
  graphicW = graphicW / oldK * newK;
  graphicH = graphicH / oldK * newK;
  left = centre - width / 2;
  ReplaceVertical(newK, oldK);
  ScaleHitRects(newK);
  RefreshAll();
}

// Rebuilds the old height from oldK because SetScale has already overwritten height. With base
// height 32, top 100 and scale 1 to 2, the feet are at 132 and top becomes 68.
void cChara::ReplaceVertical(int newK, int oldK) {
  // The feet stay where they were.
  double oldHeight = baseHeight * oldK;
  double feet = top + oldHeight;
  top = feet - baseHeight * newK;
  RefreshEdges();
}

void cChara::StartBaseAnime(int force) {
  animeAction = flying ? 2 : 0;
  anime.Switch(animeAction, force);
}

int cChara::ChangeHP(int d, int forced, int display) {
  // Invincibility blocks damage, not healing, and forced damage passes it.
  if (d <= 0 && invincible && !forced) return 0;
  // Added in 64 bits so that a huge change cannot overflow before it is limited to 0..maxHp.
  long long v = static_cast<long long>(hp) + d;
  if (d > 0 && d > maxHp - hp) v = maxHp;
  if (v < 0) v = 0;
  if (v > maxHp) v = maxHp;
  hp = static_cast<int>(v);
  if (display) hpGaugeFrames = 120;
  return hp <= 0 ? 1 : 0;
}

int cChara::ChangeSP(int d, int display) {
  long long v = static_cast<long long>(sp) + d;
  if (d > 0 && d > maxSp - sp) v = maxSp;
  if (v < 0) v = 0;
  if (v > maxSp) v = maxSp;
  sp = static_cast<int>(v);
  // A chara without any SP reports 1 and shows no gauge.
  if (maxSp <= 0) return 1;
  if (display) spGaugeFrames = 120;
  return 0;
}

void cChara::SetMovementType(int type) {
  if (type < 0 || type > 3) type = 0;
  int wasFlying = flying;
  flying = type != 0;
  // Types 1 to 3 are flight that passes, collides with or dies on blocks (modes 0 to 2); walking
  // always collides.
  flyBlockMode = type == 0 ? 1 : type - 1;
  def.nFlying = static_cast<uint8_t>(type);
  if (wasFlying != flying) {
    invincibleTimer = 2;
    if (!flying) vx = vy = inertiaX = inertiaY = 0;
  }
}

void cChara::ApplyImpact(int s, double dx, double dy) {
  int e = ImpactAfterResistance(s, impactResistance);
  if (e == 0) return;
  double f = std::fabs(dx) + std::fabs(dy);
  if (f == 0) {
    knockX = knockY = 0;
    return;
  }
  // The strength is shared out by |dx| + |dy|: e = 10 along (3, -1) gives 7.5 and -2.5.
  double kx = dx * e / f, ky = dy * e / f;
  double n = g_pCurStage ? g_pCurStage->dn : 1.0;
  knockX = KnockSpeed(kx, n);
  knockY = KnockSpeed(ky, n);
  auto sign = [](double v) { return v > 1e-8 ? 1 : (v < -1e-8 ? -1 : 0); };
  // Motion against the knock is dropped, otherwise it would work against the push or return once
  // the knock has decayed.
  if (sign(inertiaX) * sign(knockX) < 0) inertiaX = 0;
  if (sign(inertiaY) * sign(knockY) < 0) inertiaY = 0;
  if (sign(vy) * sign(knockY) < 0) vy = 0;
  knocked = 1;
}

void cChara::DecayKnock() {
  double step = g_pCurStage ? 1.0 / g_pCurStage->dn : 1.0;
  knockX = MoveToward0(knockX, step);
  knockY = MoveToward0(knockY, step);
}

// Type 0 holds the box inside the camera range, type 1 holds it inside the stage but leaves the
// bottom open, and type 2 only holds it inside the grid and reports how far out it is. start is a
// reference, so the corrections move the chara itself.
int cChara::BoundsTest(int axis, int type) {
  cStage& s = St();
  const cScrollAxis& a = axis == 0 ? s.scrollX : s.scrollY;
  double& start = axis == 0 ? left : top;
  double size = axis == 0 ? width : height;
  int code = 0;
  if (type == 0) {
    if (start < a.minPos) start = a.minPos;
    else if (start + size > a.maxEdge) start = a.maxEdge - size;
  } else if (type == 1) {
    if (start < a.stageStart) {
      start = a.stageStart;
    } else if (start + size > a.stageEnd) {
      if (axis == 0) {
        start = a.stageEnd - size;
      } else if (start >= a.stageEnd) {
        code = BOUNDS_BELOW_STAGE;  // fell out through the bottom
      }
    }
    if (!code && (start < a.minPos || start + size > a.maxEdge)) code = BOUNDS_PAST_CAMERA;
  } else {
    double end = start + size - 1;
    // Tested from the outermost area inwards, so the code names the farthest limit crossed.
    if (start < 0) {
      start = 0;
      code = BOUNDS_LEFT_GRID;
    } else if (end >= a.gridExtent) {
      start = a.gridExtent - size;
      code = axis == 0 ? BOUNDS_LEFT_GRID : BOUNDS_BELOW_GRID;
    } else if (end < a.stageStart || start >= a.stageEnd) {
      code = (axis == 0 || end < a.stageStart) ? BOUNDS_OUT_OF_STAGE : BOUNDS_BELOW_STAGE;
    } else if (start < a.minPos || end >= a.maxEdge) {
      code = (axis == 0 || start < a.minPos) ? BOUNDS_PAST_CAMERA : BOUNDS_PAST_CAMERA_BELOW;
    }
  }
  RefreshEdges();
  // Cells are 32 pixels wide: pixel 95 is in cell 2, pixel 96 in cell 3. They follow the corrected
  // edges, hence after RefreshEdges.
  edgeL = static_cast<int>(left) >> 5;
  edgeR = static_cast<int>(right) >> 5;
  edgeT = static_cast<int>(top) >> 5;
  edgeB = static_cast<int>(bottom) >> 5;
  return code;
}

// Start of the chara's sub-step and its flows (slot 19).
int cChara::Act(int death) {
  cStage& s = St();
  s.pCurChara = this;
  if (!death) {
    const bool oldBase = g_systemSettings.bOldSubStepSpeed != 0;
    if (oldBase) {
      if (bHero && flying) {
        vx = s.scrollX.EffectiveAutoStep();
        vy = s.scrollY.EffectiveAutoStep();
      } else {
        vx = 0;
        if (flying && !bHero) vy = 0;
      }
    } else if (syncAutoScroll) {
      vx = s.scrollX.EffectiveAutoStep();
      if (flying) vy = s.scrollY.EffectiveAutoStep();
    } else {
      // Only vx starts from 0 for a walking chara; its vy is kept, so that a fall or jump
      // continues over the sub-steps.
      vx = 0;
      if (flying) vy = 0;
    }
    gravityOff = 0;
    inertiaDecayX = inertiaDecayY = 1;
    if (invincibleTimer > 0) --invincibleTimer;
    movedThisSubStep = 0;
    jumpedThisSubStep = 0;
  }
  int died = 0;
  if (g_flowBridge.stepFlows) died = g_flowBridge.stepFlows(*this, death || dying);
  if (!death && hp <= 0) died = 1;
  if (!death && !movedThisSubStep && inertiaX == 0 && inertiaY == 0) {
    int action = flying ? 2 : 0;
    // The sequence is compared too, because a locked entry can refuse StartBaseAnime after
    // animeAction was already set.
    if (animeAction != action || anime.Sequence() != action) {
      animeAction = action;
      anime.Switch(action, 1);
    }
  }
  return died;
}

// ---------------------------------------------------------------------------
// cStageChara

void cStageChara::ScaleHitRects(int k) {
  for (int i = 0; i < 2; ++i) {
    cHitRect& h = hitRects[static_cast<size_t>(i)];
    if (isBlockChara) {
      // Uses the new width and height, so SetScale has to set them before it calls this.
      h.dx = 0; h.dy = 0; h.w = width; h.h = height;
      continue;
    }
    h.dx = h.baseDx * k; h.dy = h.baseDy * k; h.w = h.baseW * k; h.h = h.baseH * k;
  }
}
// Nothing to update: HitRect works out the position from left and top at each call.
void cStageChara::RefreshHitRectsX() {}
void cStageChara::RefreshHitRectsY() {}
int cStageChara::AfterMoveX() { return BoundsTest(0, 2); }
int cStageChara::AfterMoveY() { return BoundsTest(1, 2); }

int cStageChara::MoveX() {
  cStage& s = St();
  if (knockX != 0) {
    // Knock replaces the speed, while inertia adds to it.
    vx = knockX;
  } else if (inertiaX != 0) {
    if (inertiaDecayX) inertiaX = MoveToward0(inertiaX, inertiaDecay);
    vx += inertiaX;
  }
  vx = ClampAbs(vx, s.speedLimitStep);
  // RefreshEdges with every read before the writes (reading the left edge back
  // right after storing it stalls the processor).
  const double l = left + vx;
  const double r = l + width - 1, b = top + height - 1;
  left = l;
  right = r;
  bottom = b;
  int code = AfterMoveX();
  // MOVE_REMOVE_X has the same number as BOUNDS_PAST_CAMERA_BELOW, but BoundsTest gives that code
  // on the vertical axis only.
  return code == BOUNDS_LEFT_GRID ? MOVE_REMOVE_X : code;
}

// Shared vertical step of charas and the hero (slot 18 without the result rule).
static void VerticalStep(cChara& c) {
  cStage& s = St();
  if (c.knockY != 0) {
    if (c.flying) {
      // Adding works in flight because Act sets vy anew each sub-step; a walking chara keeps vy,
      // so there the knock replaces it instead of piling up.
      c.vy += c.knockY;
    } else {
      // A walking chara keeps a downward knock only while nothing solid is under its feet.
      bool ground = c.knockY > 0 && c.contactD;
      if (ground) c.knockY = 0;
      else c.vy = c.knockY;
    }
  } else if (c.flying && c.inertiaY != 0) {
    if (c.inertiaDecayY) c.inertiaY = MoveToward0(c.inertiaY, c.inertiaDecay);
    c.vy += c.inertiaY;
  }
  c.vy = ClampAbs(c.vy, s.speedLimitStep);
  const double t = c.top + c.vy;  // as in cStageChara::MoveX
  const double r = c.left + c.width - 1, b = t + c.height - 1;
  c.top = t;
  c.right = r;
  c.bottom = b;
}

int cStageChara::MoveY() {
  VerticalStep(*this);
  int code = AfterMoveY();
  // Leaving through the bottom is a fall for a walking chara. A flying one is removed only at the
  // edge of the grid, and below the stage it just gets the bounds code.
  if (!flying && (code == BOUNDS_BELOW_STAGE || code == BOUNDS_BELOW_GRID)) return MOVE_FELL;
  if (flying && (code == BOUNDS_LEFT_GRID || code == BOUNDS_BELOW_GRID)) return MOVE_REMOVE_Y;
  return code;
}

bool cStageChara::JumpRequest(const cJumpRequest& j) {
  if (airborne || jumping || knocked || flying) return false;
  cStage& s = St();
  s.PlayDataSound(j.sound);
  vy = JumpSpeed(s.gravityStep, j.height * 16.0);
  jumping = 1;
  jumpedThisSubStep = 1;
  return true;
}

// ---------------------------------------------------------------------------
// cHero

void cHero::ScaleHitRects(int k) {
  for (auto& h : hitRects) {
    h.dx = h.baseDx * k; h.dy = h.baseDy * k; h.w = h.baseW * k; h.h = h.baseH * k;
  }
}
void cHero::RefreshHitRectsX() {}
void cHero::RefreshHitRectsY() {}

int cHero::AfterMoveX() {
  cStage& s = St();
  // The scroll follows first, so that BoundsTest reads the axis as it stands after the move.
  s.scrollX.Follow(left, width);
  return BoundsTest(0, flying ? 0 : 1);
}
int cHero::AfterMoveY() {
  cStage& s = St();
  s.scrollY.Follow(top, height);
  return BoundsTest(1, flying ? 0 : 1);
}

int cHero::MoveX() {
  cStage& s = St();
  if (knockX != 0) {
    vx = knockX;
  } else if (inertiaX != 0) {
    if (inertiaDecayX) inertiaX = MoveToward0(inertiaX, inertiaDecay);
    // Scales the stored inertia, so the effect builds up over the sub-steps while the countdown
    // runs.
    if (effectCountdown > 0 && effectKind == BLOCK_EFFECT_SPEED) inertiaX *= effectValue;
    vx += inertiaX;
  }
  vx = ClampAbs(vx, s.speedLimitStep);
  left += vx;
  RefreshEdges();
  return AfterMoveX();
}

int cHero::MoveY() {
  VerticalStep(*this);
  int code = AfterMoveY();
  if (!flying && code == BOUNDS_BELOW_STAGE) return MOVE_FELL;
  return code;
}

void cHero::SetMovementType(int type) {
  // Saved first, since the base method overwrites flying.
  int wasFlying = flying;
  cChara::SetMovementType(type);
  if (wasFlying != flying && g_pCurStage) {
    // Switch between the walking and the flying box of the stage, feet kept.
    const cStageData& d = g_pCurStage->data;
    double w = flying ? d.nHeroCellWFly : d.nHeroCellWWalk;
    double h = flying ? d.nHeroCellHFly : d.nHeroCellHWalk;
    if (w > 0 && h > 0) {
      double cx = left + width / 2, feet = top + height;
      baseWidth = w; baseHeight = h;
      width = w * scale; height = h * scale;
      left = cx - width / 2;
      top = feet - height;
      RefreshAll();
    }
  }
}

void cHero::ResetJumpState() {
  jumpHandled = 0;
  jumpPending = 0;
  jumpCut = 0;
}

bool cHero::JumpRequest(const cJumpRequest& j) {
  jumpedThisSubStep = 1;
  if (jumpHandled) return false;
  // Stays set while requests keep arriving, so a refused or finished jump is not repeated until a
  // sub-step passes without a request.
  jumpHandled = 1;
  if (flying) return false;
  cStage& s = St();
  if (airborne || jumping || noJump || knocked) return false;
  // A command more than one frame of sub-steps old no longer starts a jump.
  if (s.subStepTotal - j.startSubStep > s.n) return false;
  bool onBlockChara = carrier != nullptr;
  if (onBlockChara && s.subStep != s.n) {
    jumpHandled = 0;  // tried again in the last sub-step of the frame
    return false;
  }
  double h = j.height * 16.0;
  if (j.bySpeed) {
    // Turns tenths of a pixel per frame into pixels per sub-step: 40 with dn = 4 becomes 1.
    double upper = j.highSpeed / (10.0 * s.dn), lower = j.lowSpeed / (10.0 * s.dn);
    double a = std::fabs(inertiaX);
    if (a >= upper) h = j.highHeight * 16.0;
    else if (a > lower && upper > 0) h = (j.lowHeight + (j.highHeight - j.lowHeight) * a / upper) * 16.0;
    else h = j.lowHeight * 16.0;
  }
  double v = JumpSpeed(s.gravityStep, h) * HeroJumpFactor(s.data.dGravity);
  if (onBlockChara) v *= 1.02;
  jump = j;
  jumping = 1;
  jumpStarted = 1;
  jumpCut = 0;
  jumpStartSubStep = s.subStepTotal;
  // Sub-steps until gravity has used up the speed: v = -5 with gravity 1 gives 5. HandleJump cuts
  // the jump only before this point.
  apexSteps = s.gravityStep > 0 ? static_cast<int>(-v / s.gravityStep) : 0;
  vy = v;
  s.PlayDataSound(j.sound);
  return true;
}

void cHero::HandleJump() {
  cStage& s = St();
  // Height by key: releasing the key while rising, after the first sub-steps and before the apex.
  if (jumping && jumpStarted && jump.keyAdjust && !jumpCut && vy < 0 && input) {
    long long since = s.subStepTotal - jumpStartSubStep;
    bool held = ((input->buttons & jump.keyButtons) != 0) || ((input->dirFlags & jump.keyDirs) != 0);
    // A jump without assigned keys counts as held and keeps its full height.
    if (jump.keyButtons == 0 && jump.keyDirs == 0) held = true;
    if (!held && since >= s.n && since < apexSteps) {
      vy *= 0.3;
      jumpCut = 1;
    }
  }
  // No request in this sub-step, so the next one may jump again.
  if (!jumpedThisSubStep) ResetJumpState();
}

int cHero::Act(int death) {
  if (!death) prevDirection = direction;
  int died = cChara::Act(death);
  if (death) return died;
  // Runs after the flows, and hp is tested again because an item effect may have changed it.
  if (g_flowBridge.runQueuedItemEffects) g_flowBridge.runQueuedItemEffects(*this);
  if (hp <= 0) died = 1;
  // Has to follow the flows, since it reads whether they requested a jump in this sub-step.
  HandleJump();
  return died;
}

}  // namespace k4
