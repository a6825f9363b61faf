// What is drawn over a stage: status window, time, gauges, notices, the screen
// colour overlay, banners, stage menus and captions.
#pragma once

namespace k4 {

class cStage;

// What the overlays keep between passes (per stage scene).
struct cStageHudState {};

}  // namespace k4
