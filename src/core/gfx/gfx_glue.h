// How the rest of the program starts and drives the graphics engine: start-up
// steps with the configuration, the frame hooks, screenshots and the command-line
// switches of the engine.
#pragma once
#include <string>

namespace k4 {

// Start-up (Part of InitGame): DDInit with the configuration and the numbered
// surfaces, then the frame hooks (present, fadeDraw, lostSurfaceCheck, clearToColor16).
bool GfxStartGraphics(bool bAccelerated);
void GfxReleaseGraphics();
// Loads the project palette (numbered surface 0's file) into the loaded and working palettes.
bool GfxLoadPalette();
// The transparent colour: the palette file's top-left pixel, or the project's explicit colour.
bool GfxSetTransparentColor(bool bExplicit, unsigned char r, unsigned char g, unsigned char b);
// The start-up group of numbered surfaces.
bool GfxLoadStartupSurfaces();
// Installs g_frameHooks.present/fadeDraw/lostSurfaceCheck/clearToColor16 (done by GfxStartGraphics).
void GfxInstallFrameHooks();

// Off: frames are composed but not presented, unless a screenshot wants the frame
// (runs without a picture, --no-draw, where nobody looks at the frames).
void GfxSetPresenting(bool on);
bool GfxPresenting();

// Main thread, after the start-up steps and before the game thread starts:
// hands the display to the thread that draws.
void GfxDetachThread();

// Command-line switches: --software, --accelerated, --window, --fullscreen, --bpp N,
// --screenshot FRAME:PATH. Returns the number of arguments used (0: not one of
// these), or -1 after printing what is wrong with the value.
int GfxParseOption(int argc, char** argv, int i);
// Puts the switches into g_config (after the configuration was read).
void GfxApplyCommandLineOverrides();
// The back end chosen on the command line: 1 accelerated, 0 software, -1 none chosen.
int GfxCommandLineBackEnd();
void GfxChooseBackEnd(bool accelerated);

// Screenshots: PNG of the frame as presented.
void GfxAddScreenshot(long long frame, const std::string& utf8Path);
// F12: a numbered PNG beside the report log after the next present.
void GfxRequestScreenshot();
// Called at the end of each frame with its number (0 = the first frame).
void GfxScreenshotAfterFrame(long long frameNo);
// Forgets screenshot requests and switches (tests).
void GfxResetScreenshots();

}  // namespace k4
