/*
 * Turns a firing description into start positions, angles and velocities for a group of launched
 * objects. A direction choice is first resolved to a base direction index; PlaceFormation adds the
 * shot's own angle to that direction's angle and appends one slot per object, with walls and
 * columns laid out by separate helpers. Angles are in degrees with 0 pointing left, 90 up, 180
 * right and 270 down, in coordinates where y grows downwards. Target-based layouts need a target
 * point supplied beforehand, which FormationTargetCentre can compute from a chara's drawn
 * rectangle.
 */
#include "stage/formation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/det_math.h"
#include "stage/stage.h"

namespace k4 {

namespace {

double Normalise(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  // Adding 360 to a tiny negative remainder can round to exactly 360, which has to become 0 to
  // keep the range half-open.
  if (a >= 360.0) a -= 360.0;
  return a;
}

// Unit components of a base direction index (diagonals: √2/2 on each axis).
void DirectionUnit(int dirIndex, double& ux, double& uy) {
  AngleVelocity(DirectionAngle(dirIndex), 1.0, ux, uy);
}

// The tolerance makes a rounding residue count as no movement on that axis, so the callers'
// straight and diagonal cases stay distinct.
int Sign(double v) { return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0); }

cFormationSlot Slot(double left, double top, double angle, double speed) {
  cFormationSlot s;
  s.left = left;
  s.top = top;
  s.angle = Normalise(angle);
  AngleVelocity(s.angle, speed, s.vx, s.vy);
  return s;
}

// "直進A" and "直進B".
void PlaceWall(const cFormationInput& in, int k, double flight, std::vector<cFormationSlot>& out) {
  double ux, uy;
  DirectionUnit(in.dirIndex, ux, uy);
  const int sx = Sign(ux), sy = Sign(uy);
  const cRect& f = in.firer;
  const double cx = (f.left + f.right + 1) / 2, cy = (f.top + f.bottom + 1) / 2;
  // Gaps are given in units of 16 pixels; a negative one counts as zero, so neighbours touch but
  // don't overlap in a straight wall.
  const double gap = std::max(0, in.params[0]) * 16.0;
  // Just outside the drawn rectangle on the side of travel.
  const double outX = sx > 0 ? f.right + 1 : f.left - in.objW;
  const double outY = sy > 0 ? f.bottom + 1 : f.top - in.objH;
  for (int j = 0; j < k; ++j) {
    double left, top;
    if (in.formation == FORMATION_WALL_A) {
      // Centres the row on the firer: three objects get t = -1, 0, 1 and two get -0.5, 0.5.
      const double t = j - (k - 1) / 2.0;
      if (sy == 0) {
        left = outX;
        top = cy - in.objH / 2 + t * (gap + in.objH);
      } else if (sx == 0) {
        top = outY;
        left = cx - in.objW / 2 + t * (gap + in.objW);
      } else {
        // Across a diagonal: along the perpendicular of the travel.
        const double pitch = (gap + in.objW) * t;
        left = (sx > 0 ? f.right + 1 : f.left - in.objW) - uy * pitch;
        top = (sy > 0 ? f.bottom + 1 : f.top - in.objH) + ux * pitch;
      }
    } else {
      if (sx != 0) {
        // From the bottom edge upwards.
        left = outX;
        // The rectangle's bottom is inclusive, hence the + 1. With objH 32 and a gap of 16, each
        // further object stands 48 pixels higher. Diagonal travel takes this branch too.
        top = f.bottom + 1 - in.objH - j * (gap + in.objH);
      } else {
        // From the facing side backwards.
        top = outY;
        left = in.facing == 1 ? f.right + 1 - in.objW - j * (gap + in.objW) : f.left + j * (gap + in.objW);
      }
    }
    out.push_back(Slot(left, top, flight, in.speed));
  }
}

// "落雷": columns entering at the screen edge behind the travel, lined up with the target.
void PlaceThunder(const cFormationInput& in, int k, double flight, std::vector<cFormationSlot>& out) {
  double ux, uy;
  DirectionUnit(in.dirIndex, ux, uy);
  const int sx = Sign(ux), sy = Sign(uy);
  const double tx = in.targetX, ty = in.targetY;
  const double screenL = in.cameraX, screenT = in.cameraY;
  const double screenR = in.cameraX + 640, screenB = in.cameraY + 480;
  // The first object's box on the target's line.
  double left = tx - in.objW / 2, top = ty - in.objH / 2;
  if (sy == 0) {
    left = sx < 0 ? screenR - in.objW : screenL;
  } else if (sx == 0) {
    top = sy < 0 ? screenB - in.objH : screenT;
  } else {
    // Trace the line through the target back against the travel to the nearer edge.
    const double toX = sx > 0 ? tx - screenL : screenR - tx;
    const double toY = sy > 0 ? ty - screenT : screenB - ty;
    // The step back is equal on both axes. With the camera at (0, 0), a target at (200, 100) and
    // travel right and down, toX = 200 and toY = 100 give t = 100, so the line meets the top edge
    // at (100, 0). A target beyond the edge gives t = 0.
    const double t = std::max(0.0, std::min(toX, toY));
    const double ex = tx - sx * t, ey = ty - sy * t;
    left = ex - in.objW / 2;
    top = ey - in.objH / 2;
    // The box is then set flush inside the edge that was reached, replacing the centred coordinate
    // on that axis only.
    if (toX <= toY) left = sx > 0 ? screenL : screenR - in.objW;
    else top = sy > 0 ? screenT : screenB - in.objH;
  }
  const int columns = std::max(1, in.params[1]);
  const double columnGap = in.params[2] * 16.0;
  const double size = sy == 0 ? in.objW : (sx == 0 ? in.objH : in.objW);
  // Row spacing along the travel; edgeSizeOnly drops the gap so that the rows follow each other
  // directly.
  const double rowStep = in.edgeSizeOnly ? size : size + std::max(0, in.params[0]) * 16.0;
  // Across the travel: the perpendicular (-uy, ux); along: (ux, uy). Both carry
  // √2/2 per axis on diagonals.
  for (int c = 0; c < columns; ++c) {
    const double across = (c - (columns - 1) / 2.0) * columnGap;
    for (int j = 0; j < k; ++j) {
      // Row 0 stays at the entry edge and later rows lie further along the travel, not behind it.
      const double along = j * rowStep;
      out.push_back(Slot(left - uy * across + ux * along, top + ux * across + uy * along, flight, in.speed));
    }
  }
}

}  // namespace

// Choices 0, 1, 4 and 5 depend on facing (1 is right), 12 looks up the start pattern, and the
// remaining values from 2 to 11 are already direction indices. Anything else, including a pattern
// outside 1 to 8, falls back to forward.
int ResolveDirectionChoice(int choice, int facing, int startDirPattern) {
  const int forward = facing == 1 ? 3 : 2, backward = facing == 1 ? 2 : 3;
  switch (choice) {
    case 0: return forward;
    case 1: return backward;
    case 4: return facing == 1 ? 7 : 6;
    case 5: return facing == 1 ? 6 : 7;
    case 12: {
      static const int kByPattern[9] = {0, 2, 3, 6, 7, 8, 9, 10, 11};
      if (startDirPattern >= 1 && startDirPattern <= 8) return kByPattern[startDirPattern];
      return forward;
    }
    default:
      if (choice >= 2 && choice <= 11) return choice;
      return forward;
  }
}

// Index 2, left, shares the default of 0 with unknown indices.
double DirectionAngle(int dirIndex) {
  switch (dirIndex) {
    case 3: return 180;
    case 6: return 90;
    case 7: return 270;
    case 8: return 45;
    case 9: return 315;
    case 10: return 135;
    case 11: return 225;
    default: return 0;
  }
}

void AngleVelocity(double angleDeg, double speed, double& vx, double& vy) {
  const double a = Normalise(angleDeg);
  // The four axis angles bypass the trigonometry so that the other component is exactly zero and
  // straight shots don't drift.
  if (a == 0) { vx = -speed; vy = 0; return; }
  if (a == 90) { vx = 0; vy = -speed; return; }
  if (a == 180) { vx = speed; vy = 0; return; }
  if (a == 270) { vx = 0; vy = speed; return; }
  const double r = a * std::numbers::pi / 180.0;
  vx = -speed * DetCos(r);
  vy = -speed * DetSin(r);
}

double AngleTowards(double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return 0;
  if (dy == 0) return dx < 0 ? 0 : 180;
  if (dx == 0) return dy < 0 ? 90 : 270;
  // Both differences are negated because angle 0 points left. A point 10 right and 10 up gives
  // atan2(10, -10), which is 135.
  return Normalise(DetAtan2(-dy, -dx) * 180.0 / std::numbers::pi);
}

// Appends to out without clearing it. Returns false, adding nothing, only when a formation that
// needs a target has none; a count below 1 still fires one object.
bool PlaceFormation(const cFormationInput& in, std::vector<cFormationSlot>& out) {
  const int k = std::max(1, in.count);
  const double flight = DirectionAngle(in.dirIndex) + in.angle;
  const cRect& f = in.firer;
  const double cx = (f.left + f.right + 1) / 2, cy = (f.top + f.bottom + 1) / 2;
  switch (in.formation) {
    case FORMATION_WALL_A:
    case FORMATION_WALL_B:
      PlaceWall(in, k, flight, out);
      return true;
    case FORMATION_FAN: {
      double c = flight;
      // Aiming replaces the base direction, but the shot's own angle is still added.
      if (in.aimFan && in.hasTarget) c = AngleTowards(cx, cy, in.targetX, in.targetY) + in.angle;
      const double step = in.params[0];
      // Here params[0] is degrees between neighbours. With a step of 10, three objects start at c
      // - 10 and four at c - 15, so the fan stays symmetric about c.
      const double first = (k % 2 == 1) ? c - step * (k / 2) : c - step * (k / 2 - 0.5);
      for (int j = 0; j < k; ++j) out.push_back(Slot(cx - in.objW / 2, cy - in.objH / 2, first + j * step, in.speed));
      return true;
    }
    case FORMATION_THUNDER:
      if (!in.hasTarget) return false;
      PlaceThunder(in, k, flight, out);
      return true;
    case FORMATION_BURST:
      for (int j = 0; j < k; ++j)
        out.push_back(Slot(cx - in.objW / 2, cy - in.objH / 2, flight + j * (360.0 / k), in.speed));
      return true;
    case FORMATION_SIEGE: {
      if (!in.hasTarget) return false;
      const double radius = in.params[0] * 16.0;
      for (int j = 0; j < k; ++j) {
        const double around = flight + j * (360.0 / k);
        double ox, oy;
        // Passing the radius as the speed yields an offset from the target instead of a velocity.
        // The object at angle 0 stands to the left and flies at 180, towards the centre.
        AngleVelocity(around, radius, ox, oy);
        out.push_back(Slot(in.targetX + ox - in.objW / 2, in.targetY + oy - in.objH / 2, around + 180, in.speed));
      }
      return true;
    }
    default:
      // An unknown formation fires like "直進A".
      PlaceWall(in, k, flight, out);
      return true;
  }
}

cRect DrawnGridRect(const cChara& c) {
  cRect r;
  r.left = c.left + c.graphicOffsetX;
  r.top = c.top + c.graphicOffsetY;
  // Right and bottom are the last covered pixels, so centre calculations add 1 before halving.
  r.right = r.left + c.graphicW - 1;
  r.bottom = r.top + c.graphicH - 1;
  return r;
}

// Leaves x and y untouched when it returns false. A firer's stored target that is dying or removed
// counts as no target.
bool FormationTargetCentre(cStage& s, const cChara& firer, int choice, double& x, double& y) {
  const cChara* t = nullptr;
  switch (choice) {
    case FTARGET_HERO: t = s.heroes.size() > 0 ? &s.Hero() : nullptr; break;
    case FTARGET_SELF: t = &firer; break;
    default:
      t = firer.target;
      if (t && (t->dying || t->removed)) t = nullptr;
      break;
  }
  if (!t) return false;
  const cRect r = DrawnGridRect(*t);
  x = (r.left + r.right + 1) / 2;
  y = (r.top + r.bottom + 1) / 2;
  return true;
}

}  // namespace k4
