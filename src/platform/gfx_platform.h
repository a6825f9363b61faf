// The graphics engine's display on SDL: the accelerated back end on OpenGL
// through SDL's context, and the present of software frames on the window surface.
#pragma once
#include <SDL.h>

namespace k4 {

// Installs the display device for this window (call before DDInit, main thread).
// nullptr installs nothing: the engine then draws with its CPU device and shows nothing.
bool GfxInstallPlatform(SDL_Window* window);
// Removes the device (after DDRelease).
void GfxUninstallPlatform();
// True when an OpenGL context can be made on the window (tests, the report).
bool GfxOpenGLAvailable(SDL_Window* window);

}  // namespace k4
