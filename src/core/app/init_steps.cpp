// Start-up and shut-down steps. Steps whose engine is not part of the program
// yet succeed without doing anything, so the order stays complete.
#include "app/init_steps.h"

#include <sys/stat.h>

#include <string>

#include "app/config.h"
#include "app/host.h"
#include "app/log.h"
#include "app/scene.h"
#include "app/sjis.h"
#include "diag/system_report.h"

namespace k4 {

namespace {
bool g_bGraphicsStarted = false;

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool InitStep_EnsureProjectData() { return true; }
bool InitStep_LoadDatabases() { return true; }
void InitStep_DeriveDatabaseTables() {}
bool InitStep_LoadSystemSettings() { return true; }
void InitStep_ReadConfiguration() {}
bool InitStep_ChooseDrawingMode() { return true; }
void InitStep_PrepareInputSlots() {}
bool InitStep_CheckDisplayMode() { return true; }

void InitStep_SetWindowTitleAndIcon() { Host().SetWindowTitle("Kestrel 4"); }

bool InitStep_StartGraphics(bool /*accelerated*/) {
  g_bGraphicsStarted = true;
  return true;
}
void InitStep_ReleaseGraphics() { g_bGraphicsStarted = false; }
void InitStep_BindAcceleratedFallbackText() {}

void InitStep_PlaceAndShowWindow(int showCommand) { Host().ShowMainWindow(showCommand); }

void InitStep_ReportDisplayMode() { ReportDisplay(true); }

bool InitStep_LoadPalette() { return true; }
bool InitStep_SetTransparentColor() { return true; }

void InitStep_DecidePresentationPacing() {
  // Copy mode in a window; in full screen only without vertical sync or on a
  // monitor slower than the frame rate (otherwise pages are flipped).
  if (g_config.nDirect3D) {
    g_config.bCopyMode = 0;
    return;
  }
  const int refresh = DisplayRefreshRate();
  g_config.bCopyMode = (g_config.nWindowMode != 0 || g_config.nVSync == 0 || (refresh > 0 && refresh < 60)) ? 1 : 0;
}

bool InitStep_LoadStartupSurfaces() { return true; }
bool InitStep_CreateFonts() { return true; }
void InitStep_FinishInputSlots() {}
void InitStep_ReadKeyConfig() {}
void InitStep_LoadOptions() {}
bool InitStep_ApplyOptionPalette() { return true; }
void InitStep_StartMusic() {}
void InitStep_BuildSoundTable() {}
bool InitStep_StartSound() { return true; }
void InitStep_LoadSounds() {}
bool InitStep_LoadWorldMap() { return true; }
bool InitStep_LoadCommonPalette() { return true; }

bool InitStep_StartFreeStage() {
  if (g_config.szFreeStage.empty()) return true;
  std::string path = g_config.szFreeStage;
  if (!FileExists(path)) {
    ReportLog(SJ("「%s」の読み込みに失敗しました！"), g_config.szFreeStage.c_str());
    g_config.szFreeStage.clear();
    return true;
  }
  // Opening the stage directly: free play, title choice "free", previous scene title.
  g_SceneManager.nPlayMode = 2;
  g_SceneManager.nTitleChoice = 3;
  g_SceneManager.nPrevScene = SCENE_TITLE;
  g_SceneManager.nScene = SCENE_STAGE;
  return true;
}

void UnInitStep_ReportFontCounters() {}
void UnInitStep_StopSound() {}
void UnInitStep_ReleaseMusic() {}
void UnInitStep_ReleaseFonts() {}
void UnInitStep_ReleaseWorkSurfaces() {}
void UnInitStep_ReleaseGraphics() { g_bGraphicsStarted = false; }
void UnInitStep_RemoveDialogHook() {}
bool GraphicsEngineExists() { return g_bGraphicsStarted; }

}  // namespace k4
