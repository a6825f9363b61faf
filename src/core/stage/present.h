// What the presentation commands leave in a stage: message windows (entries
// of the message list), pictures, effect animations, the chara and screen
// effects with their progress, and the scratch surfaces the effects draw
// through. The drawing pass plugs these in through its hooks
// (InstallStagePresentation); the flow commands call the Stage* operations.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface.h"
#include "stage/anime_player.h"
#include "stage/stage_hud.h"

namespace k4 {

class cStage;
class cChara;
struct cCellPicture;

// ---------------------------------------------------------------- message text

// The variable escapes of a message text: "#" then digits (the variable number),
// C/c common or S/s stage variable, "_" then format characters (one digit the
// minimum width, Z/z zero padding, P/p a plus sign). Any other character ends
// the escape; a "." that ends it goes with it. Escapes naming a common or stage
// variable 1-255 become the value; others stay as they are. Double-byte
// characters are skipped whole. `value(common, number)` reads a variable.
std::string SubstituteVariables(std::string_view text, const std::function<int32_t(bool common, int number)>& value);
// A value as the escapes print it.
std::string FormatVariable(int32_t value, int width, bool zeroPad, bool plus);

// ---------------------------------------------------------------- messages

// Parameters of the command "メッセージ", by number.
enum eMessageParam : int {
  MP_POSITION = 0, MP_CELL_X, MP_CELL_Y, MP_DOT_X, MP_DOT_Y, MP_KEEP_INSIDE, MP_MODE, MP_TIME, MP_HALT,
  MP_SUBSTITUTE, MP_FIXED, MP_LIVE, MP_ID_ON, MP_ID, MP_FRAME, MP_CLOSE, MP_INTERVAL, MP_COUNT
};
enum eDisplayMode : int { SHOW_UNTIL_KEY = 0, SHOW_UNTIL_END = 1, SHOW_TIMED = 2 };
constexpr int MESSAGE_KIND = 1;

struct cMessageWindow : cStageMessage {
  std::array<int, MP_COUNT> p{};
  std::string text, source;
  int refSerial = 0;          // the chara of positions 1-3 (the hero for 4-6)
  int remaining = 0;          // frames left in mode 2
  int width = 0, height = 0;
  DDSURFACEDATA surface;
  int opening = 0, openCount = 0;
  int pinned = 0;             // the position of the first drawing is kept
  double pinX = 0, pinY = 0;  // screen, or stage pixels for an anchored window
  int haltsItself = 0;        // the window halts the game: it counts on every pass
  int lastX = 0, lastY = 0;   // where it was drawn last (tests)
  cMessageWindow();
  ~cMessageWindow() override;
  void Advance(cStage& st) override;
  void Draw(cStage& st) override;
  int Param(int i) const { return i >= 0 && i < MP_COUNT ? p[static_cast<size_t>(i)] : 0; }
};

// Window size of a text: the message font's extent plus 2 on each axis (0 × 0 for an empty text).
void MessageWindowSize(std::string_view text, int& w, int& h);

struct cMessageCommand {
  std::array<int, MP_COUNT> p{};
  std::string text;           // the command's text (Shift-JIS)
  int charaSerial = 0;        // the chara running the command
  int messageFlag = 0;        // the flow's message flag
};
// The whole command: ID look-up, close or replace, the window, the wait.
void StageMessageCommand(cStage& st, const cMessageCommand& m);

// ---------------------------------------------------------------- pictures and effects

// Positions of the picture and effect commands.
enum ePlacePosition : int { PLACE_SCREEN = 0, PLACE_CHARA, PLACE_HERO, PLACE_SCREEN_XY, PLACE_STAGE_XY };

struct cPlacement {
  int position = 0, cellX = 0, cellY = 0, dotX = 0, dotY = 0;
  double charaCx = 0, charaCy = 0;  // centre of the chara running the command (grid pixels)
};
// Top-left (stage pixels) of a w × h picture placed by the command's rules.
void PlaceTopLeft(const cStage& st, const cPlacement& pl, int w, int h, double& x, double& y);
// Drawn size: size × scale / 100, rounded half away from zero.
int ScaledSize(int size, int scale);

struct cPictureShow {
  int number = 0;
  double x = 0, y = 0;        // top-left, stage pixels
  int width = 0, height = 0;  // drawn size
  int scaled = 0;
  int layer = 0, mode = 0, remaining = 0, halts = 0, fixed = 0;
  int placed = 0, screenX = 0, screenY = 0;
  int idOn = 0, id = 0;
  std::unique_ptr<DDSURFACEDATA> surface;
  cPictureShow();
  ~cPictureShow();
};

struct cPictureCommand {
  int number = 0;
  cPlacement place;
  int layer = 0, scale = 100, mode = 0, time = 0, halt = 0, fixed = 0, idOn = 0, id = 0;
};
void StagePictureCommand(cStage& st, const cPictureCommand& c);

struct cEffectShow {
  int number = 0;
  double x = 0, y = 0;        // top-left, stage pixels
  int width = 0, height = 0;
  int scaled = 0;
  cAnimePlayer player;
  int pattern = 0;
  int fromCommand = 0;        // started by the effect command (cleared by its number 0)
  int haltsItself = 0;        // plays on while it halts the game
};
// Adds an effect animation of the Effect database at a stage position (command
// effects and hit effects alike).
void StageAddEffect(cStage& st, int number, double x, double y, int w, int h);
// Frame size of an effect (its cells; 32 × 32 when the entry names none).
void EffectFrameSize(int number, int& w, int& h);
// Frames the effect plays: the sum of its frames' durations × 6.
int EffectLength(int number);

struct cEffectCommand {
  int number = 0;
  cPlacement place;
  int scale = 100, halt = 0;
};
void StageEffectCommand(cStage& st, const cEffectCommand& c);

// ---------------------------------------------------------------- pixel effects

// The progress of a chara or screen effect.
struct cEffectRun {
  int entry = 0;              // database entry, 0 none
  int kind = 0;
  std::array<int, 5> param{};
  int way = 0;                // 0 forth, 1 reversed, 2 there and back
  int repeat = 0;
  double start = 0, end = 0;  // of the current run (exchanged for the way back)
  double value = 0, step = 0;
  double elapsed = 0;         // tenths of a second, for the kinds that count time
  int countsTime = 0;
  int backHalf = 0;           // a round trip on its way back
  int blinkCounter = 0, visible = 1;
  int phase = 0;              // waves, whole degrees
  int frames = 0;             // frames since the start (shake)
  double shake = 0;           // shake offset
  int shakeDir = -1;
  bool Active() const { return kind != 0; }
};

// Starts an effect record (kind and parameters) with a way and repeat flag.
void StartEffectRun(cEffectRun& r, int kind, const int* param, int way, int repeat, bool screen);
// One frame of progress after drawing; false when the effect has ended.
bool StepEffectRun(cEffectRun& r, bool screen);

// Starts (or with entry 0 clears) the chara effect of a chara / the screen effect.
void StageStartCharaEffect(cStage& st, int serial, int entry, int way, int repeat);
void StageStartScreenEffect(cStage& st, int entry, int way, int repeat);

// ---------------------------------------------------------------- the stage's state

struct cStagePresent {
  std::vector<std::unique_ptr<cPictureShow>> pictures;
  std::vector<std::unique_ptr<cEffectShow>> effects;
  std::map<int, DDSURFACEDATA> effectSheets;   // by Effect database entry
  std::map<int, cEffectRun> charaEffects;      // by chara serial
  cEffectRun screenEffect;
  DDSURFACEDATA scratchScreen, scratchChara, scratchSquare, scratchSquare2;
  int halted = 0;             // a halting command holds the game
  int charaEffectsDrawn = 0;  // passes that drew a chara through its effect (tests)
  cStagePresent() = default;
  cStagePresent(const cStagePresent&) = delete;
  cStagePresent& operator=(const cStagePresent&) = delete;
  ~cStagePresent();
  // Set-up of an attempt: no pictures, effects or pixel effects.
  void Reset();
};

// Counts for the state log: message windows and pictures shown.
int StageMessageWindowCount(const cStage& st);
int StagePictureCount(const cStage& st);

// The drawing pass's pieces: pictures of a layer, the effect list.
void DrawStagePictures(cStage& st, int layer);
struct cDrawPassArgs;
void AdvanceStagePictures(cStage& st, const cDrawPassArgs& a);
void DrawStageEffects(cStage& st);

// Installs the drawing hooks (pictures, effects, chara and screen effects).
void InstallStagePresentation();

// Runs the wait loop with a description; marks the game halted meanwhile.
void StageHalt(cStage& st, int kind, int delay, int waitKey, int timeout, bool keepDescription = false);

}  // namespace k4
