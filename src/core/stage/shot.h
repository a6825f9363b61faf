// Shots and sword swings: the objects the shot and sword commands create, how
// they move each sub-step, when they disappear, what they hit and how they are
// drawn. They live in the stage's shot list (cShotSet, in creation order); the
// collision pass builds the per-force lists from it.
//
// The shot settings (cEdShot, nS01 … nS60, by position) as used here:
//   1 shots per formation   2 formation (formation.h)   3 its three parameters
//   4 formation target      5 direction choice          6 aim a fan at the target
//   7 angle  8 angle step per volley  9 mirror the angle when facing right
//  10 random spread (±)    12 extra volleys
//  13-16 start offset x, its step, offset y, its step   17, 18 negate them facing right
//  19 graphic (16 × 16 cell of the shot sheet)  20 blend  21 hidden
//  22 take the firer's force, else 23 the force
//  24 removed when outside its shot range (first sub-step of a frame)
//  25 scale (0 = 1)   26 which shot range: 0 range A, 1 range B (the stage's
//     fourth and fifth range records)
//  27 trajectory (a sword: its sword type)  28 the trajectory's parameters
//  29 move with the auto-scroll  30 speed, 31 its step per volley
//  32 accelerate, 33 acceleration, 34 its step per shot of a volley
//  35 range (hbl), 36 range on, 37 its step per volley, 38 stop at the range end
//  39 lifetime on, 40 lifetime (tenths of a second), 41 its step per volley
//  42 pass blocks  43 pass charas  44 pass block charas  45 can be shot down
//  46 strength  47 power  48 animation  49 impact  50 hit effect
//  51, 52 item given on hit
// Field 11 is kept with the shot as stored.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/flow_records.h"
#include "gfx/surface.h"
#include "stage/chara.h"

namespace k4 {

class cStage;
struct cDrawPassArgs;

enum eTrajectory : int {
  TRAJ_STRAIGHT = 0,         // "直進"
  TRAJ_AIM_HERO = 1,         // "主人公を狙う"
  TRAJ_AIM_NEAREST = 2,      // "近いキャラを狙う"
  TRAJ_AIM_TARGET = 3,       // "ターゲットを狙う"
  TRAJ_HOME_HERO = 4,        // "主人公へ誘導"
  TRAJ_HOME_NEAREST = 5,     // "近いキャラへ誘導（対象死亡時、誘導を無効化）"
  TRAJ_HOME_TARGET = 6,      // "ターゲットへ誘導"
  TRAJ_HOME_NEAREST_NEXT = 7,// "近いキャラへ誘導（対象死亡時、対象を変更）"
  TRAJ_WAVE = 8,             // "ウェーブ"
  TRAJ_FALL = 9,             // "落下"
};

// Sword frame placement.
enum eSwordPlace : int { SWORD_FRONT = 0, SWORD_BEHIND = 1, SWORD_ABOVE = 2, SWORD_BELOW = 3 };

class cShot : public cObject {
 public:
  int isShot = 1;              // 1 shot, 0 sword swing
  int ownerSerial = 0;
  int force = 0;
  int removed = 0;
  int layer = 0;
  int direction = 0;           // 0 left, 1 right
  int scale = 1;
  int graphic = 0;
  int hidden = 0;
  // The drawn cell (16 × scale square for shots, the frame for swords) relative to the box.
  double cellDx = 0, cellDy = 0, cellW = 16, cellH = 16;
  // Motion (pixels per sub-step).
  double ownVx = 0, ownVy = 0;
  double accelX = 0, accelY = 0;
  int accelerating = 0;
  double vx = 0, vy = 0;
  int flying = 1;
  int stepCount = 0;
  // Trajectory.
  int trajectory = TRAJ_STRAIGHT;
  std::array<int, 3> trajParams{};
  int switchStep = 0;          // aiming and falling: the sub-step of the change
  int homeStart = 0, homeEnd = 0;
  int trajDone = 0;
  int homeTargetSerial = 0;    // kinds 5 and 7: the chara being homed on (0 none yet)
  double waveAmp = 0, waveSpeed = 0, wavePhase = 0;  // pixels, degrees per frame, degrees
  double waveSide = 0;         // the sideways speed of the wave (per sub-step)
  double perpX = 0, perpY = 0; // the sideways direction of the wave
  // Ends.
  int lifetimeOn = 0, lifetimeLeft = 0;
  int rangeOn = 0, rangeLeft = 0, stopAtRange = 0;
  int rangeDelete = 0, rangeKind = 0;
  // Hits.
  int passBlocks = 0, passChara = 0, passBlockChara = 0;
  int shootable = 0, strength = 0;
  int power = 0, impact = 0, hitEffect = 0;
  int itemTable = 0, itemNumber = 0;
  std::vector<int> hitList;    // serials of the charas already hit
  int syncAutoScroll = 0;
  // Drawing: 0 keyed copy, 1 translucent (field 20); the animation of the
  // Anime database that replaces the still graphic (field 48, 0 none) and its
  // frame in the latest pass (the first pass after firing shows frame 0).
  int blend = 0, anime = 0, animeFrame = -1;
  // Kept as stored (field 11).
  int kept11 = 0;
  // Sword.
  int swordType = 0, swordFrame = 0, frameTime = 0;

  bool HasHit(int serial) const;
  double CentreX() const { return left + width / 2; }
  double CentreY() const { return top + height / 2; }
};

struct cShotSet {
  std::vector<std::unique_ptr<cShot>> list;     // creation order
  std::array<std::vector<cShot*>, 8> byForce;   // built by the collision pass
  int depth = 0;                                // collision passes running (a nested one keeps its own lists)
  // Sword type pictures, by type (loaded at the first swing of the type).
  struct cPicture {
    DDSURFACEDATA sd{};
    ~cPicture();
  };
  std::vector<std::shared_ptr<cPicture>> swordPictures;
  int aliveCount() const;
};

// What the items plug in. Empty = nothing.
struct cShotHooks {
  // A shot carrying an item hit a chara: give item (table 1 common, 2 stage;
  // number) to the hero. Result as eStageResult.
  std::function<int(cStage&, cShot&, int table, int number)> giveItem;
};
extern cShotHooks g_shotHooks;

// The stage's shot list (made on first use).
cShotSet& StageShots(cStage& s);
// Shots alive (not removed) in the stage.
int ShotCount(const cStage& s);

// The shot command: count + 1 volleys from the firer; the number of shots created.
// startDirPattern: the direction pattern held when the flow started (choice 12).
int FireShots(cStage& s, cChara& firer, const cEdShot& d, int startDirPattern);
// The sword command: one swing of sword type d.nS27 following the owner; false
// when the type has no frames.
bool FireSword(cStage& s, cChara& owner, const cEdShot& d);

// One sub-step of every shot (step 4.9); result as eStageResult.
int StepShots(cStage& s);
// The collision pass: shots against charas (withCharas), or shots against shots.
int ShotCollisions(cStage& s, int withCharas);
// The block test of one shot: true when it touches a cell that stops it.
bool ShotTouchesBlock(cStage& s, const cShot& shot);
// Draws the shots of layer z on the screen (every layer when layers are off).
void DrawShots(cStage& s, int z, bool layersOn);
// The advance step of a drawing pass: the shots' animation frames (all shots
// at z = 0, drawn or not).
void AdvanceShots(cStage& s, int z, const cDrawPassArgs& a);

// Plugs the shots into the stage's step, collision and drawing hooks.
void InstallShots();

}  // namespace k4
