// What is drawn over a stage: status window, time, gauges, notices, the screen
// colour overlay, banners, stage menus and captions.
//
// The drawing pass (stage_draw.h) calls these at their places in its order:
//   hero (step 6) and each chara (step 7): HudDrawCharaGauges
//   step 12: HudDrawMessages        step 14: HudDrawStatusWindow
//   step 15: HudDrawTime            step 16: HudDrawCaption
//   step 17: HudStepColorAnimation  step 18: HudDrawScreenOverlay
//   then HudDrawHitFrames and, after the pass, HudDrawPhase.
#pragma once
#include <cstdint>
#include <list>
#include <memory>

namespace k4 {

class cStage;
class cChara;
struct DDSURFACEDATA;

// Parameters of the command "画面の色を変更", in their stored order.
struct cScreenOverlayParams {
  int red = 0, green = 0, blue = 0;  // 0..255
  int strength = 0;                  // percent
  int restore = 0;                   // back to the previous colour and strength
  int time = 0;                      // tenths of a second (T = time × 6 frames)
  int repeat = 0;
  int repeatCount = 0;
};

enum eOverlayMode : int { OVERLAY_NORMAL = 0, OVERLAY_RESTORE = 1, OVERLAY_REPEAT = 2 };

// The screen colour overlay of a stage.
struct cScreenOverlay {
  int red = 0, green = 0, blue = 0;
  int strength = 0;
  int restore = 0;
  int frames = 0;              // T
  int repeat = 0;
  int repeatCount = 0;
  int running = 0;
  int counter = 0;             // c
  int repeatsDone = 0;
  int alpha = 255;             // drawn weight of the screen image (255 = no overlay)
  int prevRed = 0, prevGreen = 0, prevBlue = 0, prevStrength = 0, prevAlpha = 255;
  int startAlpha = 255;        // A0 of a restore fade
  int mode = OVERLAY_NORMAL;
  int paletteTouched = 0;      // the display palette carries a blend (8-bit software back end)
};

// Alpha of the overlay for the current counter (no state change).
int ScreenOverlayAlpha(const cScreenOverlay& o);
// Starts the overlay (the command's start).
void ScreenOverlayStart(cScreenOverlay& o, const cScreenOverlayParams& p);
// One drawing pass: the alpha to draw (A), then the counter advances when
// advance is set; running may turn off. Returns the alpha drawn this pass.
int ScreenOverlayStep(cScreenOverlay& o, bool advance);

// An entry of the stage's message list (message windows, game-wait entries,
// notices). Draw returns true when the entry has ended and is removed.
struct cStageMessage {
  int kind = 0;                // 0 message window, 1 game wait, 2 pick-up notice, 3 extra-life notice
  virtual ~cStageMessage() = default;
  virtual bool Draw(cStage& st) = 0;
};

enum eNoticeKind : int { NOTICE_PICKUP = 2, NOTICE_EXTRA_LIFE = 3 };
constexpr int NOTICE_FRAMES = 30;

// A pick-up or extra-life notice: rises over the hero for 30 frames.
struct cNotice : cStageMessage {
  int left = NOTICE_FRAMES;    // frames still shown
  int placed = 0;              // screen position fixed at the first drawing
  int x = 0, y = 0;            // left and top at the first drawing
  int graphic = 0, graphicKind = 0, graphicOption = 0;  // the item's graphic (kind 2)
  bool Draw(cStage& st) override;
  // Top of the picture for the current frame (placed notices).
  int DrawnTop() const { return y - (NOTICE_FRAMES - left) / 4; }
};

// What the overlays keep between passes (per stage scene).
struct cStageHudState {
  std::list<std::unique_ptr<cStageMessage>> messageList;
  cScreenOverlay overlay;
  int timeWarnSecond = -1;     // the second whose warning sound has played
  int rainbowStep = 0;         // 0..31
  int colorAnimCalls = 0;      // calls of the colour animation (8-bit palette rotation every 6th)
  int colorLevels[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  int colorRising[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  int colorNinthPhase = 0;     // 0 red, 1 green, 2 blue, 3 yellow
  int hitFrameMode = 0;        // 0 "表示しない", 1 "表示する", 2 "枠のみ表示"
  int hitFrameColor = 0;       // 0 "赤" … 7 "虹"
};

// --- called by the drawing pass ------------------------------------------------
void HudDrawCharaGauges(cStage& st, cChara& c);
void HudDrawMessages(cStage& st);
void HudDrawStatusWindow(cStage& st);
void HudDrawTime(cStage& st, bool allowWarning);
void HudDrawCaption(cStage& st);
void HudStepColorAnimation(cStage& st);
void HudDrawScreenOverlay(cStage& st, bool advanceCounters);
void HudDrawHitFrames(cStage& st);
void HudDrawPhase(cStage& st);

// --- started by other code ------------------------------------------------------
// The command "画面の色を変更".
void HudStartScreenOverlay(cStage& st, const cScreenOverlayParams& p);
// A notice over the hero: kind 2 (pick-up, with the item's graphic) or 3 (extra life).
void HudPushNotice(cStage& st, int kind, int graphic = 0, int graphicKind = 0, int graphicOption = 0);
// Appends any entry to the message list (message windows, game waits).
void HudPushMessage(cStage& st, std::unique_ptr<cStageMessage> m);
// Empties the message list (SetStage, a new run).
void HudClearMessages(cStage& st);
// Back to the state of a new attempt: no overlay, no notices (SetStage step 12).
void HudReset(cStage& st);

}  // namespace k4
