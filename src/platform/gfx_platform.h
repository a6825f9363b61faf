// The graphics engine's display on SDL: the accelerated back end on OpenGL
// through SDL's context, and the present of software frames on the window surface.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace k4 {

// Installs the display device for this window (call before DDInit, main thread).
// nullptr installs nothing: the engine then draws with its CPU device and shows nothing.
bool GfxInstallPlatform(SDL_Window* window);
// Removes the device (after DDRelease).
void GfxUninstallPlatform();
// True when an OpenGL context can be made on the window (tests, the report).
bool GfxOpenGLAvailable(SDL_Window* window);

// The dialogs' use of the display (main thread): take it over from the thread
// that draws (which lets go while it waits for the main thread; false when it
// does not within timeoutMs), the last frame shown, a picture over the whole
// window, and the hand-back.
bool GfxPlatformTakeDisplay(int timeoutMs);
void GfxPlatformReleaseDisplay();
bool GfxPlatformOwnsDisplay();
void GfxPlatformYieldIfAsked();
bool GfxPlatformLastFrame(std::vector<uint32_t>& xrgb, int& w, int& h);
void GfxPlatformPresentOverlay(const uint32_t* xrgb, int w, int h);
// A window position (mouse) on a frame of fw × fh as the window shows it.
bool GfxPlatformWindowToFrame(SDL_Window* window, int wx, int wy, int fw, int fh, int* fx, int* fy);
// The other way: where a frame position is in the window.
bool GfxPlatformFrameToWindow(SDL_Window* window, int fx, int fy, int fw, int fh, int* wx, int* wy);

}  // namespace k4
