// Movement commands, creation side: speeds, angles, offsets and durations
// derived from the movement settings when a flow instance is created.
#include <cmath>

#include "flow/cmd_internal.h"
#include "flow/expr.h"
#include "data/system_settings.h"

namespace k4 {

namespace {

// Commands without movement settings share one default record, so callers read its fields with no
// null check.
const cEdMove& MoveOf(const cCommand& cmd) {
  static const cEdMove kDefault;
  return cmd.pMove ? *cmd.pMove : kDefault;
}

// Cells are 32 units wide: nDotX 8 with nCellX 2 gives 72, or -72 when mirrored in X.
void PointOffset(const cEdMove& m, cCmdRun& e, int mirrored) {
  e.dOffsetX = m.nDotX + 32.0 * m.nCellX;
  e.dOffsetY = m.nDotY + 32.0 * m.nCellY;
  if (mirrored && m.bMirrorX) e.dOffsetX = -e.dOffsetX;
  if (mirrored && m.bMirrorY) e.dOffsetY = -e.dOffsetY;
}

int Angle(const cEdMove& m, int k, int mirrored) {
  long long a = Scaled(m.nAngleBase, m.nAngleFactor, k);
  // Mirroring turns 30 into 330; 0 becomes 360, which the wrap below brings back to 0.
  if (mirrored && m.bMirrorAngle) a = 360 - a;
  if (a >= 360) a %= 360;
  return static_cast<int>(a);
}

int ToSteps(double v) {
  if (!(v == v)) return 0;  // NaN
  // Converting a double outside the int range is undefined, so it is clamped; the symmetric limits
  // let callers negate the result without overflow.
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return static_cast<int>(v);  // truncation
}

// Timing rule of kinds 2, 3, 5, 6 and 7.
void Timing(const cEdMove& m, cCmdRun& e, int k) {
  // Mode 1 derives speed from duration and mode 2 duration from speed, so the known value must be
  // set before the call. A scaled distance of 10 in unit 0 becomes 160: speed 4 over 40 steps, or
  // 40 steps at speed 4.
  double d = static_cast<double>(Scaled(m.nDistanceBase, m.nDistanceFactor, k));
  if (m.nDistanceUnit == 0) d *= 16;
  switch (m.nTimingMode) {
    case 1:
      // A zero duration covers the distance in its single execution.
      e.dSpeed = d / (e.nDuration > 0 ? e.nDuration : 1);
      break;
    case 2: {
      int steps = e.dSpeed != 0 ? ToSteps(d / e.dSpeed) : 0;
      if (steps < 0 && !g_systemSettings.bKeepNegativeDuration) steps = -steps;
      e.nDuration = steps;
      break;
    }
    default: break;
  }
}

}  // namespace

// With g = 2 and h = 12 the result is -8: adding 2 per step gives -6, -4, -2 and 0, which sum to
// the full height.
double JumpStartSpeed(double g, double h) {
  if (g <= 0) return -std::sqrt(2.0 * (h > 0 ? h : 0));
  return (-g - std::sqrt(g * (g + 8 * h))) / 2;
}

void PrepareMovement(cFlowChara& c, cCmdRun& e, int mirrored) {
  const cCommand& cmd = *e.pCmd;
  const cEdMove& m = MoveOf(cmd);
  int n = g_pFlowWorld ? g_pFlowWorld->SubSteps() : 1;
  int k = c.ScaleValue();
  // The setting is in tenths, shared out over the sub-steps: 25 with 5 sub-steps gives 0.5. It
  // must precede the switch, where Timing may divide by it.
  e.dSpeed = static_cast<double>(Scaled(m.nSpeedBase, m.nSpeedFactor, k)) * 0.1 / n;
  e.dInertiaLimit = m.nInertiaLimit * 0.1 / n;
  e.nSense = m.nDirection;
  switch (e.Kind()) {
    case CMD_STRAIGHT:
      e.nAngle = Angle(m, k, mirrored);
      if (m.nPosMode == 1) PointOffset(m, e, mirrored);
      Timing(m, e, k);
      break;
    case CMD_RUSH:
      e.nAngle = Angle(m, k, mirrored);
      PointOffset(m, e, mirrored);
      Timing(m, e, k);
      break;
    case CMD_HOMING: {
      PointOffset(m, e, mirrored);
      long long i = Scaled(m.nRadiusBase, m.nRadiusFactor, k) * n;
      e.nReaim = i > 1000000 ? 1000000 : static_cast<int>(i);
      Timing(m, e, k);
      break;
    }
    case CMD_WALK:
    case CMD_STAY_ON_SCREEN: Timing(m, e, k); break;
    case CMD_CIRCLE: {
      double add = 0;
      if (mirrored) {
        // A left-right mirror maps angle a to 180 - a, so the sense flips and both angles shift by
        // 180; with both mirrors the sense flips twice.
        if (m.bMirrorX) {
          if (e.nSense == 0 || e.nSense == 1) e.nSense ^= 1;
          add = 180;
        }
        if (m.bMirrorY && (e.nSense == 0 || e.nSense == 1)) e.nSense ^= 1;
      }
      long long r = Scaled(m.nRadiusBase, m.nRadiusFactor, k);
      if (r < 0) r = 0;
      if (r > 20) r = 20;
      e.dRadius = static_cast<double>(r) * 16 * n;
      e.dA0 = (static_cast<double>(Scaled(m.nAngleBase, m.nAngleFactor, k)) + add) * n;
      e.dA1 = (static_cast<double>(Scaled(m.nDistanceBase, m.nDistanceFactor, k)) + add) * n;
      // The unscaled bases choose the order of subtraction, and the added 180 cancels out. Bases 0
      // and 90, unscaled, give 90 with one sub-step, or 3 per step over 30.
      double range = m.nAngleBase < m.nDistanceBase ? e.dA1 - e.dA0 : e.dA0 - e.dA1;
      if (m.nTimingMode == 0) {
        e.dAngSpeed = range / (e.nDuration > 0 ? e.nDuration : 1) / n;
      } else {
        e.dAngSpeed = e.dSpeed;
        int steps = e.dSpeed != 0 ? ToSteps(range / e.dSpeed / n) : 0;
        e.nDuration = steps < 0 ? -steps : steps;
      }
      break;
    }
    case CMD_JUMP: {
      double g = g_pFlowWorld ? g_pFlowWorld->GravityStep() : 0.5;
      double h = static_cast<double>(e.Param(2)) * 16;
      e.dJumpSpeed = JumpStartSpeed(g, h);
      int apex = g > 0 ? ToSteps(-e.dJumpSpeed / g) : 0;
      // The rise becomes whole blocks of 6 * n steps, at least one: apex 40 with n = 2 gives 3 + 1
      // = 4 and a duration of 48.
      e.nJumpDuration = apex / n / 6 + 1;
      e.nDuration = e.nJumpDuration * 6 * n;
      break;
    }
    default: break;
  }
}

}  // namespace k4
