// Drawing of a stage: backgrounds, blocks, pictures, the hero, items, charas,
// shots and effects in layer order, once per frame of every stage phase.
//
// Every pass has three steps (RunStagePass):
//   AdvanceStagePass  everything that changes from pass to pass: animation
//                     steps, scroll offsets, blink and notice counters, gauge
//                     animations, the time warning, the overlay's counter, the
//                     hero's death played out. It runs whether the picture is
//                     drawn or not (--no-draw), so the game plays the same.
//   DrawStagePass     the picture, read from that state. Nothing the game
//                     reads may change here: a new counter, sound or removal
//                     goes into the advance step (g_stageAdvanceHooks for the
//                     parts that plug in), never into the drawing.
//   RetireStagePass   what was shown for the last time leaves: charas whose
//                     death played out, ended notices and messages.
//
// The picture (draw_pass.cpp, DrawStagePass) in its order:
//    1 reload the stage's own pictures when the display lost them
//    2 screen effect target on                 (drawHooks.screenEffectBegin)
//    3 background scroll offsets               4 backgrounds of layer 0
//    5 pause with the stage hidden: backgrounds of layer 1, then step 18
//    6 pictures of layer 0 (drawHooks.pictures), blocks of layer 0
//    7 per layer z: the hero, items (drawHooks.items), charas (deaths that
//      have played out leave the list here), shots (drawHooks.shots)
//    8 blocks of layer 1, backgrounds of layer 1
//    9 the hero's light mask                  10 pictures of layer 1
//   11 effects (drawHooks.effects)            12 message list     13 screen effect
//   14 status window  15 time  16 caption  17 colour animation  18 screen colour
// The overlays of steps 12-18, the gauges and the hit-box frames are drawn by
// stage_hud.h; the banners and menus of the phase come after the pass.
//
// Graphics. A picture reference is three numbers (number, kind, option):
//   sheet references (an animation's sheet, a chara's own sheet):
//     kind 0  numbered surface `number` (2 blocks, 4 Character1, 6 Character2 …,
//             20 shots, 40 items); its mirrored twin is the entry after it
//     kind 1  the stage's own picture `number` (1-based, the stage's bitmap list)
//     kind 2  chara bitmap exception `number` (its picture, cells of nE2 × nE3)
//   block graphics: kind 0 tile `number` of the block sheet; kind 1 animation
//     `number` of the Anime database (patterns on the animation's sheet, the
//     block sheet when it names none), played on the stage's frame clock.
//   item graphics: kind 0 cell `number` of the item sheet, 1 animation, 2 tile
//     of the block sheet; number 0 = none.
//   charas: the animation set's current animation gives the pattern and its
//     sheet (a running animation overlay of the flows takes its place); a
//     chara graphic (number ≠ 0) replaces the sheet.
//   Cell p of the block sheet lies at ((p / 15) × 32, (p % 15) × 32); cell p of
//   any other sheet row by row (p % columns, p / columns) in cells of 32 × 32
//   (exceptions: their own cell size). Chara pictures face right; a chara facing
//   left is drawn from the mirrored twin (or mirrored by the copy).
//
// Backgrounds (the stage's background records):
//   nB01 colour only (1: the screen is filled with colour nB04)
//   nB02 shown at the start          nB03 layer (0 behind, 1 in front)
//   nB04 palette colour of a colour-only background
//   dB05, dB06 parallax factors x, y
//   nB07, nB08 auto-scroll on x, y   dB09, dB10 auto-scroll speeds x, y (px per frame)
//   szFile the picture (a bare name is looked up in "bmp\"); the first eight
//   backgrounds are numbered surfaces 55-62.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/surface.h"

namespace k4 {

class cStage;
class cChara;
class cBackData;

// The arguments of one pass, chosen by the phase.
struct cDrawPassArgs {
  bool playPhase = false;        // a play-phase draw
  bool advanceCounters = false;  // frame counters, animations and scrolls advance
  bool allowWarning = false;     // the time warning may sound
  bool caption = true;           // the caption texts 25/26 may be drawn
};

// Run-time state of one background record.
struct cBackgroundState {
  int shown = 0;
  double offsetX = 0, offsetY = 0;  // auto-scroll offsets, in [0, picture size)
};

// A picture to draw: the sheet, its mirrored twin (may be null) and the cell.
struct cCellPicture {
  DDSURFACEDATA* sheet = nullptr;
  DDSURFACEDATA* mirror = nullptr;  // drawn from when facing left; null: mirrored by the copy
  int sx = 0, sy = 0, w = 32, h = 32;
  bool Valid() const { return sheet != nullptr; }
};

// A block animation flattened for look-up by frame number.
struct cBlockAnime {
  std::vector<int32_t> patterns;    // one per frame (empty: still pattern 0)
  int loopStart = -1;               // frame the animation loops back to (its first loop mark)
  int sheetNumber = 0, sheetKind = 0;
  bool built = false;
};

// What the drawing keeps between passes (per stage scene).
struct cStageDrawState {
  cDrawPassArgs args;                        // of the pass being drawn (the overlays read it)
  std::vector<cBackgroundState> backs;       // one per background record
  std::vector<DDSURFACEDATA> ownPictures;    // the stage's own bitmaps (kind 1 sheets)
  std::vector<DDSURFACEDATA> excPictures;    // chara bitmap exceptions (kind 2 sheets), by database entry
  std::vector<cBlockAnime> blockAnimes;      // by Anime database entry, built at set-up
  long long frame = 0;                       // passes that advanced the counters (block animations)
  long long shownFrame = 0;                  // the block animations' frame in this pass's picture
  int surfacesInvalid = 0;                   // reload the own pictures at the next pass
  DDSURFACEDATA lightMask;                   // the hero's light mask (created when first needed)
  int lightMaskMode = 0;                     // the mode carved into the mask picture (0 none yet)
  int passes = 0;                            // passes drawn (tests)
  DDSURFACEDATA blendScratch;                // scaled or mirrored pictures drawn translucent go through it
  cStageDrawState() = default;
  cStageDrawState(const cStageDrawState&) = delete;
  cStageDrawState& operator=(const cStageDrawState&) = delete;
  ~cStageDrawState();
};

// Where later parts of the stage plug their drawing in. Empty = nothing drawn.
struct cStageDrawHooks {
  std::function<void(cStage&, int layer)> pictures;          // picture command displays, layer 0 / 1
  std::function<void(cStage&, int z, bool layersOn)> items;  // active, shown items of layer z
  std::function<void(cStage&, int z, bool layersOn)> shots;  // shots of layer z on the screen
  std::function<void(cStage&)> effects;                      // the effect list (finished ones removed)
  std::function<void(cStage&)> screenEffectBegin;            // step 2: effect render target on
  std::function<void(cStage&)> screenEffectEnd;              // step 13: run it, target back when it ends
  // The chara's current chara effect (kind ≠ 0) draws the picture itself:
  // 0 no effect (plain copy), 1 drawn, 2 drawn and the effect has ended.
  std::function<int(cStage&, cChara&, const cCellPicture&, int x, int y, int w, int h, bool mirrored)> charaEffect;
};
extern cStageDrawHooks g_stageDrawHooks;

// What those parts advance in each pass, drawn or not (the advance step calls
// them in the picture's order; retire runs after the picture, for what ends
// once it has been shown). Whatever the game reads belongs here, not in a draw hook.
struct cStageAdvanceHooks {
  std::function<void(cStage&, const cDrawPassArgs&)> pictures;                   // picture command displays
  std::function<void(cStage&, int z, bool layersOn, const cDrawPassArgs&)> items;  // items of layer z
  std::function<void(cStage&, int z, bool layersOn, const cDrawPassArgs&)> shots;  // shots of layer z
  std::function<void(cStage&, const cDrawPassArgs&)> effects;                    // the effect list
  std::function<void(cStage&, const cDrawPassArgs&)> screenEffect;               // the running screen effect
  std::function<void(cStage&, cChara&, const cDrawPassArgs&)> charaEffect;       // a chara's chara effect
  std::function<void(cStage&, const cDrawPassArgs&)> retire;                     // after the picture
};
extern cStageAdvanceHooks g_stageAdvanceHooks;

// Sets g_stageHooks.drawStage (the pass with the phase's arguments),
// loadSurfaces, resetDrawing and releaseSurfaces.
void InstallStageDrawing();

// The arguments the current phase passes.
cDrawPassArgs DrawArgsForPhase(const cStage& s);
// One whole pass: advance, the picture when draw is set, retire.
void RunStagePass(cStage& s, const cDrawPassArgs& args, bool draw = true);
// The advance step of a pass (see above).
void AdvanceStagePass(cStage& s, const cDrawPassArgs& args);
// The picture of a pass into the back buffer, from the state the advance step left.
void DrawStagePass(cStage& s, const cDrawPassArgs& args);
// After the picture: what was shown for the last time leaves.
void RetireStagePass(cStage& s, const cDrawPassArgs& args);

// Stage set-up: the stage surfaces of the numbered table (the whole group when
// entered from another scene, else only the backgrounds 55-62, whose files are
// the stage's), the own bitmaps and the bitmap exceptions. False when a
// surface the stage cannot do without failed (the caller closes).
bool LoadStageSurfaces(cStage& s, bool fromStage);
// The backgrounds of a layer over what is drawn (the screen effect "点滅").
void DrawStageBackgrounds(cStage& s, int layer);
// Reloads the stage's own pictures (after a lost display).
void ReloadOwnPictures(cStage& s);
void ReleaseStageSurfaces(cStage& s);
// SetStage step 12: backgrounds as stored (shown flags, offsets 0).
void ResetStageDrawing(cStage& s);
// The background command: number 1-based; mode 0 show, 1 hide, 2 toggle.
// Other numbers do nothing.
void StageSetBackgroundShown(cStage& s, int number, int mode);

// --- pieces of the pass (also used by the overlays and tests) --------------------
// The picture of a sheet reference and pattern; invalid when there is none.
cCellPicture SheetCell(cStage& s, int sheetNumber, int sheetKind, int pattern);
// The picture of a block graphic at the current frame.
cCellPicture BlockGraphic(cStage& s, int graphic, int kind, int option);
// The picture of an item graphic (kind 0 cell of the item sheet, 1 animation
// at the current frame, 2 tile of the block sheet).
cCellPicture ItemGraphic(cStage& s, int graphic, int kind, int option);
// Draws a picture at (x, y) in w × h (scaled when the cell differs), mirrored
// when asked, keyed.
void DrawCell(DDSURFACEDATA* dst, const cCellPicture& p, int x, int y, int w, int h, bool mirrored);
// How shots and items are laid over the picture.
enum eBlendMode : int {
  BLEND_KEYED = 0,        // keyed copy
  BLEND_TRANSLUCENT = 1,  // half-way between the picture and what lies under it (keyed)
};
// DrawCell with a blending mode; a mode this player does not know draws keyed.
void DrawCellBlended(cStage& s, DDSURFACEDATA* dst, const cCellPicture& p, int x, int y, int w, int h, bool mirrored,
                     int blend);
// Animation `anime` of the Anime database `frame` frames after its start (its
// loop mark kept): the pattern and the animation's sheet (number, kind; 0, 0
// when it names none). False when the entry does not exist.
bool AnimePatternAt(cStage& s, int anime, long long frame, int& pattern, int& sheetNumber, int& sheetKind);
// Start of the tiling of a background on one axis (before wrapping):
// auto-scrolling: camera + offset − centre; else (camera − centre) × parallax.
double BackgroundOrigin(double camera, double centre, bool autoScroll, double offset, double parallax);
// Wraps v into [0, size) (size > 0).
int WrapInto(double v, int size);
// One frame of auto-scroll: the offset decreases by the speed and wraps into [0, size).
double AdvanceBackgroundOffset(double offset, double speed, int size);
// Whole-pixel screen rectangle of a chara (the hero's axes that auto-scroll
// truncate position and camera apart); stored in c.screenRect.
void DrawnRect(cStage& s, cChara& c);
// The death animation of a chara: blinks for deathLength frames; true when it has played out.
bool DeathPlayedOut(const cChara& c);

}  // namespace k4
