// Formations: where the objects of one volley of a shot or summon command
// start and which way they fly. The shot command places shots with them; the
// summon commands place charas and items with the same rules.
//
// Angles are degrees, 0 left, 90 up, 180 right, 270 down; an angle a at speed s
// is the velocity (-s cos a, -s sin a). Positions are grid pixels.
//
// The six formations and their parameters (params[0..2]):
//   0 "直進A"  spacing (hbl): a wall of k objects across the direction of travel,
//             centred on the firer's middle, just outside its drawn rectangle
//             on the side of travel, spacing × 16 + the object's size apart
//   1 "直進B"  spacing (hbl): the same wall, from the firer's bottom edge upwards
//             (horizontal travel) or from its facing side backwards (vertical)
//   2 "拡散"   angle step: k objects fanned around the direction (or the
//             direction towards the target when aimed), centred on the firer
//   3 "落雷"   spacing (hbl), columns, column spacing (hbl): columns of k objects
//             entering at the screen edge behind the direction of travel,
//             lined up with the target
//   4 "爆発"   -: k objects evenly around 360° from the direction, on the firer
//   5 "包囲"   distance (hbl): k objects on a circle around the target, each
//             flying towards its centre
#pragma once
#include <vector>

#include "stage/chara.h"

namespace k4 {

class cStage;

enum eFormation : int {
  FORMATION_WALL_A = 0,   // "直進A"
  FORMATION_WALL_B = 1,   // "直進B"
  FORMATION_FAN = 2,      // "拡散"
  FORMATION_THUNDER = 3,  // "落雷"
  FORMATION_BURST = 4,    // "爆発"
  FORMATION_SIEGE = 5,    // "包囲"
};

// Formation targets (shot settings field 4).
enum eFormationTarget : int { FTARGET_TARGET = 0, FTARGET_HERO = 1, FTARGET_SELF = 2 };

// Direction choices (shot settings field 5), the codes of the movement commands:
// 0 forward, 1 backward, 2 left, 3 right, 4 forward-vertical (down when facing
// right, else up), 5 its opposite, 6 up, 7 down, 8 up-left, 9 down-left,
// 10 up-right, 11 down-right, 12 the direction held when the flow started.
// The result is a base direction index (2, 3, 6 … 11).
int ResolveDirectionChoice(int choice, int facing, int startDirPattern);
// Angle of a base direction index: 2 left 0°, 3 right 180°, 6 up 90°, 7 down
// 270°, 8 up-left 45°, 9 down-left 315°, 10 up-right 135°, 11 down-right 225°.
double DirectionAngle(int dirIndex);
// The velocity of angle a at speed s: (-s cos a, -s sin a), exact on the axes.
void AngleVelocity(double angleDeg, double speed, double& vx, double& vy);
// The angle from (x0, y0) towards (x1, y1); 0 when they coincide.
double AngleTowards(double x0, double y0, double x1, double y1);

struct cFormationInput {
  int formation = FORMATION_WALL_A;
  int count = 1;               // objects per formation k (below 1 counts as 1)
  int params[3] = {0, 0, 0};
  int dirIndex = 2;            // base direction index
  double angle = 0;            // the volley's own angle, added to the direction's
  bool aimFan = false;         // formation 2 fans around the direction towards the target
  double speed = 0;            // pixels per frame
  cRect firer;                 // the firer's drawn rectangle, moved by the volley's offsets
  int facing = 0;              // the firer's facing, 0 left, 1 right
  bool hasTarget = false;      // the target's centre (formations 2 aimed, 3, 5)
  double targetX = 0, targetY = 0;
  double objW = 16, objH = 16; // size of one placed object
  double cameraX = 0, cameraY = 0;
  bool edgeSizeOnly = false;   // "落雷" rows step by the object's size alone (older projects)
};

struct cFormationSlot {
  double left = 0, top = 0;    // of the object
  double angle = 0;            // flight angle
  double vx = 0, vy = 0;       // pixels per frame
};

// Appends the slots of one volley to out. False (nothing appended) when the
// formation needs a target and the input has none.
bool PlaceFormation(const cFormationInput& in, std::vector<cFormationSlot>& out);

// The target centre chosen by a formation target for a firer: the firer's
// target (none when it has none or it is dying), the hero, or the firer.
bool FormationTargetCentre(cStage& s, const cChara& firer, int choice, double& x, double& y);
// The firer's drawn rectangle in grid pixels (its box moved by its graphic offset).
cRect DrawnGridRect(const cChara& c);

}  // namespace k4
