// Sword swings: a shot object that follows its owner through the frames of its
// sword type (database), placed in front of, behind, above or below the owner.
#include <algorithm>
#include <climits>

#include "data/database.h"
#include "stage/formation.h"
#include "stage/shot_internal.h"
#include "stage/stage.h"

namespace k4 {

namespace {

const cSwordTypeData* SwordTypeOf(int type) {
  if (type <= 0 || !g_db.vSwordTypes.InRange(type)) return nullptr;
  const cSwordTypeData& t = g_db.vSwordTypes[type];
  return t.vFrames.size() > 0 ? &t : nullptr;
}

int FrameSubSteps(const cStage& s, const cSwordFrame& f) {
  const long long v = static_cast<long long>(f.nF[SWF_TIME]) * 6 * s.n;
  return static_cast<int>(std::clamp<long long>(v, 1, INT_MAX));
}

// Places the swing by its current frame around the owner.
void PlaceSword(cShot& w, const cChara& owner, const cSwordFrame& f) {
  const int place = f.nF[SWF_PLACE];
  w.direction = place == SWORD_BEHIND ? 1 - owner.direction : owner.direction;
  const int k = std::max(1, w.scale);
  w.width = std::max(1, f.nF[SWF_WIDTH]) * static_cast<double>(k);
  w.height = std::max(1, f.nF[SWF_HEIGHT]) * static_cast<double>(k);
  w.cellDx = w.cellDy = 0;
  w.cellW = w.width;
  w.cellH = w.height;
  const cRect d = DrawnGridRect(owner);
  const double cx = (d.left + d.right + 1) / 2, cy = (d.top + d.bottom + 1) / 2;
  double left = cx - w.width / 2, top = cy - w.height / 2;
  switch (place) {
    case SWORD_ABOVE: top = d.top - w.height; break;   // its bottom edge on the row above the owner
    case SWORD_BELOW: top = d.bottom + 1; break;       // its top on the row below
    default: {
      // In front: on the side the swing faces (behind: the swing faces backwards).
      left = w.direction == 1 ? d.right + 1 : d.left - w.width;
      break;
    }
  }
  double ox = f.nF[SWF_OFFSET_X], oy = f.nF[SWF_OFFSET_Y];
  if (owner.direction == 1 && f.nF[SWF_MIRROR_X]) ox = -ox;
  if (owner.direction == 1 && f.nF[SWF_MIRROR_Y]) oy = -oy;
  w.left = left + ox * k;
  w.top = top + oy * k;
  w.RefreshEdges();
  w.vx = owner.vx;
  w.vy = owner.vy;
}

}  // namespace

bool FireSword(cStage& s, cChara& owner, const cEdShot& d) {
  const cSwordTypeData* type = SwordTypeOf(d.nS27);
  if (!type) return false;
  auto sword = std::make_unique<cShot>();
  cShot& w = *sword;
  w.isShot = 0;
  w.ownerSerial = owner.serial;
  w.force = d.nS22 ? owner.force : (d.nS23 & 7);
  w.layer = std::clamp<int>(owner.layer, 0, 7);
  w.scale = d.nS25 == 0 ? 1 : d.nS25;
  w.hidden = d.nS21;
  w.swordType = d.nS27;
  w.swordFrame = 0;
  w.frameTime = FrameSubSteps(s, type->vFrames[0]);
  w.passBlocks = 1;
  w.passChara = w.passBlockChara = 1;
  w.shootable = d.nS45;
  w.strength = d.nS46;
  w.power = d.nS47;
  w.impact = static_cast<int8_t>(d.nS49);
  w.hitEffect = d.nS50;
  w.itemTable = d.nS51;
  w.itemNumber = d.nS52;
  w.kept11 = d.nS11;
  w.blend = d.nBlend;
  w.active = 1;
  PlaceSword(w, owner, type->vFrames[0]);
  StageShots(s).list.push_back(std::move(sword));
  return true;
}

bool SwordStep(cStage& s, cShot& w) {
  const cChara* owner = FindCharaBySerial(s, w.ownerSerial);
  if (!owner || owner->dying || owner->removed) return true;
  const cSwordTypeData* type = SwordTypeOf(w.swordType);
  if (!type) return true;
  if (w.frameTime <= 0) {
    ++w.swordFrame;
    if (w.swordFrame >= type->vFrames.size()) return true;
    w.frameTime = FrameSubSteps(s, type->vFrames[w.swordFrame]);
  }
  --w.frameTime;
  PlaceSword(w, *owner, type->vFrames[w.swordFrame]);
  ++w.stepCount;
  return false;
}

}  // namespace k4
