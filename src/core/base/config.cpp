#include "app/config.h"

#include "app/frame_hooks.h"

namespace k4 {

cConfig g_config;
cRunOptions g_run;
cFrameHooks g_frameHooks;

void ResetConfig() {
  g_config = cConfig{};
  g_run = cRunOptions{};
}

}  // namespace k4
