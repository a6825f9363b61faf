// One pass of a stage's picture (stage_draw.h): the advance step, which moves
// everything that changes from pass to pass, then the drawing in its fixed
// order, which only reads, then the retire step for what has been shown for
// the last time.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "gfx/surface_table.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "data/option_settings.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"
#include "stage/stage_hud.h"
#include "stage/stage_options.h"

namespace k4 {

cStageDrawHooks g_stageDrawHooks;

namespace {

constexpr int kScreenW = 640, kScreenH = 480;

// ---------------------------------------------------------------- backgrounds

// The picture of a background record (numbered surfaces 55-62), or null.
DDSURFACEDATA* BackgroundPicture(int index) {
  if (index < 0 || index >= 8) return nullptr;
  DDSURFACEDATA* sd = &g_aSurface[static_cast<size_t>(55 + index)];
  if ((!sd->lpDDS && !sd->lpDT) || sd->nWidth <= 0 || sd->nHeight <= 0) return nullptr;
  return sd;
}

// Whether background i of layer `layer` is drawn in this pass.
bool BackgroundDrawn(cStage& s, int i, int layer) {
  const cBackData& b = s.data.vBacks[i];
  if ((b.nB03 ? 1 : 0) != layer) return false;
  if (static_cast<size_t>(i) >= s.draw.backs.size() || !s.draw.backs[static_cast<size_t>(i)].shown) return false;
  return b.nB01 != 0 || BackgroundPicture(i) != nullptr;
}

void AdvanceBackgrounds(cStage& s) {
  for (int i = 0; i < s.data.vBacks.size() && static_cast<size_t>(i) < s.draw.backs.size(); ++i) {
    const cBackData& b = s.data.vBacks[i];
    DDSURFACEDATA* pic = BackgroundPicture(i);
    if (!pic || b.nB01) continue;
    cBackgroundState& st = s.draw.backs[static_cast<size_t>(i)];
    if (b.nB07) st.offsetX = AdvanceBackgroundOffset(st.offsetX, b.dB09, pic->nWidth);
    if (b.nB08) st.offsetY = AdvanceBackgroundOffset(st.offsetY, b.dB10, pic->nHeight);
  }
}

void DrawBackgrounds(cStage& s, int layer) {
  DDSURFACEDATA* back = DDBackBuffer();
  bool first = true;
  if (layer == 0) {
    // Nothing of layer 0 will cover the screen: palette colour 16 behind everything.
    bool any = false;
    for (int i = 0; i < s.data.vBacks.size() && !any; ++i) any = BackgroundDrawn(s, i, 0);
    if (!any) DDBltColor(back, 0, 0, kScreenW, kScreenH, 16);
  }
  for (int i = 0; i < s.data.vBacks.size(); ++i) {
    if (!BackgroundDrawn(s, i, layer)) continue;
    const cBackData& b = s.data.vBacks[i];
    const bool opaque = layer == 0 && first;
    first = false;
    if (b.nB01) {
      DDBltColor(back, 0, 0, kScreenW, kScreenH, static_cast<uint32_t>(b.nB04) & 255u);
      continue;
    }
    DDSURFACEDATA* pic = BackgroundPicture(i);
    const cBackgroundState& st = s.draw.backs[static_cast<size_t>(i)];
    const int pw = pic->nWidth, ph = pic->nHeight;
    const int ox = WrapInto(BackgroundOrigin(s.scrollX.pos, 320, b.nB07 != 0, st.offsetX, b.dB05), pw);
    const int oy = WrapInto(BackgroundOrigin(s.scrollY.pos, 320, b.nB08 != 0, st.offsetY, b.dB06), ph);
    for (int y = -oy; y < kScreenH; y += ph)
      for (int x = -ox; x < kScreenW; x += pw) DDBltFast(back, x, y, pw, ph, pic, 0, 0, opaque ? 0 : 1);
  }
}

// ---------------------------------------------------------------- blocks

void DrawBlocks(cStage& s, int layer) {
  DDSURFACEDATA* back = DDBackBuffer();
  cBlockGrid& g = s.grid;
  if (g.cells.empty()) return;
  const int camX = static_cast<int>(s.scrollX.pos), camY = static_cast<int>(s.scrollY.pos);
  const int col0 = camX >> 5, row0 = camY >> 5;
  const int fx = camX & 31, fy = camY & 31;
  const int cols = g.pitch, rows = g.rows;
  // Still tiles come straight from the block sheet (cell t at ((t / 15) × 32, (t % 15) × 32)).
  const cCellPicture still = SheetCell(s, 2, 0, 0);
  DDSURFACEDATA* sheet = still.sheet;
  for (int r = 0; r < 16; ++r) {
    const int row = row0 + r;
    if (row < 0 || row >= rows) continue;
    for (int c = 0; c < 21; ++c) {
      const int col = col0 + c;
      if (col < 0 || col >= cols) continue;
      cBlockCell& cell = g.cells.raw()[static_cast<size_t>(g.IndexOfCell(col, row))];
      if (cell.graphic == 0 || cell.layer != layer || cell.invisible) continue;
      if (!cell.conditions.empty() && !BlockConditionsHold(cell)) continue;
      const int x = c * 32 - fx, y = r * 32 - fy;
      if (cell.graphicKind == 1) {
        const cCellPicture p = BlockGraphic(s, cell.graphic, cell.graphicKind, cell.graphicOption);
        if (p.Valid()) DDBltFast(back, x, y, p.w, p.h, p.sheet, p.sx, p.sy, 1);
      } else if (sheet) {
        DDBltFast(back, x, y, 32, 32, sheet, (cell.graphic / 15) * 32, (cell.graphic % 15) * 32, 1);
      }
      if (cell.overlayOn && sheet)
        DDBltFast(back, x, y, 32, 32, sheet, (cell.overlayIndex / 15) * 32, (cell.overlayIndex % 15) * 32, 1);
    }
  }
}

// ---------------------------------------------------------------- charas

// The chara's animation at this pass: one step when the counters advance; the
// pattern to draw is kept in drawPattern (it stays when the animation has finished).
// An animation overlay started by a command is drawn instead of the basic
// animation (its player is stepped by the flows); the basic one keeps going.
void StepCharaAnime(cChara& c, bool step) {
  int overlayAnime = 0, overlayPattern = 0;
  const bool fromOverlay =
      g_flowBridge.overlayPattern && g_flowBridge.overlayPattern(c, overlayAnime, overlayPattern);
  if (fromOverlay) {
    if (step) c.anime.Step();
    return;
  }
  const int32_t v = step ? c.anime.Step() : c.anime.Current();
  if (v >= 0) c.drawPattern = v;
}

// The picture of the chara at this pass (its animation as the advance step left it).
cCellPicture CharaPicture(cStage& s, cChara& c) {
  int pattern = 0, sheet = 0, kind = 0;
  int overlayAnime = 0, overlayPattern = 0;
  const bool fromOverlay =
      g_flowBridge.overlayPattern && g_flowBridge.overlayPattern(c, overlayAnime, overlayPattern);
  if (fromOverlay) {
    pattern = std::max(0, overlayPattern);
    if (g_db.vAnimes.InRange(overlayAnime)) {
      sheet = g_db.vAnimes[overlayAnime].nSheet;
      kind = g_db.vAnimes[overlayAnime].nSheetKind;
    }
  } else {
    pattern = c.drawPattern;
    const int set = c.def.nAnimeSet;
    if (set > 0 && g_db.vAnimeSets.InRange(set)) {
      const cAnimeSetData& as = g_db.vAnimeSets[set];
      const int seq = c.anime.Sequence();
      if (as.vAnimes.InRange(seq)) {
        sheet = as.vAnimes[seq].nSheet;
        kind = as.vAnimes[seq].nSheetKind;
      }
    }
  }
  // The chara's own graphic chooses the sheet.
  if (c.def.nGraphic != 0) {
    sheet = c.def.nGraphic;
    kind = c.def.nGraphicKind;
  }
  if (sheet == 0 && kind == 0) return {};
  return SheetCell(s, sheet, kind, pattern);
}

// Screen size of the picture: the drawn rectangle for 32-pixel cells, the cell
// times the scale for other cell sizes (centred, standing on the same bottom).
void PictureBox(const cChara& c, const cCellPicture& p, int& x, int& y, int& w, int& h) {
  const int rl = static_cast<int>(c.screenRect.left), rt = static_cast<int>(c.screenRect.top);
  const int rw = static_cast<int>(c.graphicW), rh = static_cast<int>(c.graphicH);
  if (p.w == 32 && p.h == 32) {
    x = rl; y = rt; w = rw; h = rh;
    return;
  }
  const int k = std::max(1, c.scale);
  w = p.w * k;
  h = p.h * k;
  x = rl + (rw - w) / 2;
  y = rt + rh - h;
}

bool OnScreen(int x, int y, int w, int h) { return x < kScreenW && y < kScreenH && x + w > 0 && y + h > 0; }

void DrawPicture(cStage& s, cChara& c, const cCellPicture& p, bool allowEffect) {
  int x, y, w, h;
  PictureBox(c, p, x, y, w, h);
  const bool mirrored = c.direction == 0;
  if (allowEffect && g_stageDrawHooks.charaEffect) {
    const int r = g_stageDrawHooks.charaEffect(s, c, p, x, y, w, h, mirrored);
    if (r != 0) return;
  }
  if (!OnScreen(x, y, w, h)) return;
  DrawCell(DDBackBuffer(), p, x, y, w, h, mirrored);
}

// The picture of a placed item as a 16 × 16 sign.
void DrawItemSign(cStage& s, const cChara& c) {
  const int idx = c.item - 1;
  if (idx < 0 || idx >= s.data.vItems.size()) return;
  const cItemData& it = s.data.vItems[idx];
  const cCellPicture p = ItemGraphic(s, it.nGraphic, it.nGraphicKind, it.nGraphicOption);
  if (!p.Valid()) return;
  const int cx = static_cast<int>(c.screenRect.left) + static_cast<int>(c.graphicW) / 2;
  const int top = static_cast<int>(c.screenRect.top);
  DrawCell(DDBackBuffer(), p, cx - 8, top - 16, 16, 16, false);
}

void DrawMark(cStage& s, const cChara& c) {
  const cCellPicture m = BlockGraphic(s, c.markNo, 0, 0);
  if (!m.Valid()) return;
  const int x = static_cast<int>(c.screenRect.left), y = static_cast<int>(c.screenRect.top);
  int w = 32, h = 32;
  if (c.scale > 1) {
    w = static_cast<int>(c.graphicW);
    h = static_cast<int>(c.graphicH);
  }
  if (!OnScreen(x, y, w, h)) return;
  DrawCell(DDBackBuffer(), m, x, y, w, h, false);
}

// The death animation: the last picture, shown 4 frames and hidden 4 frames.
void DrawDeath(cStage& s, cChara& c) {
  if ((c.deathFrames / 4) % 2 != 0) return;
  const cCellPicture p = CharaPicture(s, c);
  if (p.Valid()) DrawPicture(s, c, p, false);
}

void DrawHero(cStage& s, cHero& h) {
  if (h.dying) {
    DrawDeath(s, h);
    return;
  }
  const cCellPicture p = CharaPicture(s, h);
  if (!h.transparent && p.Valid()) DrawPicture(s, h, p, true);
  HudDrawCharaGauges(s, h);
}

void DrawChara(cStage& s, cStageChara& c) {
  if (c.dying) {
    DrawDeath(s, c);
    return;
  }
  if (!c.active) return;
  if (c.transparent) {
    HudDrawCharaGauges(s, c);
    return;
  }
  const cCellPicture p = CharaPicture(s, c);
  if (p.Valid()) DrawPicture(s, c, p, true);
  if (c.def.bMark) DrawMark(s, c);
  HudDrawCharaGauges(s, c);
  if (c.CarriedItem() && c.carrySignShown) DrawItemSign(s, c);
}

// The advance part of the hero and of a chara (steps 6 and 7 of the picture).
void AdvanceHero(cStage& s, cHero& h, const cDrawPassArgs& a) {
  DrawnRect(s, h);
  if (h.dying) {
    StepCharaAnime(h, false);
    if (a.advanceCounters && DeathPlayedOut(h)) h.deathDone = 1;  // the stage runs the life rule
    return;
  }
  StepCharaAnime(h, a.advanceCounters);
  if (!h.transparent && g_stageAdvanceHooks.charaEffect) g_stageAdvanceHooks.charaEffect(s, h, a);
  HudAdvanceCharaGauges(s, h);
}

void AdvanceChara(cStage& s, cStageChara& c, const cDrawPassArgs& a) {
  DrawnRect(s, c);
  if (c.dying) {
    StepCharaAnime(c, false);
    return;
  }
  if (!c.active) return;
  StepCharaAnime(c, a.advanceCounters);
  HudAdvanceCharaGauges(s, c);
  if (c.transparent) return;
  if (c.CarriedItem()) {
    // The sign blinks on for 33 of every 96 passes.
    c.carrySignShown = ++c.carrySign >= 64;
    if (c.carrySign >= 96) c.carrySign = 0;
  }
  if (g_stageAdvanceHooks.charaEffect) g_stageAdvanceHooks.charaEffect(s, c, a);
}

// A chara whose death has played out: out of its carrier, riders, force list and the list.
void FinishDeath(cStage& s, cStageChara& c) {
  s.RemoveChara(c);
  for (auto& g : s.groupLists) g.erase(std::remove(g.begin(), g.end(), &c), g.end());
}

// ---------------------------------------------------------------- the light mask

// The mask picture is twice the screen, so that its centre can lie on any point
// of the screen: dark everywhere, transparent inside the light around the centre.
constexpr int kMaskW = 2 * kScreenW, kMaskH = 2 * kScreenH;

DDSURFACEDATA* PrepareLightMask(cStage& s, int mode) {
  DDSURFACEDATA* m = &s.draw.lightMask;
  if (!m->lpDDS && !m->lpDT) {
    if (!DDCreateSurface(m, kMaskW, kMaskH, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
      DDReleaseSurface(m);
      *m = DDSURFACEDATA{};
      return nullptr;
    }
    s.draw.lightMaskMode = 0;
  }
  if (s.draw.lightMaskMode == mode) return m;
  s.draw.lightMaskMode = mode;
  DDBltColor(m, 0, 0, kMaskW, kMaskH, 16);
  const int radius = mode <= 2 ? 96 : 160;
  const int cx = kMaskW / 2, cy = kMaskH / 2;
  for (int dy = -radius; dy < radius; ++dy) {
    const double yy = dy + 0.5;
    const int half = static_cast<int>(std::sqrt(static_cast<double>(radius) * radius - yy * yy));
    DDBltColor(m, cx - half, cy + dy, 2 * half, 1, 0);
  }
  return m;
}

// Modes 1 and 2 a small light, 3 and 4 a large one; 2 and 4 lie ahead of the hero.
void DrawLightMask(cStage& s) {
  cHero& h = s.Hero();
  const int mode = h.def.nLightMask;
  if (mode == 0) return;
  DDSURFACEDATA* m = PrepareLightMask(s, mode);
  if (!m) return;
  int cx = static_cast<int>(h.screenRect.left) + static_cast<int>(h.graphicW) / 2;
  const int cy = static_cast<int>(h.screenRect.top) + static_cast<int>(h.graphicH) / 2;
  if (mode == 2 || mode == 4) cx += h.direction ? 32 : -32;
  const int sx = std::clamp(kMaskW / 2 - cx, 0, kMaskW - kScreenW);
  const int sy = std::clamp(kMaskH / 2 - cy, 0, kMaskH - kScreenH);
  DDBltFast(DDBackBuffer(), 0, 0, kScreenW, kScreenH, m, sx, sy, 1);
}

bool Lost(const DDSURFACEDATA& sd) { return sd.bLost || (sd.lpDDS && sd.lpDDS->bReportsLost); }

bool OwnPicturesLost(cStage& s) {
  if (Lost(s.draw.lightMask)) {
    // Carved again at its next use.
    s.draw.lightMask.bLost = 0;
    if (s.draw.lightMask.lpDDS) s.draw.lightMask.lpDDS->bReportsLost = false;
    s.draw.lightMaskMode = 0;
  }
  for (const DDSURFACEDATA& sd : s.draw.ownPictures)
    if (Lost(sd)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the pass

namespace {
bool StageHidden(const cStage& s) { return s.phase == PHASE_PAUSE && g_systemSettings.bHideStageOnPause; }

// Step 7's order, layer by layer when the stage has layers (else one layer 0):
// the hero of the layer, then items(z, layersOn), then its charas in list
// order, then shots(z, layersOn).
template <class HeroF, class ItemsF, class CharaF, class ShotsF>
void ForEachInLayerOrder(cStage& s, HeroF hero, ItemsF items, CharaF chara, ShotsF shots) {
  const bool layersOn = s.data.bLayers != 0;
  const int layers = layersOn ? 8 : 1;
  for (int z = 0; z < layers; ++z) {
    cHero& h = s.Hero();
    if (!layersOn || std::min(h.layer, 7) == z) hero(h);
    items(z, layersOn);
    for (auto& up : s.charas) {
      cStageChara& c = *up;
      if (c.removed || (layersOn && std::clamp(c.layer, 0, 7) != z)) continue;
      chara(c);
    }
    shots(z, layersOn);
  }
}
}  // namespace

cStageAdvanceHooks g_stageAdvanceHooks;

void AdvanceStagePass(cStage& s, const cDrawPassArgs& a) {
  cStageDrawState& d = s.draw;
  d.args = a;
  d.shownFrame = d.frame;
  if (s.heroes.empty()) return;
  // 3.
  if (a.advanceCounters) AdvanceBackgrounds(s);
  if (!StageHidden(s)) {
    // 6, 7.
    if (g_stageAdvanceHooks.pictures) g_stageAdvanceHooks.pictures(s, a);
    ForEachInLayerOrder(
        s, [&](cHero& h) { AdvanceHero(s, h, a); },
        [&](int z, bool layersOn) {
          if (g_stageAdvanceHooks.items) g_stageAdvanceHooks.items(s, z, layersOn, a);
        },
        [&](cStageChara& c) { AdvanceChara(s, c, a); },
        [&](int z, bool layersOn) {
          if (g_stageAdvanceHooks.shots) g_stageAdvanceHooks.shots(s, z, layersOn, a);
        });
    // 11 to 17.
    if (g_stageAdvanceHooks.effects) g_stageAdvanceHooks.effects(s, a);
    HudAdvanceMessages(s);
    if (g_stageAdvanceHooks.screenEffect) g_stageAdvanceHooks.screenEffect(s, a);
    HudAdvanceTime(s, a.allowWarning);
    HudStepColorAnimation(s);
  }
  // 18 and the hit frames.
  HudAdvanceScreenOverlay(s, a.advanceCounters);
  HudAdvanceHitFrames(s);
  // The clock of the block animations: the first frame after SetStage is frame 0.
  if (a.advanceCounters) ++d.frame;
}

void DrawStagePass(cStage& s, const cDrawPassArgs& a) {
  cStageDrawState& d = s.draw;
  d.args = a;
  ++d.passes;
  if (s.heroes.empty()) return;
  // 1.
  if (d.surfacesInvalid || OwnPicturesLost(s)) {
    ReloadOwnPictures(s);
    d.surfacesInvalid = 0;
  }
  // 2.
  if (g_stageDrawHooks.screenEffectBegin) g_stageDrawHooks.screenEffectBegin(s);
  // 4.
  DrawBackgrounds(s, 0);
  // 5.
  const bool hidden = StageHidden(s);
  if (hidden) {
    DrawBackgrounds(s, 1);
  } else {
    // 6.
    if (g_stageDrawHooks.pictures) g_stageDrawHooks.pictures(s, 0);
    DrawBlocks(s, 0);
    // 7.
    ForEachInLayerOrder(
        s, [&](cHero& h) { DrawHero(s, h); },
        [&](int z, bool layersOn) {
          if (g_stageDrawHooks.items) g_stageDrawHooks.items(s, z, layersOn);
        },
        [&](cStageChara& c) { DrawChara(s, c); },
        [&](int z, bool layersOn) {
          if (g_stageDrawHooks.shots) g_stageDrawHooks.shots(s, z, layersOn);
        });
    // 8.
    DrawBlocks(s, 1);
    DrawBackgrounds(s, 1);
    // 9.
    DrawLightMask(s);
    // 10.
    if (g_stageDrawHooks.pictures) g_stageDrawHooks.pictures(s, 1);
    // 11.
    if (g_stageDrawHooks.effects) g_stageDrawHooks.effects(s);
    // 12.
    HudDrawMessages(s);
    // 13.
    if (g_stageDrawHooks.screenEffectEnd) g_stageDrawHooks.screenEffectEnd(s);
    // 14.
    HudDrawStatusWindow(s);
    // 15.
    HudDrawTime(s);
    // 16.
    if (a.caption) HudDrawCaption(s);
  }
  // 18.
  HudDrawScreenOverlay(s);
  // The hit-box frames of the hero, over everything.
  if (!hidden) HudDrawHitFrames(s);
}

void RetireStagePass(cStage& s, const cDrawPassArgs& a) {
  if (s.heroes.empty() || StageHidden(s)) return;
  // Charas whose death played out leave the list, after their last picture.
  if (a.advanceCounters) {
    bool finished = false;
    ForEachInLayerOrder(
        s, [](cHero&) {}, [](int, bool) {},
        [&](cStageChara& c) {
          if (c.dying && DeathPlayedOut(c)) {
            FinishDeath(s, c);
            finished = true;
          }
        },
        [](int, bool) {});
    if (finished) s.SweepRemoved();
  }
  if (g_stageAdvanceHooks.retire) g_stageAdvanceHooks.retire(s, a);
  HudRetireMessages(s);
}

void RunStagePass(cStage& s, const cDrawPassArgs& a, bool draw) {
  AdvanceStagePass(s, a);
  if (draw) DrawStagePass(s, a);
  RetireStagePass(s, a);
}

cDrawPassArgs DrawArgsForPhase(const cStage& s) {
  cDrawPassArgs a;
  switch (s.phase) {
    case PHASE_PLAY:
      a.playPhase = true;
      // The wait loop draws from inside a sub-step: the counters stand still.
      a.advanceCounters = s.subStep == 0;
      a.allowWarning = a.advanceCounters;
      break;
    case PHASE_CLEAR: {
      a.playPhase = true;
      // The ranking prompt takes the caption's place.
      bool reached = false;
      for (int i = 0; i < s.rankingResult.size(); ++i) reached = reached || s.rankingResult[i] != -1;
      const int mode = g_optionSettings.nRankingMode;
      if (!s.data.bAutoAdvance && !s.registered && reached && (mode == 0 || mode == 1)) a.caption = false;
      break;
    }
    default:
      break;
  }
  return a;
}

void InstallStageDrawing() {
  g_stageHooks.drawStage = [](cStage& s) {
    const cDrawPassArgs a = DrawArgsForPhase(s);
    const bool draw = !g_stageOptions.bNoDraw;
    AdvanceStagePass(s, a);
    if (draw) {
      DrawStagePass(s, a);
      HudDrawPhase(s);
    }
    RetireStagePass(s, a);
  };
  g_stageHooks.loadSurfaces = [](cStage& s, bool fromStage) { return LoadStageSurfaces(s, fromStage); };
  // A new attempt starts without the previous one's notices, tint or scroll offsets.
  g_stageHooks.resetDrawing = [](cStage& s) {
    ResetStageDrawing(s);
    HudReset(s);
  };
}

}  // namespace k4
