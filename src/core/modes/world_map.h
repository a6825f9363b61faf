// The world map of the story mode (scene 1): the hero walks over the grid of
// the project's world map, stage points show the variant their conditions
// allow, and stepping on (or confirming at) a stage enters it.
#pragma once
#include <string>

#include "base/scene.h"
#include "gfx/surface.h"
#include "modes/story.h"

namespace k4 {

// The hero is drawn at this screen cell; the view origin is the hero cell minus it.
constexpr int MAP_HERO_SCREEN_X = 9, MAP_HERO_SCREEN_Y = 7;

class cSceneWorldMap : public cMenuScene {
 public:
  enum eState : int { STATE_FADEIN = 0, STATE_WALK = 1, STATE_ENTER = 2, STATE_LEAVE = 3 };
  cSceneWorldMap();
  ~cSceneWorldMap() override;
  void Begin() override;
  void FadeIn() override;
  std::string LogFields() const override;

  int viewX = 0, viewY = 0;
  cMapSpot spot;       // the point and variant under the hero
  int bestScore = 0;   // best score of that stage
  DDSURFACEDATA mapSurface;
  bool mapBuilt = false;
  bool enterFailed = false;
  int frame = 0;

 protected:
  void Draw() override;

 private:
  void Walk();
  void Enter();
  void OpenEnter();
  void CloseEnter(bool stepBack);
  void RenderMap();
  void FollowHero();
  void RefreshSpot(bool force);
  bool LoadSpotStage();
  void StartStage();
};

// Registers the world map and connects it to the stage clear.
void InstallWorldMapScene();

}  // namespace k4
