// Pieces shared by the shot files (shot.cpp, shot_hit.cpp, sword.cpp, shot_draw.cpp).
#pragma once
#include "stage/shot.h"

namespace k4 {

// The hero or a chara of the list by serial (not removed); null when gone.
cChara* FindCharaBySerial(cStage& s, int serial);
// The living, active chara of a force whose centre is nearest to (x, y).
cChara* NearestOfForce(cStage& s, double x, double y, int force, int excludeSerial);
// One sub-step of a sword swing; true when it is to be removed.
bool SwordStep(cStage& s, cShot& sword);
// Erases the removed shots from the list.
void SweepShots(cShotSet& set);

}  // namespace k4
