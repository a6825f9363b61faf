// Status window, time, gauges, captions and the phase drawing over a stage.
#include "stage/stage.h"
#include "stage/stage_hud.h"

namespace k4 {

void HudDrawCharaGauges(cStage&, cChara&) {}
void HudDrawMessages(cStage&) {}
void HudDrawStatusWindow(cStage&) {}
void HudDrawTime(cStage&, bool) {}
void HudDrawCaption(cStage&) {}
void HudStepColorAnimation(cStage&) {}
void HudDrawScreenOverlay(cStage&, bool) {}
void HudDrawHitFrames(cStage&) {}
void HudDrawPhase(cStage&) {}
void HudStartScreenOverlay(cStage&, const cScreenOverlayParams&) {}
void HudPushNotice(cStage&, int, int, int, int) {}
void HudPushMessage(cStage& st, std::unique_ptr<cStageMessage> m) { st.hud.messageList.push_back(std::move(m)); }
void HudClearMessages(cStage& st) { st.hud.messageList.clear(); }
void HudReset(cStage& st) { st.hud.messageList.clear(); }
bool cNotice::Draw(cStage&) { return --left < 0; }
int ScreenOverlayAlpha(const cScreenOverlay& o) { return o.alpha; }
void ScreenOverlayStart(cScreenOverlay&, const cScreenOverlayParams&) {}
int ScreenOverlayStep(cScreenOverlay& o, bool) { return o.alpha; }

}  // namespace k4
