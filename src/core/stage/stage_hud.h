// What is drawn over a stage: status window, time, gauges, notices, the screen
// colour overlay, banners, stage menus and captions.
//
// The drawing pass (stage_draw.h) calls these at their places in its order:
//   hero (step 6) and each chara (step 7): HudDrawCharaGauges
//   step 12: HudDrawMessages        step 14: HudDrawStatusWindow
//   step 15: HudDrawTime            step 16: HudDrawCaption
//   step 18: HudDrawScreenOverlay
//   then HudDrawHitFrames and, after the pass, HudDrawPhase.
// The Draw functions only draw. What changes from pass to pass (gauge
// animations, notice counters, the time warning, the colour animation, the
// overlay's counter, the rainbow of the hit frames) moves in the HudAdvance
// functions, which the stage's advance step calls whether the picture is drawn
// or not; entries whose last picture was drawn leave in HudRetireMessages.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace k4 {

class cStage;
class cChara;
class cStatusItem;
struct DDSURFACEDATA;

// Numbered surfaces the overlays draw from.
constexpr int SURFACE_STATUS = 46;   // status bar, status icons, extra-life sign, gauges ("bmp\StatusWindow.bmp")
constexpr int SURFACE_SYSTEM = 49;   // the system picture: cursors, banners, digits ("bmp\Accessory.bmp")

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
  int shown = 0;               // this pass draws the overlay, with alpha shownAlpha
  int shownAlpha = 255;
};

// Alpha of the overlay for the current counter (no state change).
int ScreenOverlayAlpha(const cScreenOverlay& o);
// Starts the overlay (the command's start).
void ScreenOverlayStart(cScreenOverlay& o, const cScreenOverlayParams& p);
// One drawing pass: the alpha to draw (A), then the counter advances when
// advance is set; running may turn off. Returns the alpha drawn this pass.
int ScreenOverlayStep(cScreenOverlay& o, bool advance);

// An entry of the stage's message list (message windows, game-wait entries,
// notices). Advance runs once per pass, drawn or not, and counts the entry's
// frames; it sets `ended` when this pass's picture is the entry's last. Draw
// draws the entry as Advance left it and changes nothing of the game. Ended
// entries leave the list after the picture (HudRetireMessages).
struct cStageMessage {
  int kind = 0;                // 0 message window, 1 game wait, 2 pick-up notice, 3 extra-life notice
  bool ended = false;
  virtual ~cStageMessage() = default;
  virtual void Advance(cStage& st) = 0;
  virtual void Draw(cStage& st) = 0;
};

enum eNoticeKind : int { NOTICE_PICKUP = 2, NOTICE_EXTRA_LIFE = 3 };
constexpr int NOTICE_FRAMES = 30;

// A pick-up or extra-life notice: rises over the hero for 30 frames.
struct cNotice : cStageMessage {
  int left = NOTICE_FRAMES;    // frames still shown
  int halts = 0;               // the notice halts the game itself: it counts on every pass
  int placed = 0;              // screen position fixed at the first drawing
  int x = 0, y = 0;            // left and top at the first drawing
  int graphic = 0, graphicKind = 0, graphicOption = 0;  // the item's graphic (kind 2)
  int shownTop = 0;            // top of the picture of this pass
  void Advance(cStage& st) override;
  void Draw(cStage& st) override;
  // Top of the picture for the current frame (placed notices).
  int DrawnTop() const { return y - (NOTICE_FRAMES - left) / 4; }
};

// What the overlays keep between passes (per stage scene).
struct cStageHudState {
  std::list<std::unique_ptr<cStageMessage>> messageList;
  cScreenOverlay overlay;
  int timeWarnSecond = -1;     // the second whose warning sound has played
  int rainbowStep = 0;         // 0..31
  int shownRainbowStep = 0;    // the step the hit frames of this pass are drawn in
};

// --- pieces the overlays are made of (also read by tests) -----------------------
// Status window entries, in their order.
enum eStatusEntry : int { STATUS_TOTAL = 0, STATUS_STAGE = 1, STATUS_HP = 2, STATUS_SP = 3, STATUS_LIVES = 4 };
constexpr int LIVES_SHOWN_INFINITE = 999999;
struct cStatusEntryLayout {
  int entry = 0;               // eStatusEntry
  int x = 0;                   // left of the caption
  int captionWidth = 0;        // icon 16 or text length × 16
  int valueWidth = 0;          // gauge 50 or digits × 16
  int value = 0, max = 0;
};
// The shown entries with their places: the free width 638 − Σ widths is divided
// into equal gaps, one before each entry. Values are those of the stage's hero
// and the game record.
std::vector<cStatusEntryLayout> StatusWindowLayout(cStage& st);
// The same from plain values (value/max of HP and SP, scores, lives).
std::vector<cStatusEntryLayout> StatusWindowLayout(const std::array<int, 5>& values, const std::array<int, 5>& maxima);
// Digits of a number (≥ 1; the infinite lives count one place for "-").
int StatusDigits(int value);
// Filled width of a gauge: value × full / max, within 0..full (0 when max ≤ 0).
int GaugeFill(int value, int max, int full);
// Whether a value is in the low range of its status-bar item (points or percent).
bool GaugeLow(const cStatusItem& item, int value, int max);
// Whether the gauges over a chara are shown; the animated value drawn (60-frame change).
int GaugeAnimatedValue(int from, int to, int step);
constexpr int GAUGE_SHOW_FRAMES = 120;
constexpr int GAUGE_ANIME_FRAMES = 60;

// Screen position of the time digits.
constexpr int TIME_X = 272, TIME_Y = 24;

// Hit-box frames: palette colour of a colour choice (7 "虹" cycles through 32 steps).
int HitFrameColor(int choice, int rainbowStep);
constexpr int RAINBOW_STEPS = 32;

// Banners of the start phase: which is shown in the pass about to be drawn
// (the counters advance after the pass). 0 none, 1 replay, 2 start, 3 second.
int BannerShown(const cStage& st);
// The stage menus: item count, the row of the cursor, the texts (System texts).
struct cStageMenuLayout {
  int items = 0;
  int x = 0, y = 0;            // first item's text
  int pitch = 16;
  int cursorX = 0;             // the cursor picture's left
  std::array<int, 3> texts{};  // System text of each item
};
// Pause (phase 3, 2 or 3 items) and retry menu (phase 5); items 0 = none.
cStageMenuLayout StageMenuLayout(const cStage& st);

// The cursor picture of the menus at (x, y): kind 0 the 32 × 32 cursor of the
// title menu (system picture (0, 0)), kind 1 the 16 × 16 list cursor (64, 0).
void DrawMenuCursorPicture(DDSURFACEDATA* dst, int x, int y, int kind);

// The colour animation's colours for the accelerated back end (group 1..9, ARGB); 0 for others.
uint32_t HudAnimatedColor(const cStage& st, int group);

// --- called by the advance step (every pass, drawn or not) ----------------------
// The gauges' change animation and display time (the value and visibility drawn this pass).
void HudAdvanceCharaGauges(cStage& st, cChara& c);
// Places new notices and counts every entry's frames.
void HudAdvanceMessages(cStage& st);
// The time warning sound, at the start of each second at or under the threshold.
void HudAdvanceTime(cStage& st, bool allowWarning);
void HudStepColorAnimation(cStage& st);
// The overlay's counter; decides what HudDrawScreenOverlay draws.
void HudAdvanceScreenOverlay(cStage& st, bool advanceCounters);
// The rainbow colour of the hit frames.
void HudAdvanceHitFrames(cStage& st);
// After the picture: entries whose last picture it was leave the list.
void HudRetireMessages(cStage& st);

// --- called by the drawing pass (drawing only) ----------------------------------
void HudDrawCharaGauges(cStage& st, cChara& c);
void HudDrawMessages(cStage& st);
void HudDrawStatusWindow(cStage& st);
void HudDrawTime(cStage& st);
void HudDrawCaption(cStage& st);
void HudDrawScreenOverlay(cStage& st);
void HudDrawHitFrames(cStage& st);
void HudDrawPhase(cStage& st);

// --- started by other code ------------------------------------------------------
// The command "画面の色を変更".
void HudStartScreenOverlay(cStage& st, const cScreenOverlayParams& p);
// A notice over the hero: kind 2 (pick-up, with the item's graphic) or 3 (extra life).
// The notice is returned so that a notice that halts the game can say so.
cNotice& HudPushNotice(cStage& st, int kind, int graphic = 0, int graphicKind = 0, int graphicOption = 0);
// Appends any entry to the message list (message windows, game waits).
void HudPushMessage(cStage& st, std::unique_ptr<cStageMessage> m);
// Empties the message list (SetStage, a new run).
void HudClearMessages(cStage& st);
// Back to the state of a new attempt: no overlay, no notices (SetStage step 12).
void HudReset(cStage& st);

}  // namespace k4
