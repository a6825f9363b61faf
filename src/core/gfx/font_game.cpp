/*
 * Fills three font slots, opens each font from its slot and draws a digit strip for it, then hooks
 * the frame-rate text up to the small or medium font. A slot carries the sizes, palette numbers
 * and surface numbers that CreateGameFonts turns into an Init call, and the same index ties slot,
 * font and strip together. The box images are passed on as pointers into g_aSurface.
 */
#include "gfx/font_game.h"

#include "base/frame_hooks.h"
#include "base/log.h"
#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/gfx_glue.h"
#include "data/system_settings.h"

namespace k4 {

namespace {
constexpr int kWindowSurface = 45;  // "bmp\Window.bmp"

// One pitch serves both directions and the digit cell, so Slot(8, 16, 16) gives digits 16 by 16
// and a strip 160 pixels wide.
cFontSlot Slot(int w, int h, int pitch) {
  cFontSlot s;
  s.nCharWidth = w;
  s.nCharHeight = h;
  s.nPitchX = s.nPitchY = pitch;
  s.dwPalNum = 255;
  s.nBoxSurface = kWindowSurface;
  s.nBoxBorder = 1;
  s.dwBoxBorderColor = 240;
  s.nCache = 2;
  s.digits.nDigitWidth = pitch;
  s.digits.nDigitHeight = pitch;
  s.digits.bColorKey = 1;
  s.digits.dwMemTypeDD = 1;
  s.digits.dwMemTypeDT = DTMEMORYTYPE_VIDEO_RT;
  return s;
}
}  // namespace

Font g_aFont[FONT_COUNT];
cFontSlot g_aFontSlot[FONT_COUNT] = {Slot(5, 10, 10), Slot(8, 16, 16), Slot(16, 32, 32)};
DDSURFACEDATA g_aDigitStrip[FONT_COUNT];

bool CreateGameFonts() {
  Font* fonts[FONT_COUNT];
  cDigitStripDesc digits[FONT_COUNT];
  for (int i = 0; i < FONT_COUNT; ++i) {
    cFontSlot& s = g_aFontSlot[i];
    if (!s.lpFont) s.lpFont = &g_aFont[i];
    const char* face = s.szFace ? s.szFace : g_systemSettings.FontFaceName();
    DDSURFACEDATA* box = s.nBoxSurface >= 0 && s.nBoxSurface < NUMBERED_SURFACE_COUNT ? &g_aSurface[static_cast<size_t>(s.nBoxSurface)] : nullptr;
    DDSURFACEDATA* pic = s.nPicGlyphSurface >= 0 && s.nPicGlyphSurface < NUMBERED_SURFACE_COUNT
                             ? &g_aSurface[static_cast<size_t>(s.nPicGlyphSurface)]
                             : nullptr;
    // A failure returns at once: fonts already opened stay open, and neither strips nor drawer are
    // made.
    if (!s.lpFont->Init(face, s.nCharWidth, s.nCharHeight, s.nPitchX, s.nPitchY, s.dwPalNum, box, s.nBoxBorder,
                        s.dwBoxBorderColor, pic, s.nCache))
      return false;
    fonts[i] = s.lpFont;
    digits[i] = s.digits;
  }
  // Missing digit strips are only logged; the fonts still count as created.
  if (!DDMakeDigitStrips(g_aDigitStrip, fonts, digits, FONT_COUNT)) ReportLog("DDMakeDigitStrips Err");
  InstallFpsTextDrawer();
  return true;
}

void ReportGameFontCounters() {
  ReportLog("Font10 : %d", g_aFont[FONT_SMALL].CacheCount());
  ReportLog("Font16 : %d", g_aFont[FONT_MEDIUM].CacheCount());
}

void ReleaseGameFonts() {
  // The drawer goes first, so that no frame-rate text is asked of a font being released.
  g_frameHooks.drawFpsText = nullptr;
  for (DDSURFACEDATA& s : g_aDigitStrip) DDReleaseSurface(&s);
  for (Font& f : g_aFont) f.Release();
}

void InstallFpsTextDrawer() {
  g_frameHooks.drawFpsText = [](const char* text, int x, int y, bool smallFont) {
    if (!GfxPresenting()) return;  // nobody sees the frames
    Font& f = smallFont ? SmallFont() : MediumFont();
    if (f.IsReady()) f.Draw(DDBackBuffer(), x, y, text);
  };
}

}  // namespace k4
