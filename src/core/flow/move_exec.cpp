// Movement commands, per sub-step: straight, walk, circle, rush, homing, stay
// on screen, cancel, warp and jump. Each computes a velocity for the sub-step
// and hands it to the chara.
#include <cmath>

#include "base/det_math.h"
#include "flow/cmd_internal.h"
#include "flow/expr.h"
#include "input/input_state.h"
#include "data/system_settings.h"

namespace k4 {

namespace {

constexpr double kDegToRad = 0.017453292519943278;
// Both axes of a diagonal are scaled by this, so a diagonal covers the same distance as a straight
// direction: 0.707 on each axis gives a length of 1.
const double kInvSqrt2 = 1.0 / std::sqrt(2.0);

// Resolved directions (the numbering of the direction patterns).
enum eDir : int { D_NONE = 0, D_L = 1, D_R = 2, D_U = 3, D_D = 4, D_UL = 5, D_DL = 6, D_UR = 7, D_DR = 8 };

// A command without a move record gets one shared default, so callers can read settings without a
// null test. The static lives for the whole program, which keeps the returned reference valid.
const cEdMove& MoveOf(const cCmdRun& e) {
  static const cEdMove kDefault;
  return e.pCmd->pMove ? *e.pCmd->pMove : kDefault;
}

// Falls back to 1 without a world, so callers that divide by it still work.
int SubSteps() { return g_pFlowWorld ? g_pFlowWorld->SubSteps() : 1; }

// Direction code → direction, for a chara facing `facing`; startPattern is the
// pattern for "入力方向"; diagonalsToSides folds its diagonals to left / right.
int ResolveDirection(int code, int facing, int startPattern, bool diagonalsToSides) {
  // Facing 1 is right. Codes 0 and 1 are forward and backward, and codes 4 and 5 also depend on
  // facing: code 4 is down for a chara facing right and up for one facing left.
  switch (code) {
    case 0: return facing == 1 ? D_R : D_L;
    case 1: return facing == 1 ? D_L : D_R;
    case 2: return D_L;
    case 3: return D_R;
    case 4: return facing == 1 ? D_D : D_U;
    case 5: return facing == 1 ? D_U : D_D;
    case 6: return D_U;
    case 7: return D_D;
    case 8: return D_UL;
    case 9: return D_DL;
    case 10: return D_UR;
    case 11: return D_DR;
    case 12: {
      int d = D_NONE;
      // Pattern 0 means forward here; a value outside 0 to 8 leaves D_NONE, which UnitOf turns
      // into no movement.
      if (startPattern == 0) d = facing == 1 ? D_R : D_L;
      else if (startPattern >= 1 && startPattern <= 8) d = startPattern;
      // Only the input direction is folded, so pattern 5 (up-left) becomes left; the fixed
      // diagonal codes 8 to 11 stay diagonal.
      if (diagonalsToSides) {
        if (d == D_UL || d == D_DL) d = D_L;
        if (d == D_UR || d == D_DR) d = D_R;
      }
      return d;
    }
    default: return D_NONE;
  }
}

// The y axis grows downwards, so up is negative. D_NONE gives (0, 0).
void UnitOf(int d, double& x, double& y) {
  x = y = 0;
  switch (d) {
    case D_L: x = -1; break;
    case D_R: x = 1; break;
    case D_U: y = -1; break;
    case D_D: y = 1; break;
    case D_UL: x = -kInvSqrt2; y = -kInvSqrt2; break;
    case D_DL: x = -kInvSqrt2; y = kInvSqrt2; break;
    case D_UR: x = kInvSqrt2; y = -kInvSqrt2; break;
    case D_DR: x = kInvSqrt2; y = kInvSqrt2; break;
    default: break;
  }
}

// The result is a facing request, not a facing: 1 asks for left, 2 for right, 0 for no turn. Hand
// maps 1 to facing 0 and 2 to facing 1.
int TurnOf(int d) {
  if (d == D_L || d == D_UL || d == D_DL) return 1;
  if (d == D_R || d == D_UR || d == D_DR) return 2;
  return 0;
}

// The small dead band keeps a rounding remainder in a nearly vertical velocity from turning the
// chara.
int TurnOfVelocity(double vx) { return vx < -1e-8 ? 1 : (vx > 1e-8 ? 2 : 0); }

// Hands the command's velocity of this sub-step to the chara.
void Hand(cFlowChara& c, const cCmdRun& e, double vx, double vy, int kind) {
  const cEdMove& m = MoveOf(e);
  // A fixed facing blocks the turn except for walking, while the command's keep-facing setting
  // blocks it for walking too.
  if (!m.bKeepFacing && (!c.FacingFixed() || kind == CMD_WALK)) {
    if (e.nFacingReq == 1) c.SetFacing(0);
    if (e.nFacingReq == 2) c.SetFacing(1);
  }
  if (!m.bInertia) {
    c.AddVelocity(vx, vy);
  } else {
    double n = SubSteps();
    double v[2] = {vx, vy};
    double* inertia[2] = {&c.InertiaX(), &c.InertiaY()};
    for (int axis = 0; axis < 2; ++axis) {
      // With inertia the velocity acts as an acceleration: a velocity of 6 at 2 sub-steps adds 6 /
      // 120 = 0.05 each time.
      double acc = v[axis] / (60 * n);
      double& in = *inertia[axis];
      // Only a velocity opposed to the current inertia is scaled by the braking factor. Otherwise
      // decay is switched off for that axis, and this includes an axis whose velocity is 0.
      if ((in < 0 && v[axis] > 0) || (in > 0 && v[axis] < 0)) acc *= m.dBraking;
      else c.SetInertiaDecay(axis, false);
      in += acc;
      if (in > e.dInertiaLimit) in = e.dInertiaLimit;
      if (in < -e.dInertiaLimit) in = -e.dInertiaLimit;
    }
  }
  if (!m.bKeepAnime) c.ShowMoving();
}

// Pursuit of point (px, py): the command's velocity and facing request.
void Pursue(cFlowChara& c, cCmdRun& e, double px, double py) {
  const cEdMove& m = MoveOf(e);
  // The speed is signed: a positive value approaches the point, a negative one moves away from it.
  double s = e.dSpeed;
  double dx = px - c.CentreX(), dy = py - c.CentreY();
  if (m.bKeepY) {  // horizontal only (also with keep x)
    e.vx = dx > 0 ? s : (dx < 0 ? -s : 0);
    e.vy = 0;
  } else if (m.bKeepX) {
    e.vx = 0;
    e.vy = dy > 0 ? s : (dy < 0 ? -s : 0);
  } else {
    double len = std::sqrt(dx * dx + dy * dy);
    // The chara already sits on the point; without this case the normalising below would divide by
    // zero.
    if (len == 0) {
      e.vx = e.vy = 0;
    } else if (s < 0) {
      // Fleeing ignores the exact angle and gives each axis the same share. At speed -4 with dx =
      // 100 and dy = 1, both axes get about -2.83.
      double a = -s * kInvSqrt2;
      e.vx = dx > 0 ? -a : (dx < 0 ? a : 0);
      e.vy = dy > 0 ? -a : (dy < 0 ? a : 0);
    } else {
      // Splits the speed along the line to the point: speed 5 with (30, 40) gives (3, 4).
      e.vx = s * dx / len;
      e.vy = s * dy / len;
    }
  }
  // Taken before the arrival and scroll steps, so the chara turns by its pursuit direction and not
  // by the scroll correction.
  e.nFacingReq = TurnOfVelocity(e.vx);
  if (m.bStopOnArrival) {
    double as = std::fabs(s);
    // Each axis is tested separately against the speed, and a locked axis counts as arrived. At
    // speed 5, an offset of (3, -4) is near enough.
    bool arrivedX = m.bKeepX || std::fabs(dx) < as;
    bool arrivedY = m.bKeepY || std::fabs(dy) < as;
    if (arrivedX && arrivedY) {
      // Shifting the top-left corner by the remaining offset puts the centre exactly on the point.
      // The return then skips the scroll correction, which would otherwise give the stopped chara
      // a velocity again.
      double nl = m.bKeepX ? c.Left() : c.Left() + dx;
      double nt = m.bKeepY ? c.Top() : c.Top() + dy;
      c.SetPosition(nl, nt);
      e.vx = e.vy = 0;
      return;
    }
  }
  // Auto-scroll correction on the moving axes.
  if (!g_pFlowWorld) return;
  cFlowChara* t = c.Target();
  bool selfSync = c.ScrollSync();
  bool targetSync = t && t->ScrollSync();
  bool both = !m.bKeepX && !m.bKeepY;
  for (int axis = 0; axis < 2; ++axis) {
    // Skips the locked axis. When both locks are set, x still counts as moving, matching the
    // branch order above.
    if ((axis == 0 && m.bKeepX && !m.bKeepY) || (axis == 1 && m.bKeepY)) continue;
    double sv = g_pFlowWorld->AutoScrollStep(axis);
    if (sv == 0) continue;
    double& v = axis == 0 ? e.vx : e.vy;
    // With both axes free, the old setting adds the scroll step regardless of who is synced.
    // Otherwise the step is subtracted when approaching a target that is not synced, or when
    // fleeing while exactly one of the two is synced. With one axis free, only the old setting
    // corrects, and only for an unsynced chara with a synced target.
    if (both) {
      if (g_systemSettings.bOldSubStepSpeed) v += sv;
      else if (s > 0 && !targetSync) v -= sv;
      else if (s < 0 && selfSync != targetSync) v -= sv;
    } else if (g_systemSettings.bOldSubStepSpeed && !selfSync && targetSync) {
      v += sv;
    }
  }
}

// The velocity is worked out on the first sub-step and kept in the command; later sub-steps reuse
// it, apart from a possible reversal.
int ExecStraight(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  const cEdMove& m = MoveOf(e);
  double s = e.dSpeed;
  if (!e.bStarted) {
    e.bStarted = 1;
    if (m.nPosMode == 0) {
      // A grounded chara has input diagonals folded to the sides, since its vertical part is
      // dropped below. Without a flow run the start pattern is 0, which means forward.
      int d = ResolveDirection(m.nDirection, c.Facing(), q ? q->nStartDir : 0, !c.Flying());
      if (e.nAngle == 0) {
        double ux, uy;
        UnitOf(d, ux, uy);
        e.vx = ux * s;
        e.vy = uy * s;
      } else if (d != D_NONE) {
        // Indexed by eDir, in degrees where 0 is left and 90 is up, hence the negated cosine and
        // sine. Positive angles turn clockwise on screen: right (180) plus 30 moves right and
        // down.
        static const int kBase[9] = {0, 0, 180, 90, 270, 45, 315, 135, 225};
        double a = (e.nAngle + kBase[d]) * kDegToRad;
        e.vx = -DetCos(a) * s;
        e.vy = -DetSin(a) * s;
      }
      e.nFacingReq = TurnOf(d);
    } else {
      double cx = c.CentreX(), cy = c.CentreY();
      double vecX = 0, vecY = 0;
      // System 1 takes the offset itself as the vector; the others build a destination and
      // subtract the chara's centre.
      switch (m.nCoordSystem) {
        case 0: vecX = c.PlacedX() + e.dOffsetX - cx; vecY = c.PlacedY() + e.dOffsetY - cy; break;
        case 1: vecX = e.dOffsetX; vecY = e.dOffsetY; break;
        case 2: vecX = 320 + e.dOffsetX + 16 - cx; vecY = 320 + e.dOffsetY + 16 - cy; break;
        case 3:
          vecX = (g_pFlowWorld ? g_pFlowWorld->CameraX() : 0) + e.dOffsetX + 16 - cx;
          vecY = (g_pFlowWorld ? g_pFlowWorld->CameraY() : 0) + e.dOffsetY + 16 - cy;
          break;
        default: break;
      }
      // Clearing an axis before the length is taken gives the other axis the full speed, while the
      // keep settings below clear it afterwards and lose that share. For speed 5 and vector (30,
      // 40), dropping x here gives vy = 5, but keep x gives vy = 4.
      if (!m.bMoveX) vecX = 0;
      if (!m.bMoveY) vecY = 0;
      double len = std::sqrt(vecX * vecX + vecY * vecY);
      e.vx = len > 0 ? s * vecX / len : 0;
      e.vy = len > 0 ? s * vecY / len : 0;
      if (m.bKeepX) e.vx = 0;
      if (m.bKeepY) e.vy = 0;
      e.nFacingReq = TurnOfVelocity(e.vx);
      if (m.bEndOnArrival && s != 0) {
        double steps = len / std::fabs(s);
        // The fraction is dropped, so length 50 at speed 4 leaves 12 sub-steps. The cap comes
        // before the cast because converting an out-of-range double to int is undefined.
        e.nRemain = steps > 2147483647.0 ? 2147483647 : static_cast<int>(steps);
        // Less than one step away: the chara stays put and does not turn.
        if (e.nRemain < 1 && m.bStopOnArrival) {
          e.vx = e.vy = 0;
          e.nFacingReq = 0;
        }
      }
    }
  } else if (m.bTurnWithChara && c.FacingFixed() && e.nPrevFacing >= 0 && c.Facing() != e.nPrevFacing) {
    e.vx = -e.vx;
    e.vy = -e.vy;
  }
  // Only the value handed over loses its vertical part; the stored one stays and applies if the
  // chara is flying later.
  double vy = c.Flying() ? e.vy : 0;
  Hand(c, e, e.vx, vy, CMD_STRAIGHT);
  // Read after Hand, which may turn the chara, so the command's own turn is not taken for an
  // outside one on the next sub-step.
  e.nPrevFacing = c.Facing();
  return 0;
}

// The velocity is rebuilt from the current facing every sub-step, so a turn requested here steers
// the walk from the next one.
int ExecWalk(cFlowChara& c, cCmdRun& e) {
  if (c.Flying()) return 0;
  double sign = c.Facing() == 1 ? 1 : -1;
  double s = e.dSpeed;
  e.vx = sign * s;
  e.vy = 0;
  e.nFacingReq = 0;
  // While knock is acting, walls and ledges do not turn the walker.
  if (c.KnockX() == 0 && c.KnockY() == 0) {
    if (c.WallHit()) {
      e.nFacingReq = c.Facing() == 1 ? 1 : 2;
      e.vx = -e.vx;
      if (cFlowChara* w = c.WallChara()) {
        double mv = w->MovedX();
        bool against = (c.Facing() == 1 && mv < 0) || (c.Facing() == 0 && mv > 0);
        // A chara acting as the wall adds its own movement to the rebound, doubled if it came
        // towards the walker. Facing right at speed 2 against a wall moving -1 gives -2 - 2 = -4.
        e.vx += against ? 2 * mv : mv;
      }
      // Consumes the hit, so the same contact does not turn the walker back again.
      c.ClearWallHit();
    } else {
      bool solidL = false, solidR = false;
      c.GroundUnderFeet(solidL, solidR);
      // Ground on one side only means a ledge, and the request turns towards the solid side. With
      // ground on both sides or neither, the facing stays.
      if (solidL && !solidR) e.nFacingReq = 1;
      else if (!solidL && solidR) e.nFacingReq = 2;
    }
  }
  Hand(c, e, e.vx, 0, CMD_WALK);
  return 0;
}

int ExecCircle(cFlowChara& c, cCmdRun& e) {
  if (e.dRadius == 0) return 0;
  const cEdMove& m = MoveOf(e);
  double n = SubSteps();
  if (!e.bStarted) {
    e.bStarted = 1;
    e.dAcc[0] = e.dAcc[1] = e.dA0;
  }
  int sense = e.nSense;
  // Senses 2 and 3 depend on the facing at this moment, so turning in mid-circle reverses the
  // vertical part.
  if (sense == 2) sense = c.Facing() == 1 ? 1 : 0;
  else if (sense == 3) sense = c.Facing() == 1 ? 0 : 1;
  // The y phase is a quarter turn off x; choosing 90 or 270 flips the sign of the vertical
  // velocity and so the sense of rotation.
  double phase[2] = {0, sense == 1 ? 90.0 : 270.0};
  double r16 = e.dRadius / n;
  double v[2];
  for (int axis = 0; axis < 2; ++axis) {
    double before = e.dAcc[axis];
    // This is the derivative of circular motion, with the angular speed converted to radians.
    // Radius 100, speed 2, angle 0 and one sub-step give vx of about -3.49.
    v[axis] = -(3.141592653589793 / 180) * DetCos((before / n + phase[axis]) * kDegToRad) * r16 * e.dAngSpeed;
    // The accumulator holds the angle times the sub-step count, so it wraps at 360 * n. With n = 2
    // and speed 3 it goes 0, 6, 12, which is read back as 0, 3, 6 degrees.
    e.dAcc[axis] = std::fmod(before + n * e.dAngSpeed, 360 * n);
  }
  e.vx = m.bKeepX ? 0 : v[0];
  e.vy = (c.Flying() && !m.bKeepY) ? v[1] : 0;
  e.nFacingReq = 0;
  Hand(c, e, e.vx, e.vy, CMD_CIRCLE);
  return 0;
}

// Aims once, on the first sub-step, and then keeps that course even if the target moves.
int ExecRush(cFlowChara& c, cCmdRun& e) {
  const cEdMove& m = MoveOf(e);
  if (!e.bStarted) {
    e.bStarted = 1;
    cFlowChara* t = c.Target();
    e.vx = e.vy = 0;
    if (!t) {
      // Without a target at the start, the command stays idle for good, even if one appears later.
      // A dying target instead leaves a zero velocity that is still handed over.
      e.bStill = 1;
    } else if (!t->IsDying()) {
      double px = t->CentreX() + e.dOffsetX, py = t->CentreY() + e.dOffsetY;
      if (c.Flying()) {
        Pursue(c, e, px, py);
      } else if (!m.bKeepX) {
        // On the ground the full speed goes sideways, and equal centres count as the target being
        // on the left.
        e.vx = c.CentreX() >= px ? -e.dSpeed : e.dSpeed;
        e.nFacingReq = TurnOfVelocity(e.vx);
      }
      if (e.nAngle != 0) {
        double phi = std::trunc(DetAtan2(e.vx, e.vy) / kDegToRad + 90) + e.nAngle;
        e.vx = DetCos(phi * kDegToRad) * e.dSpeed;
        e.vy = c.Flying() ? -DetSin(phi * kDegToRad) * e.dSpeed : 0;
      }
    }
  }
  if (e.bStill) return 0;
  Hand(c, e, e.vx, c.Flying() ? e.vy : 0, CMD_RUSH);
  return 0;
}

int ExecHoming(cFlowChara& c, cCmdRun& e) {
  const cEdMove& m = MoveOf(e);
  cFlowChara* t = c.Target();
  // These sub-steps hand over nothing and do not advance the step counter, so the re-aim interval
  // counts only active ones.
  if (!t || t->IsDying() || t->Status(ST_HP, 0) <= 0) return 0;
  if (!c.Flying() && m.bKeepX) return 0;
  std::pair<double, double> now{t->CentreX() + e.dOffsetX, t->CentreY() + e.dOffsetY};
  bool aim = false;
  std::pair<double, double> point = now;
  if (e.nReaim > 0) {
    if (e.nStep == 0) {
      e.aims.clear();
      e.aims.push_back(now);
      aim = true;
    } else if (e.nStep % e.nReaim == 0) {
      // The queue holds one earlier aim, so the pursuit lags by an interval. With an interval of
      // 10, steps 0 and 10 both aim at the position from step 0, and step 20 aims at the one from
      // step 10. The front is copied before it is popped.
      point = e.aims.front();
      e.aims.push_back(now);
      e.aims.pop_front();
      aim = true;
    }
  } else {
    aim = true;
  }
  ++e.nStep;
  if (aim) {
    if (c.Flying()) {
      Pursue(c, e, point.first, point.second);
    } else {
      double dx = point.first - c.CentreX();
      e.vx = dx > 0 ? e.dSpeed : (dx < 0 ? -e.dSpeed : 0);
      e.vy = 0;
      e.nFacingReq = TurnOfVelocity(e.vx);
    }
  }
  // Between aims the last velocity is handed over again.
  Hand(c, e, e.vx, c.Flying() ? e.vy : 0, CMD_HOMING);
  return 0;
}

int ExecStayOnScreen(cFlowChara& c, cCmdRun& e) {
  const cEdMove& m = MoveOf(e);
  int d = ResolveDirection(m.nDirection, c.Facing(), 0, false);
  double s = e.dSpeed;
  double camX = g_pFlowWorld ? g_pFlowWorld->CameraX() : 0;
  double camY = g_pFlowWorld ? g_pFlowWorld->CameraY() : 0;
  // Edges are relative to the camera, and the far edges are inclusive, hence the -1.
  double sl = c.Left() - camX, sr = c.Left() + c.Width() - 1 - camX;
  double st = c.Top() - camY, sb = c.Top() + c.Height() - 1 - camY;
  double vsx = g_pFlowWorld ? g_pFlowWorld->AutoScrollStep(0) : 0;
  double vsy = g_pFlowWorld ? g_pFlowWorld->AutoScrollStep(1) : 0;
  double gw = g_pFlowWorld ? g_pFlowWorld->GridWidth() : 1e9;
  double gh = g_pFlowWorld ? g_pFlowWorld->GridHeight() : 1e9;
  bool left = d == D_L || d == D_UL || d == D_DL;
  bool right = d == D_R || d == D_UR || d == D_DR;
  bool up = d == D_U || d == D_UL || d == D_UR;
  bool down = d == D_D || d == D_DL || d == D_DR;
  double vx = 0, vy = 0;
  auto axisMove = [](bool toLow, bool toHigh, double lowEdge, double highEdge, double limit, double v, double cam,
                     double extent, double view, double s) {
    // Without auto-scroll the chara moves only until 32 pixels of it are in view: going left it
    // stops once its left edge is at 608 or less on the 640-wide view.
    if (v == 0) {
      if (toLow && lowEdge > limit) return -s;
      if (toHigh && highEdge < 32) return s;
      return 0.0;
    }
    // With auto-scroll the scroll step is added to the speed and the threshold is widened. For v =
    // 2 the pad is 3, so the left-going limit becomes 605. Nothing moves unless the camera is past
    // 0 and has room for this step.
    double pad = std::fabs(v + 1);
    if (!(cam > 0 && cam + v <= extent - view)) return 0.0;
    if (toLow && lowEdge > limit - pad) return v - s;
    if (toHigh && highEdge < 32 + pad) return v + s;
    return 0.0;
  };
  vx = axisMove(left, right, sl, sr, 608, vsx, camX, gw, 640, s);
  if (c.Flying()) vy = axisMove(up, down, st, sb, 448, vsy, camY, gh, 480, s);
  e.vx = vx;
  e.vy = vy;
  // The facing follows the chosen direction even when no movement is needed.
  e.nFacingReq = TurnOf(d);
  Hand(c, e, vx, vy, CMD_STAY_ON_SCREEN);
  return 0;
}

// Writes the chara's motion values directly instead of going through Hand, and also switches
// gravity off.
int ExecCancel(cFlowChara& c) {
  c.Vx() = 0;
  c.Vy() = 0;
  c.InertiaX() = 0;
  c.InertiaY() = 0;
  c.KnockX() = 0;
  c.KnockY() = 0;
  c.SetGravityOff(true);
  return 0;
}

int ExecWarp(cFlowChara& c, cCmdRun& e) {
  const cEdMove& m = MoveOf(e);
  // Kept so that a rejected destination can be undone.
  double oldL = c.Left(), oldT = c.Top();
  int k = c.ScaleValue();
  double D = static_cast<double>(Scaled(m.nDistanceBase, m.nDistanceFactor, k)) * 16;
  bool diagSides = g_systemSettings.bDiagonalWarpSides != 0;
  bool pinned = false;
  switch (m.nPosMode) {
    case 0: {
      // Uses the direction held at this moment, unlike ExecStraight, which takes the one stored in
      // the flow run.
      int pattern = g_pFlowWorld ? g_pFlowWorld->Input(0).CurrentDirPattern() : 0;
      int d = ResolveDirection(m.nDirection, c.Facing(), pattern, diagSides && !c.Flying());
      double ux, uy;
      UnitOf(d, ux, uy);
      c.SetPosition(c.Left() + ux * D, c.Top() + uy * D);
      break;
    }
    case 1: {
      cFlowChara* t = c.Target();
      if (!t) return 0;
      int pattern = g_pFlowWorld ? g_pFlowWorld->Input(0).CurrentDirPattern() : 0;
      // Relative directions follow the target's facing, so code 1 places the chara behind the
      // target.
      int d = ResolveDirection(m.nDirection, t->Facing(), pattern, diagSides && !t->Flying());
      double ux, uy;
      UnitOf(d, ux, uy);
      c.SetPosition(t->CentreX() - c.Width() / 2 + ux * D, t->CentreY() - c.Height() / 2 + uy * D);
      break;
    }
    case 2: {
      // Cells are 32 pixels, so cell 2 with dot 5 gives 69. Mirroring applies only when facing
      // right, and system 1 uses the raw cell and dot values instead.
      double ox = m.nDotX + 32.0 * m.nCellX, oy = m.nDotY + 32.0 * m.nCellY;
      if (c.Facing() == 1 && m.bMirrorX) ox = -ox;
      if (c.Facing() == 1 && m.bMirrorY) oy = -oy;
      switch (m.nCoordSystem) {
        case 0: c.SetPosition(c.Left() + ox, c.Top() + oy); break;
        case 1:
          c.PlaceOnCell(m.nCellX, m.nCellY);
          c.SetPosition(c.Left() + m.nDotX, c.Top() + m.nDotY);
          break;
        case 2: {
          double x = (g_pFlowWorld ? g_pFlowWorld->CameraX() : 0) + ox;
          double y = (g_pFlowWorld ? g_pFlowWorld->CameraY() : 0) + oy;
          c.SetPosition(x, y);
          pinned = true;
          break;
        }
        default: break;
      }
      break;
    }
    default: return 0;
  }
  // The hit rects must follow the new position before the placement is checked, and are refreshed
  // again if the move is undone.
  c.RefreshHitRects();
  bool inside = !g_pFlowWorld ||
                g_pFlowWorld->InsideStage(c.Left(), c.Top(), c.Left() + c.Width() - 1, c.Top() + c.Height() - 1);
  if (!inside || !c.PlaceAllowed()) {
    c.SetPosition(oldL, oldT);
    c.RefreshHitRects();
    return 0;
  }
  // Pinned only once the destination is accepted, as an offset from the camera rather than a stage
  // position.
  if (pinned) {
    c.SetScreenPin(true, c.Left() - (g_pFlowWorld ? g_pFlowWorld->CameraX() : 0), true,
                   c.Top() - (g_pFlowWorld ? g_pFlowWorld->CameraY() : 0));
  }
  // Only a grounded chara that really moved loses its vertical speed.
  if (!c.Flying() && (c.Left() != oldL || c.Top() != oldT)) c.Vy() = 0;
  return 0;
}

}  // namespace

// Releases the screen pin before any command but cancel, even an unknown kind, so a
// camera-relative warp must set its pin after this point. Every path returns 0; a jump is only
// requested here and its step counted.
int ExecuteMovement(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  int kind = e.Kind();
  if (kind != CMD_CANCEL_MOVE) c.ReleaseScreenPin();
  switch (kind) {
    case CMD_STRAIGHT: return ExecStraight(c, q, e);
    case CMD_WALK: return ExecWalk(c, e);
    case CMD_CIRCLE: return ExecCircle(c, e);
    case CMD_RUSH: return ExecRush(c, e);
    case CMD_HOMING: return ExecHoming(c, e);
    case CMD_STAY_ON_SCREEN: return ExecStayOnScreen(c, e);
    case CMD_CANCEL_MOVE: return ExecCancel(c);
    case CMD_WARP: return ExecWarp(c, e);
    case CMD_JUMP:
      c.RequestJump(e);
      ++e.nStep;
      return 0;
    default: return 0;
  }
}

}  // namespace k4
