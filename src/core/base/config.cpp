/*
 * Defines the shared settings, run options and hooks; ResetConfig restores the first two and
 * leaves hooks installed.
 */
#include "base/config.h"

#include "base/frame_hooks.h"

namespace k4 {

cConfig g_config;
cRunOptions g_run;
cFrameHooks g_frameHooks;
std::function<void()> g_pfnStageQuit;
std::function<void()> g_pfnSaveWindowPlacement;
std::function<void()> g_pfnBgmStop;

void ResetConfig() {
  g_config = cConfig{};
  g_run = cRunOptions{};
}

}  // namespace k4
