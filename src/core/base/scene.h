// The scene manager: one live scene at a time, created on first request and
// deleted when another type is requested, run once per frame by Frame().
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k4 {

enum eSceneType : int {
  SCENE_TITLE = 0,
  SCENE_WORLDMAP = 1,
  SCENE_WORLDMAP_MENU = 2,
  SCENE_CHALLENGE = 3,
  SCENE_STAGE = 4,
  SCENE_OPTIONS = 5,
  SCENE_COUNT = 6,
};

class cScene {
 public:
  virtual ~cScene() = default;  // releases the scene's surfaces
  virtual void Update() = 0;    // one frame of the scene
  virtual void Begin() {}       // one-time start, inside the first Update
  virtual void FadeIn() {}      // one frame of the entering fade
  virtual void Leave() {}       // one frame of the leaving fade; switches the scene when done
  // Extra fields of this scene's state-log line (JSON members without braces, or empty).
  virtual std::string LogFields() const { return {}; }
  int nState = -1;              // -1 before Begin has run
  int nStep = 0;
};

// Base of the menu scenes (title, world map, world-map menu, challenge list,
// options): a table of state routines whose first entry is FadeIn and whose
// last entry is Leave.
class cMenuScene : public cScene {
 public:
  cMenuScene(int type, int edgeButtons) : m_nType(type), m_nEdgeButtons(edgeButtons) {}
  void Update() override;
  void FadeIn() override;  // fades in; nState 1 when done
  void Leave() override;   // fades out; then clears, resets the cursor and switches
  int Type() const { return m_nType; }
  // Jump to the leaving fade towards the given scene.
  void LeaveTo(int nextScene);

 protected:
  // State routines 0 … n−1; entry 0 is FadeIn and the last one Leave (added by the constructor of the scene).
  std::vector<std::function<void()>> m_aState;
  // Draws the scene's picture (called by the fades before each fade step).
  virtual void Draw() {}
  int m_nType;
  int m_nEdgeButtons;  // buttons that trigger once per press: 3 or 15
};

class cSceneManager {
 public:
  std::array<cScene*, SCENE_COUNT> apScene{};
  int nScene = 0;
  int nNextScene = 0;
  int nPrevScene = 0;
  int nTitleChoice = 0;
  int nPlayMode = 0;  // 0 story, 1 challenge, 2 free, 3 replay
  int bRankingOn = 0;
  int nFrameRate = 0;
  int nFadeStep = 0;
  long long nFrameCount = 0;  // frames run since start

  cScene* Current() const { return (nScene >= 0 && nScene < SCENE_COUNT) ? apScene[static_cast<size_t>(nScene)] : nullptr; }
};

extern cSceneManager g_SceneManager;

// Creates the scene object of a type (installed by the subsystems that own the scenes).
using SceneFactory = std::function<cScene*(int type)>;
void SetSceneFactory(int type, SceneFactory factory);

// One frame (game thread). False closes the program.
bool Frame();
void SwitchScene(int type);
// Deletes the scenes in the order 0, 1, 2, 3, 5, 4 (the stage last).
void DestroyAllScenes();
// Back to the state at process start: no scenes, default factories (tests).
void ResetSceneManager();

// The music slot of a menu scene is requested only when its number is 0 or
// differs from the one remembered as playing.
void RequestMenuMusic(int slot);
// The music number remembered as playing (-1 none yet); menus and stages compare with it.
extern int g_nMusicPlaying;
// Forgets which menu music plays, so that the next menu asks for its music again.
void ForgetMenuMusic();
// Music number of a menu slot (installed once the System settings exist).
extern std::function<int(int slot)> g_pfnMenuMusicNumber;
// Reads the first player's input for a menu with the given edge-triggered buttons.
extern std::function<void(int edgeButtons)> g_pfnMenuInput;

}  // namespace k4
