// The steps of the start-up and shut-down that belong to the engines and the
// data. InitGame (init.cpp) calls them in their fixed order; each subsystem
// fills in its own steps here as it arrives.
#pragma once
#include <cstdint>

namespace k4 {

bool InitStep_EnsureProjectData();        // the project's data folder (may offer to create it)
void InitStep_CreateFolders();            // the player's and the project's folders
bool InitStep_LoadDatabases();
void InitStep_DeriveDatabaseTables();
bool InitStep_LoadSystemSettings();       // "data\System.dat"
void InitStep_ReadConfiguration();        // defaults, then "System.ini"
bool InitStep_ChooseDrawingMode();        // start dialog; false = cancelled
bool StartWasCancelled();                 // the start dialog's cancel ended the last start
void InitStep_InstallScenes();             // the scenes and the stage runtime
void InitStep_PrepareInputSlots();
bool InitStep_CheckDisplayMode();
void InitStep_SetWindowTitleAndIcon();
bool InitStep_StartGraphics(bool accelerated);  // DDInit
void InitStep_ReleaseGraphics();
void InitStep_BindAcceleratedFallbackText();
void InitStep_PlaceAndShowWindow(int showCommand);
void InitStep_ReportDisplayMode();
bool InitStep_LoadPalette();                // DDLoadPaletteFromFile (when a palette is needed)
bool InitStep_SetTransparentColor();        // DDSetTransmit
void InitStep_DecidePresentationPacing();
bool InitStep_LoadStartupSurfaces();        // numbered surface 1
bool InitStep_CreateFonts();
void InitStep_FinishInputSlots();
void InitStep_ReadKeyConfig();
void InitStep_LoadOptions();
bool InitStep_ApplyOptionPalette();         // 8 bits per pixel only
void InitStep_StartMusic();                 // BGM_Init when music is on
void InitStep_BuildSoundTable();
bool InitStep_StartSound();                 // DS_Init
void InitStep_LoadSounds();                 // DS_LoadSounds with the option volume
bool InitStep_LoadWorldMap();               // "data\WorldMap.dat"
bool InitStep_LoadCommonPalette();          // "data\CommonPalette.cplt4"
bool InitStep_StartFreeStage();             // the stage named on the command line

// Shut-down steps.
void UnInitStep_ReportFontCounters();
void UnInitStep_StopSound();
void UnInitStep_ReleaseMusic();
void UnInitStep_ReleaseFonts();
void UnInitStep_ReleaseWorkSurfaces();
void UnInitStep_ReleaseGraphics();
void UnInitStep_RemoveDialogHook();
bool GraphicsEngineExists();

// SetStage's music step: the stage's music by WM_GAME_BGM slot 4 (keep-music rule).
class cStage;
void StartStageMusic(cStage& stage, int restartMusic);

// Milliseconds of game time: the frames run, each as long as its frame rate says
// (the statistics clock of headless runs).
uint32_t GameClockMs();

// Volume override of the options' level 0 … 10, in hundredths of a decibel.
int VolumeLevelToOverride(int level);

}  // namespace k4
