/*
 * Runs the game frame by frame: Frame paces, reads input, switches scenes, updates the live scene
 * and presents. A menu scene's Leave only writes nScene; SwitchScene in the next Frame then
 * deletes the old scene and creates the new one through its factory, or a placeholder if none is
 * set. New scenes start with nState -1, which makes cMenuScene::Update call Begin and then run the
 * m_aState routine that nState selects. The manager's apScene slots own the scenes, and DeleteSlot
 * frees them.
 */
#include "base/scene.h"

#include <exception>
#include <new>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/shell.h"

namespace k4 {

cSceneManager g_SceneManager;
std::function<int(int slot)> g_pfnMenuMusicNumber;
std::function<void(int edgeButtons)> g_pfnMenuInput;

namespace {

std::array<SceneFactory, SCENE_COUNT> g_aFactory;
int g_nMusicPlaying = -1;

// A scene whose subsystem is not there yet: fades in and waits.
class cPlaceholderScene : public cMenuScene {
 public:
  explicit cPlaceholderScene(int type) : cMenuScene(type, type == SCENE_WORLDMAP || type == SCENE_CHALLENGE ? 15 : 3) {
    // State 1 is idle, so the scene stays there after its fade until LeaveTo moves it on.
    m_aState = {[this] { FadeIn(); }, [] {}, [this] { Leave(); }};
  }
};

cScene* CreateScene(int type) {
  // The index is not checked here; SwitchScene has already rejected types outside 0 to SCENE_COUNT
  // - 1.
  if (g_aFactory[static_cast<size_t>(type)]) return g_aFactory[static_cast<size_t>(type)](type);
  return new cPlaceholderScene(type);
}

// Runs f; a thrown text goes to the trace channel and closes the program. The frame goes on.
template <class F>
void CatchThrownText(F&& f) {
  try {
    f();
  } catch (const char* text) {
    TraceText(text);
    PostMessage(WM_CLOSE);
  } catch (const std::string& text) {
    TraceText(text.c_str());
    PostMessage(WM_CLOSE);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must stand before the general one or
    // OutOfMemory would not be reached.
    OutOfMemory();
  } catch (const std::exception& e) {
    TraceText(e.what());
    PostMessage(WM_CLOSE);
  }
}

void DeleteSlot(int type) {
  cScene*& slot = g_SceneManager.apScene[static_cast<size_t>(type)];
  if (!slot) return;
  // The hook gets nullptr before the delete, so that it is not left with a pointer to a destroyed
  // stage.
  if (type == SCENE_STAGE && g_frameHooks.publishStage) g_frameHooks.publishStage(nullptr);
  delete slot;
  slot = nullptr;
}

void ShowFps(int fps, uint32_t frameTime) {
  if (!g_config.nShowFps) return;
  // The frame time is added even when no draw hook is installed, so the average does not depend on
  // drawing.
  const int average = FpsRingAdd(frameTime);
  if (!g_frameHooks.drawFpsText) return;
  const std::string text = StrPrintf("FPS%2d(%2d)", fps, average);
  if (g_config.nShowFps == 2)
    g_frameHooks.drawFpsText(text.c_str(), 549, 469, true);
  else
    g_frameHooks.drawFpsText(text.c_str(), 495, 463, false);
}

}  // namespace

void SetSceneFactory(int type, SceneFactory factory) {
  if (type >= 0 && type < SCENE_COUNT) g_aFactory[static_cast<size_t>(type)] = std::move(factory);
}

void SwitchScene(int type) {
  static const int kDeleteOrder[SCENE_COUNT] = {0, 2, 1, 3, 4, 5};
  // The other scenes go before the new one is built, so their resources are released first. In a
  // frame without a change these slots are already empty.
  for (int t : kDeleteOrder)
    if (t != type) DeleteSlot(t);
  // With an invalid type every scene has been deleted by now, and Current() returns nullptr.
  if (type < 0 || type >= SCENE_COUNT) return;
  cScene*& slot = g_SceneManager.apScene[static_cast<size_t>(type)];
  if (slot) return;
  try {
    slot = CreateScene(type);
  } catch (const std::bad_alloc&) {
    slot = nullptr;
    OutOfMemory();
    return;
  }
  // A factory may return null; the slot then stays empty and the next frame calls the factory
  // again.
  if (slot) slot->nState = -1;
  if (type == SCENE_STAGE && slot && g_frameHooks.publishStage) g_frameHooks.publishStage(slot);
}

void DestroyAllScenes() {
  static const int kOrder[SCENE_COUNT] = {0, 1, 2, 3, 5, 4};
  for (int t : kOrder) DeleteSlot(t);
}

bool Frame() {
  cSceneManager& sm = g_SceneManager;
  const bool software = !g_config.nDirect3D;
  // 1. Software pacing.
  if (software && !g_run.bHeadless)
    while (!FrameWaitSimple(sm.nFrameRate)) Sleep(1);
  // 2.
  FrameStart();
  // 3. Lost surfaces.
  if (software && g_frameHooks.lostSurfaceCheck && !g_frameHooks.lostSurfaceCheck()) return false;
  // 4. Input of the first player slot.
  if (g_frameHooks.readInput) g_frameHooks.readInput();
  // 5. Scene switch.
  CatchThrownText([&] { SwitchScene(sm.nScene); });
  // 6. One frame of the live scene. An error that leaves nothing to go on with
  // (an empty container was indexed) ends the frame loop in order.
  if (cScene* scene = sm.Current()) {
    try {
      scene->Update();
    } catch (const std::bad_alloc&) {
      OutOfMemory();
      return false;
    } catch (const std::exception& e) {
      TraceText(e.what());
      PostMessage(WM_CLOSE);
      return false;
    } catch (const char* text) {
      TraceText(text);
      PostMessage(WM_CLOSE);
      return false;
    } catch (const std::string& text) {
      TraceText(text.c_str());
      PostMessage(WM_CLOSE);
      return false;
    }
  }
  // 7. Statistics.
  const int fps = FpsCount(1);
  const uint32_t frameTime = FrameTime(1);
  if (sm.apScene[SCENE_STAGE] && g_frameHooks.stageFrameRate) g_frameHooks.stageFrameRate(fps);
  // 8.
  ShowFps(fps, frameTime);
  // 9. Present.
  if (g_frameHooks.present && !g_frameHooks.present(sm.nFrameRate) && !software) SendMessage(WM_GAME_RESTORE);
  // Frames that returned early above are not counted.
  ++sm.nFrameCount;
  return true;
}

void cMenuScene::Update() {
  if (g_pfnMenuInput) g_pfnMenuInput(m_nEdgeButtons);
  if (nState == -1) {
    // Begin gets one attempt: after an error caught here nState still becomes 0, and state 0 runs
    // in this same frame.
    CatchThrownText([&] { Begin(); });
    nState = 0;
  }
  // A state outside the table, or an empty entry, does nothing for this frame.
  if (nState >= 0 && nState < static_cast<int>(m_aState.size()) && m_aState[static_cast<size_t>(nState)])
    m_aState[static_cast<size_t>(nState)]();
}

void cMenuScene::FadeIn() {
  Draw();
  // Runs once per frame in state 0 until FadeInStep reports the end; state 1 then takes over in
  // the next Update.
  if (FadeInStep(nullptr, 0, 255, 0, 0, 0, g_SceneManager.nFadeStep, nullptr, 0)) nState = 1;
}

void cMenuScene::LeaveTo(int nextScene) {
  g_SceneManager.nNextScene = nextScene;
  // The last entry is Leave: with five routines nState becomes 4. Nothing is faded until the next
  // Update.
  nState = static_cast<int>(m_aState.size()) - 1;
}

void cMenuScene::Leave() {
  Draw();
  if (!FadeOutStep(nullptr, 0, 255, 0, 0, 0, g_SceneManager.nFadeStep, nullptr, 0)) return;
  if (g_frameHooks.clearToColor16) g_frameHooks.clearToColor16();
  if (g_frameHooks.resetMenuCursor) g_frameHooks.resetMenuCursor();
  g_SceneManager.nPrevScene = m_nType;
  // This scene stays alive until SwitchScene runs in the next Frame; deleting it here would
  // destroy the object while its own routine is running.
  g_SceneManager.nScene = g_SceneManager.nNextScene;
}

void RequestMenuMusic(int slot) {
  const int number = g_pfnMenuMusicNumber ? g_pfnMenuMusicNumber(slot) : 0;
  // If 5 is remembered, a slot with number 5 sends nothing and one with 7 does. Without an
  // installed lookup the number is 0, so each call sends.
  if (number != 0 && number == g_nMusicPlaying) return;
  g_nMusicPlaying = number;
  SendMessage(WM_GAME_BGM, static_cast<uintptr_t>(slot), 0);
}

// The value 0 never counts as a match in RequestMenuMusic, so the next request is sent whatever
// its number.
void ForgetMenuMusic() { g_nMusicPlaying = 0; }

void ResetSceneManager() {
  // Must come before the assignment below, which would overwrite the raw scene pointers and leak
  // the scenes.
  DestroyAllScenes();
  g_SceneManager = cSceneManager{};
  for (auto& f : g_aFactory) f = nullptr;
  g_nMusicPlaying = -1;
  g_pfnMenuMusicNumber = nullptr;
  g_pfnMenuInput = nullptr;
}

}  // namespace k4
