// Start-up and shut-down steps: each reaches the subsystem that owns it. Steps
// whose subsystem is not part of the program yet succeed without doing anything,
// so the order in InitGame stays complete.
#include "app/init_steps.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/config_rules.h"
#include "app/config_window.h"
#include "app/start_dialog.h"
#include "base/system_ini.h"
#include "ui/dialog.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "app/game.h"
#include "base/host.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "audio/audio_service.h"
#include "audio/bgm.h"
#include "audio/sound.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/path.h"
#include "data/project.h"
#include "data/record.h"
#include "diag/system_report.h"
#include "flow/flow_stage.h"
#include "data/flow_records.h"
#include "gfx/font_game.h"
#include "modes/map_menu.h"
#include "modes/world_map.h"
#include "modes/challenge.h"
#include "modes/ranking.h"
#include "stage/clear.h"
#include "gfx/gfx_glue.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "stage/item.h"
#include "data/game_record.h"
#include "data/key_config.h"
#include "modes/menu_cursor.h"
#include "data/option_settings.h"
#include "data/system_settings.h"
#include "modes/options.h"
#include "modes/title.h"
#include "gfx/dd.h"
#include "gfx/palette_variant.h"
#include "data/world_map_data.h"
#include "stage/shot.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"
#include "stage/stage_load.h"

namespace k4 {

namespace {
bool g_bGraphicsStarted = false;

std::vector<cIniKeyDef> ProjectIniKeys() {
  std::vector<cIniKeyDef> keys;
  for (const cIniKey& key : g_systemSettings.vIniKeys) keys.push_back({key.szName, key.nDefault, key.szDefaultText});
  return keys;
}
}  // namespace

bool InitStep_EnsureProjectData() {
  g_dwDataVersion = DATA_VERSION;
  g_bStripCR = 1;
  return EnsureDataFolder() != 0;
}

void InitStep_CreateFolders() { CreateProjectFolders(); }

bool InitStep_LoadDatabases() { return LoadDatabases(g_db); }
void InitStep_DeriveDatabaseTables() { BuildDatabaseTables(g_db); }

bool InitStep_LoadSystemSettings() {
  if (LoadSystemSettings(paths::kSystem, g_db.vBgms.size())) {
    // Test play from the editor keeps the flows marked for debugging.
    if (g_shell.bEditorLaunch) g_bKeepDebugFlows = 1;
    return true;
  }
  ReportLog(SJ("%s の読み込みに失敗…"), paths::kSystem);
  ErrorBoxF(SJ("%s の読み込みに失敗…"), paths::kSystem);
  return false;
}

void InitStep_ReadConfiguration() {
  // Defaults from the project's key table, then the machine's "System.ini".
  // A file that cannot be read (or lacks its final "Exit") has no effect.
  const std::vector<cIniKeyDef> keys = ProjectIniKeys();
  SetIniDefaults(g_config, keys);
  if (!LoadSystemIni(ResolvePath("System.ini").c_str(), g_config, keys)) {
    ErrorBox(SJ("System.ini の読み込みに失敗しました！"));
    ReportLog("%s", SJ("System.ini の読み込みに失敗しました！"));
    SetIniDefaults(g_config, keys);
  }
  GfxApplyCommandLineOverrides();
}

namespace {
bool s_startCancelled = false;
}  // namespace

bool StartWasCancelled() { return s_startCancelled; }

bool InitStep_ChooseDrawingMode() {
  // Headless runs never ask; they take the stored or the default answer.
  s_startCancelled = false;
  StartDialogFn dialog;
  if (!g_run.bHeadless && ui::CanRunModal()) {
    if (!HasStartDialogPresenter()) InstallStartDialogView();
    dialog = [](cBootSettings& boot) {
      // The window that shows the dialog already bears the game's title.
      Host().SetWindowTitle(g_systemSettings.szTitle.c_str());
      return RunStartDialog(boot, paths::kBoot, g_config.nEnglish != 0, g_systemSettings.szTitle);
    };
  }
  if (ChooseDrawingMode(g_config, paths::kBoot, dialog)) return true;
  s_startCancelled = true;
  return false;
}
void InitStep_InstallScenes() {
  InstallTitleScene();
  InstallOptionScene();
  g_frameHooks.resetMenuCursor = [] { g_MenuCursor.Reset(); };
  InstallStageScene();
  InstallStageDrawing();
  InstallStageClear();
  InstallChallengeScene();
  InstallRankings();
  InstallShots();
  InstallWorldMapScene();
  InstallMapMenuScene();
  InstallStageItems();
  InstallFlowRuntime();
}

void InitStep_PrepareInputSlots() {
  InputPrepareSlots();
  InputInstallHooks();
  ReplayInstallServices();
}
bool InitStep_CheckDisplayMode() {
  cDisplayFacts facts;
  facts.nDesktopBpp = Host().DesktopBpp();
  facts.bFullColorProject = g_systemSettings.bFullColor != 0;
  facts.nD3DDepthChoice = g_systemSettings.nD3DFullDepth;
  facts.nDDDepthChoice = g_systemSettings.nDDFullDepth;
  const cDisplayDecision d = DecideDisplayMode(g_config, facts);
  if (!d.Ok()) {
    ErrorBox(Utf8ToSjis(DisplayErrorText(d.error)).c_str());
    return false;
  }
  return true;
}

void InitStep_SetWindowTitleAndIcon() { Host().SetWindowTitle(g_systemSettings.szTitle.c_str()); }

bool InitStep_StartGraphics(bool accelerated) {
  static bool s_tableBuilt = false;
  if (!s_tableBuilt) {
    BuildSurfaceTable();
    LinkMirrorSources();
    s_tableBuilt = true;
  }
  g_bGraphicsStarted = GfxStartGraphics(accelerated);
  return g_bGraphicsStarted;
}
void InitStep_ReleaseGraphics() {
  if (g_bGraphicsStarted) GfxReleaseGraphics();
  g_bGraphicsStarted = false;
}
void InitStep_BindAcceleratedFallbackText() {}

void InitStep_PlaceAndShowWindow(int showCommand) {
  Host().ShowMainWindow(showCommand);
  RestoreWindowPlacement(paths::kWindow);
  InstallWindowPlacementSaver();
  // Full screen covers the whole screen (Alt+Enter goes back to a window);
  // a headless run keeps its hidden window as it is.
  if (g_config.nWindowMode == 0 && !g_run.bHeadless && !Host().IsFullscreen()) Host().ToggleFullscreen();
}

void InitStep_ReportDisplayMode() { ReportDisplay(true); }

bool InitStep_LoadPalette() {
  // Palette projects (and every 8-bit display) take their colours from the palette picture.
  if (g_systemSettings.bFullColor && g_config.nBpp != 8) return true;
  return GfxLoadPalette();
}

bool InitStep_SetTransparentColor() {
  return GfxSetTransparentColor(g_systemSettings.bFullColor != 0, g_systemSettings.nTransRed,
                                g_systemSettings.nTransGreen, g_systemSettings.nTransBlue);
}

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

bool InitStep_LoadStartupSurfaces() { return GfxLoadStartupSurfaces(); }
bool InitStep_CreateFonts() { return CreateGameFonts(); }
void InitStep_FinishInputSlots() { InputFinishSlots(); }
void InitStep_ReadKeyConfig() { InputLoadKeyConfig(); }
void InitStep_LoadOptions() { LoadOptions(paths::kOption); }
bool InitStep_ApplyOptionPalette() {
  if (DDInfo().nBpp != 8) return true;
  return ApplyPaletteVariant(g_optionSettings.nPaletteVariant);
}

void InitStep_StartMusic() { AudioStartMusic(g_optionSettings.bMusicOn != 0); }

void InitStep_BuildSoundTable() {
  std::vector<std::string> systemNames;
  for (int i = 0; i < g_systemSettings.vSystemSounds.size(); ++i) systemNames.push_back(g_systemSettings.SystemSound(i));
  std::vector<cSoundDesc> projectSounds;
  for (const cSoundData& e : g_db.vSounds) projectSounds.push_back(cSoundDesc{e.szFile, kDefaultSoundCopies, 0, e.nValue});
  BuildSoundTable(systemNames, projectSounds);
}

bool InitStep_StartSound() { return AudioStartSound(); }
void InitStep_LoadSounds() {
  AudioLoadSounds(g_optionSettings.nSeVolume);
  g_pfnBgmStop = [] { BGM_Stop(); };
  cMusicSources sources;
  sources.menuMusicNumber = [](int slot) { return g_systemSettings.MenuMusic(slot); };
  sources.menuMusicMode = [](int slot) { return g_systemSettings.MenuMusicMode(slot); };
  sources.musicFile = [](int number) { return g_db.vBgms.InRange(number) ? g_db.vBgms[number].szFile : std::string(); };
  sources.setStageMusic = [](int number) { g_gameRecord.nStageMusic = number; };
  sources.stageMusicMode = [] { return static_cast<int>(g_gameRecord.nStageMusicMode); };
  AudioInstallServices(std::move(sources));
  g_pfnMenuMusicNumber = [](int slot) { return g_systemSettings.MenuMusic(slot); };
  g_stageHooks.startMusic = StartStageMusic;
}

void StartStageMusic(cStage& stage, int restartMusic) {
  const int number = stage.data.nBgm;
  const bool playing = number != 0 && number == g_nMusicPlaying;
  // A restart keeps a music that is playing when the stage says so; otherwise
  // only a different music is started. Music 0 (none) always goes out: it stops.
  if (restartMusic ? (playing && stage.data.bKeepBgm) : playing) return;
  if (!restartMusic && number == 0 && g_nMusicPlaying == 0) return;
  g_gameRecord.nStageMusicMode = stage.data.nBgmOption;
  g_nMusicPlaying = number;
  SendMessage(WM_GAME_BGM, 4, number);
}

bool InitStep_LoadWorldMap() {
  if (LoadWorldMap(paths::kWorldMap)) return true;
  ErrorBoxF(SJ("%s のロードに失敗！"), paths::kWorldMap);
  return false;
}
bool InitStep_LoadCommonPalette() { return LoadCommonPaletteFile(); }

bool InitStep_StartFreeStage() {
  // --replay FILE opens the stage on that replay instead.
  if (!g_run.szReplayFile.empty()) return ReplayStartPlayback(g_run.szReplayFile);
  // The newest revision of the named stage, loaded for free play; a missing file
  // is logged and the title opens instead.
  if (g_config.szFreeStage.empty()) return true;
  const std::string named = g_config.szFreeStage;
  std::string newest;
  if (ResolveNewestRevision(&newest, g_config.szFreeStage, "stg4", [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(ResolvePath(p), ec);
      }))
    g_config.szFreeStage = newest;
  const bool ok = StartFreeStage(g_config.szFreeStage);
  if (ok && g_config.szFreeStage.empty())
    std::fprintf(stderr, "kestrel4: the stage file %s does not exist; the title opens instead\n", named.c_str());
  return ok;
}

void UnInitStep_ReportFontCounters() { ReportGameFontCounters(); }
void UnInitStep_StopSound() { DS_Release(); }
void UnInitStep_ReleaseMusic() { BGM_Release(); }
void UnInitStep_ReleaseFonts() { ReleaseGameFonts(); }
void UnInitStep_ReleaseWorkSurfaces() {}
void UnInitStep_ReleaseGraphics() { InitStep_ReleaseGraphics(); }
void UnInitStep_RemoveDialogHook() {}
bool GraphicsEngineExists() { return g_bGraphicsStarted; }

}  // namespace k4
