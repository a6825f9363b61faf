// The command "画面の色を変更": starts the screen colour overlay of the running stage.
#include "flow/cmd_internal.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"

namespace k4 {

int ExecTint(cFlowChara&, cFlowRun*, cCmdRun& e) {
  if (!g_pCurStage) return 0;
  cScreenOverlayParams p;
  p.red = e.Param(0);
  p.green = e.Param(1);
  p.blue = e.Param(2);
  p.strength = e.Param(3);
  p.restore = e.Param(4);
  p.time = e.Param(5);
  p.repeat = e.Param(6);
  p.repeatCount = e.Param(7);
  HudStartScreenOverlay(*g_pCurStage, p);
  return 0;
}

}  // namespace k4
