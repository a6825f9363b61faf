// The program's three fonts (small, medium, large), made at start-up from the
// font table with the face of the System settings record, their digit strips,
// and the frame-rate text drawn with them.
#pragma once
#include <cstdint>

#include "gfx/font.h"

namespace k4 {

enum : int { FONT_SMALL = 0, FONT_MEDIUM = 1, FONT_LARGE = 2, FONT_COUNT = 3 };

// One slot of the font table.
struct cFontSlot {
  Font* lpFont = nullptr;
  const char* szFace = nullptr;  // nullptr: the face chosen by the System settings record
  int nCharWidth = 0, nCharHeight = 0;
  int nPitchX = 0, nPitchY = 0;
  uint32_t dwPalNum = 255;
  int nBoxSurface = -1;  // numbered surface of the box image, -1 none
  int nBoxBorder = 0;
  uint32_t dwBoxBorderColor = 0;
  int nPicGlyphSurface = -1;  // numbered surface of the picture glyphs, -1 none
  int nCache = 2;             // 0 off, 1 on, 2 the configured value of the back end
  cDigitStripDesc digits;
};

extern Font g_aFont[FONT_COUNT];
extern cFontSlot g_aFontSlot[FONT_COUNT];
extern DDSURFACEDATA g_aDigitStrip[FONT_COUNT];

inline Font& SmallFont() { return g_aFont[FONT_SMALL]; }
inline Font& MediumFont() { return g_aFont[FONT_MEDIUM]; }
inline Font& LargeFont() { return g_aFont[FONT_LARGE]; }

// Start-up: every slot takes the System settings record's face (or its own),
// the cache setting 2 the configured value; creates the fonts and their digit
// strips and installs the frame-rate text drawer. False when a font fails.
bool CreateGameFonts();
// Shut-down: the cache counters of the small and medium fonts ("Font10 : %d", "Font16 : %d").
void ReportGameFontCounters();
// Shut-down: releases the fonts and the digit strips and removes the drawer.
void ReleaseGameFonts();
// g_frameHooks.drawFpsText: the small font or the medium one, onto the back buffer.
void InstallFpsTextDrawer();

}  // namespace k4
