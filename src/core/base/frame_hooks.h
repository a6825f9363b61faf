// The points where the frame loop reaches the engines built on top of it. Each
// engine installs its part at start-up; an empty hook does nothing. Keeping them
// here keeps the order of a frame readable in one place (scene.cpp: Frame).
#pragma once
#include <cstdint>
#include <functional>

namespace k4 {

class cScene;

struct cFadeArgs {
  void* palette = nullptr;  // engine palette (8-bit), opaque here
  int nFirst = 0, nLast = 255;
  uint8_t r = 0, g = 0, b = 0;
  void* target = nullptr;
};

struct cFrameHooks {
  // Software back end: restore lost surfaces; false ends the frame loop.
  std::function<bool()> lostSurfaceCheck;
  // Reads this frame's input for the first player slot (or the replay's).
  std::function<void()> readInput;
  // Presents the finished frame; false = the accelerated device is lost.
  std::function<bool(int nFrameRate)> present;
  // Draws a text of the frame-rate display ("FPS%2d(%2d)") with the small or medium font.
  std::function<void(const char* text, int x, int y, bool smallFont)> drawFpsText;
  // Draws one step of a fade at brightness sin(theta); first = the first call of this fade.
  std::function<void(bool fadeIn, double theta, bool first, const cFadeArgs& args)> fadeDraw;
  // A stage scene was created (publish it as the current stage) or destroyed (nullptr).
  std::function<void(cScene* stage)> publishStage;
  // Hands the measured frame rate to the running stage.
  std::function<void(int fps)> stageFrameRate;
  // Fills the back buffer with palette colour 16 (end of a leaving fade).
  std::function<void()> clearToColor16;
  // Resets the shared menu cursor (end of a leaving fade).
  std::function<void()> resetMenuCursor;
};

extern cFrameHooks g_frameHooks;
inline void ResetFrameHooks() { g_frameHooks = cFrameHooks{}; }

// Hooks of the close sequence (window procedure), installed by the engines above.
extern std::function<void()> g_pfnStageQuit;            // sets the stage's quit flag
extern std::function<void()> g_pfnSaveWindowPlacement;  // saves the window placement
extern std::function<void()> g_pfnBgmStop;              // stops the music

}  // namespace k4
