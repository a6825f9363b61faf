/*
 * Brings the game up in one fixed order and takes it down again. The data steps come first because
 * configuration, display and sound steps read the databases and settings they load; graphics,
 * fonts, input, audio and the world map follow. A required step that fails ends the start at once
 * and undoes nothing here, so the teardown must also work after a start that stopped halfway.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/clock.h"
#include "base/frame_timer.h"
#include "base/config.h"
#include "app/game.h"
#include "app/init_steps.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/sjis.h"
#include "audio/sound.h"

namespace k4 {

int VolumeLevelToOverride(int level) { return SeVolumeOverride(level); }

uint32_t GameClockMs() {
  // Every frame run adds its nominal length at the frame rate it ran at.
  static long long s_frames = 0;
  // Kept as a fraction, so that rounding is not lost between calls: two single frames at 60 give
  // 16, then 33.
  static double s_ms = 0;
  const long long frames = g_SceneManager.nFrameCount;
  if (frames > s_frames) {
    // The whole batch since the last call is charged at the current rate, so 30 frames at 60 add
    // 500 ms. A rate of zero or less counts as 60.
    const int rate = g_SceneManager.nFrameRate > 0 ? g_SceneManager.nFrameRate : 60;
    s_ms += static_cast<double>(frames - s_frames) * 1000.0 / rate;
    s_frames = frames;
  }
  // Going through the 64-bit integer makes a very long run wrap round instead of converting an
  // out-of-range double.
  return static_cast<uint32_t>(static_cast<long long>(s_ms));
}

bool InitGame(const char* commandLine, int showCommand) {
  // 1. Timer resolution (always 1 ms here) and the C random generator.
  std::srand(timeGetTime());
  // 2. Data version (the record code keeps it at 722).
  // 3.
  if (!InitStep_EnsureProjectData()) {
    ErrorBox(SJ("「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。"));
    return false;
  }
  // 4.
  InitStep_CreateFolders();
  // 5.
  if (!InitStep_LoadDatabases()) {
    ErrorBox(SJ("データベースの読み込みに失敗…"));
    return false;
  }
  // 6.
  InitStep_DeriveDatabaseTables();
  // 7. (the step shows its own "%s の読み込みに失敗…")
  if (!InitStep_LoadSystemSettings()) return false;
  // 8.
  InitStep_ReadConfiguration();
  // 9.
  if (!InitStep_ChooseDrawingMode()) return false;
  // 10.
  if (commandLine && *commandLine) g_config.szFreeStage = commandLine;
  // 11. Frame-loop defaults.
  g_SceneManager.nFrameRate = 60;
  g_SceneManager.nFadeStep = 10;
  if (g_run.bHeadless) SetStatisticsClock(GameClockMs);
  InitStep_InstallScenes();
  // 12.
  InitStep_PrepareInputSlots();
  // 13.
  if (!InitStep_CheckDisplayMode()) return false;
  // 14–15.
  InitStep_SetWindowTitleAndIcon();
  // 16.
  if (g_config.nBpp == 8) g_config.nDDVideoStretch = 0;
  // 17. Graphics engine, with one fall-back from the accelerated to the software back end.
  if (!InitStep_StartGraphics(g_config.nDirect3D != 0)) {
    bool started = false;
    if (g_config.nDirect3D) {
      InitStep_ReleaseGraphics();
      // Cleared before the retry because later steps, such as the presentation pacing, choose
      // their path by this setting.
      g_config.nDirect3D = 0;
      InitStep_PlaceAndShowWindow(g_config.nWindowMode ? showCommand : SW_SHOWMAXIMIZED);
      started = InitStep_StartGraphics(false);
    }
    if (!started) {
      ReportLog("%s", SJ("DDInit失敗"));
      return false;
    }
  }
  // 18.
  if (g_config.nDirect3D) InitStep_BindAcceleratedFallbackText();
  // 19.
  InitStep_PlaceAndShowWindow(showCommand);
  // 20.
  InitStep_ReportDisplayMode();
  ReportLog("%s", SJ("DDInit成功"));
  // 21.
  if (!InitStep_LoadPalette()) {
    ReportLog("%s", SJ("DDLoadPaletteFromFile失敗"));
    return false;
  }
  if (!InitStep_SetTransparentColor()) {
    ReportLog("%s", SJ("DDSetTransmit失敗"));
    return false;
  }
  // 22.
  InitStep_DecidePresentationPacing();
  // 23.
  if (!InitStep_LoadStartupSurfaces()) return false;
  // 24.
  if (!InitStep_CreateFonts()) return false;
  // 25–27.
  InitStep_FinishInputSlots();
  InitStep_ReadKeyConfig();
  // Must precede the palette, music and sound steps, which take their variant, switch and volume
  // from the options.
  InitStep_LoadOptions();
  // 28.
  if (!InitStep_ApplyOptionPalette()) return false;
  // 29–32.
  InitStep_StartMusic();
  InitStep_BuildSoundTable();
  if (!InitStep_StartSound()) {
    ReportLog("%s", SJ("DS_Init失敗！"));
    return false;
  }
  InitStep_LoadSounds();
  // 33. (each step shows its own "%s のロードに失敗！")
  if (!InitStep_LoadWorldMap()) return false;
  if (!InitStep_LoadCommonPalette()) return false;
  // 34.
  if (!InitStep_StartFreeStage()) return false;
  // 35.
  return true;
}

void UnInitGame() {
  // The counters are reported only if graphics started, and before the fonts are released.
  if (GraphicsEngineExists()) UnInitStep_ReportFontCounters();
  UnInitStep_StopSound();
  UnInitStep_ReleaseMusic();
  DestroyAllScenes();
  UnInitStep_ReleaseFonts();
  UnInitStep_ReleaseWorkSurfaces();
  // Comes after scenes, fonts and work surfaces have gone; it does nothing when graphics never
  // started.
  UnInitStep_ReleaseGraphics();
  UnInitStep_RemoveDialogHook();
}

}  // namespace k4
