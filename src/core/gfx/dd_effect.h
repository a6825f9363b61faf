// Pixel effects: the geometric routines (waves, splits, burst, card turn,
// rotation, circle window) built from rectangle copies, and the per-pixel
// routines (lens, colour level, translucency, mosaic, blur) that read and write
// locked pixels. Every routine draws a source rectangle into a destination and
// follows the redirections of the copies (a surface drawn from its mirror
// source, the virtual back buffer). The destination comes first.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/dd.h"

namespace k4 {

// ---- geometric routines ----
// Strips of `coarseness` lines (columns when vertical) moved by
// trunc(amplitude × sin(waves × (phase + sum))) degrees, sum growing by
// coarseness × 360 / height (width) before each strip.
bool DDWave(DDSURFACEDATA* dst, int x, int y, int w, int h, int waves, double amplitude, int phase, int coarseness,
            int vertical, DDSURFACEDATA* src, int sx, int sy, int keyed);
// Bands of e lines (columns when vertical): odd ones left (up) by f, even ones right (down).
bool DDSplit(DDSURFACEDATA* dst, int x, int y, int w, int h, int strip, int offset, int vertical,
             DDSURFACEDATA* src, int sx, int sy, int keyed);
// The four quarters moved apart by the spread.
bool DDBurst(DDSURFACEDATA* dst, int x, int y, int w, int h, int spread, DDSURFACEDATA* src, int sx, int sy,
             int keyed);
// A card turning: the front or the back squeezed about the middle by the turn position.
bool DDTurn(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* front, int fx, int fy,
            DDSURFACEDATA* back, int bx, int by, int srcW, int srcH, int keyed, int turn, int vertical);
// The w × h image turned by angle degrees (clockwise with y down) about its
// point (px, py), which lands on (cx, cy).
bool DDRotate(DDSURFACEDATA* dst, int cx, int cy, int w, int h, int px, int py, int angle, DDSURFACEDATA* src,
              int sx, int sy, int keyed);
// A disc of the source around (scx, scy) copied around (cx, cy), within the
// half-width and half-height limits, in bands of `coarseness` lines.
bool DDCircle(DDSURFACEDATA* dst, int cx, int cy, int limitW, int limitH, int radius, int coarseness,
              DDSURFACEDATA* src, int scx, int scy, int keyed);

// ---- per-pixel routines ----
bool DDLens(DDSURFACEDATA* dst, int cx, int cy, int radius, int depth, DDSURFACEDATA* src, int scx, int scy,
            int keyed, int clear);
// Level passes of a half-way step toward palette colour `color` (the mixing
// table used is always the current one).
bool DDChangeColorLevel(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                        int keyed, const PALETTEENTRY* palette, const uint8_t* mixTable, int color, int level);
bool DDTranslucent(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int keyed,
                   const uint8_t* mixTable, int transparency);
bool DDTranslucentHalf(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                       int keyed, const uint8_t* mixTable);
bool DDMosaic(DDSURFACEDATA* dst, int x, int y, int w, int h, int block, DDSURFACEDATA* src, int sx, int sy,
              int keyed);
bool DDBlur(DDSURFACEDATA* dst, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* src, int sx, int sy,
            int keyed);

// ---- the 8-bit mixing table ----
// Entry [a + 256·b]: the palette number nearest to the half-way colour of a and b.
constexpr int MIX_TABLE_SIZE = 65536;
// The current table (empty until loaded or built).
const uint8_t* DDMixTable();
// Reads "bmp\hbt\hbt%02d.dat" (65536 bytes) for a palette variant; false (and
// a report line) when the file is missing or short.
bool DDLoadMixTable(int variant);
// Builds the table from the loaded palette (entries 1-255 as candidates; the
// transparent number 0 is never chosen).
void DDBuildMixTable();
// The current table, built from the palette when none was loaded.
const uint8_t* DDEnsureMixTable();

// The transparent test of the CPU routines for a raw pixel of a surface (tests).
bool DDEffectTransparent(DDSURFACEDATA* src, uint32_t px);

}  // namespace k4
