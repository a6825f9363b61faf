// Collision of charas with the map's blocks, the screen edges, block charas
// and each other. Results: 0 nothing, 2 deadly (the chara dies) for the block
// and screen tests; eStageResult for the passes that can clear or kill the hero.
#pragma once

#include "stage/chara.h"

namespace k4 {

class cStage;

struct cEdgeHit {
  int property = 0;
  int cell = -1;   // grid index of the deciding cell, -1 none
};

// Most solid cell along a vertical edge at x (first point wins among equals) /
// along a horizontal edge at y (the point closest to the box's centre wins).
cEdgeHit EdgeTestVertical(cStage& s, const cChara& c, double x);
cEdgeHit EdgeTestHorizontal(cStage& s, const cChara& c, double y);

int CollideBlocksX(cStage& s, cChara& c);
int CollideBlocksY(cStage& s, cChara& c);
// Fresh tests without moving: 2 when an edge of that axis touches a deadly cell.
int RetestDeadlyX(cStage& s, cChara& c);
int RetestDeadlyY(cStage& s, cChara& c);
int ScreenClampX(cStage& s, cChara& c);
int ScreenClampY(cStage& s, cChara& c);
// Block charas as moving solid blocks (riders, carry); 2 when crushed.
int CollideBlockCharas(cStage& s, cChara& c);
void Carry(cStage& s, cChara& c);
// Whether a box overlaps a solid map cell for a chara of force f.
bool BoxInSolid(cStage& s, const cRect& r, int force);
// Charas against charas of other forces; eStageResult.
int GroupCollisions(cStage& s);
// Hurt-immunity timers of one chara.
void ImmunityStep(cChara& c);

}  // namespace k4
