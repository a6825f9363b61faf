// Draws every picture of the demo project as an 8-bit palette BMP with one
// shared palette (entry 0 transparent, entry 16 black).
// Usage: make_demo_pictures PROJECT_DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp8.h"

namespace fs = std::filesystem;
using namespace demo;

namespace {

using Keys = std::vector<std::pair<char, uint8_t>>;
using Rows = std::vector<std::string>;

const Keys kHeroKeys = {{'k', Black}, {'r', Green}, {'d', DGreen}, {'s', Skin}, {'b', Orange},
                        {'n', Navy}, {'w', White}, {'o', DBrown}, {'y', Yellow}};

// The hero faces right; the player mirrors the cells for the other side.
const Rows kHeroStand = {
    "......kkkkk.....", ".....krrrrrk....", "....krrrrrrrk...", "....kddkkkkkk...",
    "....kssskwsk....", "....ksssssssk...", ".....ksssskk....", "....kkbbbbk.....",
    "...ksbbrrbbsk...", "...ksbbbbbbsk...", "....kbbybbbk....", "....knnnnnnk....",
    "....knnkknnk....", "....knnk.knnk...", "...kooook.ooook.", "...kkkkk..kkkkk.",
};
const Rows kHeroWalk1 = {
    "......kkkkk.....", ".....krrrrrk....", "....krrrrrrrk...", "....kddkkkkkk...",
    "....kssskwsk....", "....ksssssssk...", ".....ksssskk....", "....kkbbbbk.....",
    "...ksbbrrbbk....", "....kbbbbbbsk...", "....kbbybbbk....", "....knnnnnnk....",
    "...knnkknnnk....", "..knnk...knnk...", "..koook...kooook", "..kkkk....kkkkkk",
};
const Rows kHeroWalk2 = {
    "................", "......kkkkk.....", ".....krrrrrk....", "....krrrrrrrk...",
    "....kddkkkkkk...", "....kssskwsk....", "....ksssssssk...", ".....ksssskk....",
    "....kkbbbbk.....", "....ksbrrbsk....", "....kbbbbbbk....", "....kbbybbbk....",
    ".....knnnnk.....", ".....knnnnk.....", "....kooooook....", "....kkkkkkkk....",
};
const Rows kHeroJump = {
    "......kkkkk..ks.", ".....krrrrrk.ks.", "....krrrrrrrkbk.", "....kddkkkkkkbk.",
    "....kssskwsk.bk.", "....ksssssssbk..", ".....ksssskkbk..", "....kkbbbbbbk...",
    "...ksbbrrbbk....", "...ksbbbbbbk....", "....kbbybbbk....", "....knnnnnnk....",
    "....knnkknnnk...", "...knnk..knook..", "..kooook..kkkk..", "..kkkkk.........",
};
const Rows kHeroHurt = {
    "................", "......kkkkk.....", ".....krrrrrk....", "....krrrrrrrk...",
    "....kddkkkkkk...", "....ksxsxssk....", "....ksssssssk...", ".....kskkskk....",
    "..ks.kbbbbk.sk..", "...kbbbrrbbbk...", "....kbbbbbbk....", "....kbbybbbk....",
    "....knnnnnnk....", "...knnk..knnk...", "..kooook.kooook.", "..kkkkk...kkkkk.",
};

const Keys kSlimeKeys = {{'k', Black}, {'g', Green}, {'d', DGreen}, {'l', LGreen}, {'w', White}};
const Rows kSlime1 = {
    "................", "................", "................", "................",
    "................", "......kkkk......", "....kkllggkk....", "...klllgggggk...",
    "..klgggggggggk..", "..kggwkggwkggk..", ".kgggkkggkkgggk.", ".kggggggggggggk.",
    ".kdggggggggggdk.", ".kddggggggggddk.", "..kddddddddddk..", "...kkkkkkkkkk...",
};
const Rows kSlime2 = {
    "................", "................", "................", "................",
    "................", "................", "................", ".....kkkkkk.....",
    "...kklllgggkk...", "..klggwkggwkggk.", ".kgggkkggkkggggk", "kggggggggggggggk",
    "kdggggggggggggdk", "kddggggggggggddk", ".kddddddddddddk.", "..kkkkkkkkkkkk..",
};
const Keys kBirdKeys = {{'k', Black}, {'p', Purple}, {'i', Pink}, {'w', White}, {'y', Orange}};
const Rows kBird1 = {
    "................", "................", "..kk........kk..", ".kppk......kppk.",
    ".kpppk....kpppk.", "..kpppkkkkpppk..", "...kppppppppk...", "...kpwkppwkpk...",
    "...kpkkppkkpk...", "...kppyyyyppk...", "....kppyyppk....", "....kiiiiiik....",
    ".....kiiiik.....", "......kkkk......", "................", "................",
};
const Rows kBird2 = {
    "................", "................", "................", "................",
    "................", "....kkkkkkkk....", "...kppppppppk...", "..kppwkppwkppk..",
    ".kppkkkppkkkppk.", "kpppppyyyypppppk", "kppk.kpyypk.kppk", ".kk..kiiiik..kk.",
    ".....kiiiik.....", "......kkkk......", "................", "................",
};

void DrawHeroAndEnemies(Canvas& c) {
  // Row 0: the hero (stand, walk 1, walk 2, jump, hurt); row 1: the slime
  // (two frames); row 2: the bird (two frames). 32 x 32 cells.
  const Rows* hero[] = {&kHeroStand, &kHeroWalk1, &kHeroWalk2, &kHeroJump, &kHeroHurt};
  for (int i = 0; i < 5; ++i) c.Art(i * 32, 0, 2, *hero[i], kHeroKeys);
  c.Art(0, 32, 2, kSlime1, kSlimeKeys);
  c.Art(32, 32, 2, kSlime2, kSlimeKeys);
  c.Art(0, 64, 2, kBird1, kBirdKeys);
  c.Art(32, 64, 2, kBird2, kBirdKeys);
}

// The sheets Character2 ... Character8: sheet 2 holds the boss, a crowned slime
// of 64 x 64 cells (calm, angry, hurt) over a row of its 32 x 32 minions;
// sheets 3-8 hold the slime and bird in the colours of the later worlds.
void DrawCharacterSheet(Canvas& c, int sheet) {
  static const uint8_t kBody[7][3] = {{Purple, RampPurple + 6, RampPurple + 22}, {Red, DRed, Orange},
                                      {Blue, DBlue, Cyan},        {Gold, DBrown, Yellow},
                                      {Grey, DGrey, LGrey},       {Pink, RampRed + 8, White},
                                      {Sky, Navy, LSky}};
  const uint8_t* k = kBody[sheet - 2];
  const Keys slime = {{'k', Black}, {'g', k[0]}, {'d', k[1]}, {'l', k[2]}, {'w', White}};
  if (sheet == 2) {
    const Rows crown = {"y..y..y", "yy.yy.yy", "yyyyyyyy"};
    for (int i = 0; i < 3; ++i) {
      c.Art(i * 64, 0, 4, i == 0 ? kSlime1 : kSlime2, slime);
      c.Art(i * 64 + 16, 8, 4, crown, {{'y', Gold}});
      if (i == 1) c.Fill(i * 64 + 20, 42, 24, 3, Red);   // angry brows
      if (i == 2) c.Frame(i * 64 + 2, 2, 60, 60, White);  // hurt flash
    }
    c.Art(0, 64, 2, kSlime1, slime);
    c.Art(32, 64, 2, kSlime2, slime);
    // row 3: the boss at 32 x 32 (the stage draws it at twice the size),
    // crowned, calm and angry
    for (int i = 0; i < 2; ++i) {
      c.Art(i * 32, 96, 2, i == 0 ? kSlime1 : kSlime2, slime);
      c.Art(i * 32 + 8, 100, 2, crown, {{'y', Gold}});
      if (i == 1) c.Fill(i * 32 + 10, 117, 12, 1, Red);
    }
    return;
  }
  c.Art(0, 32, 2, kSlime1, slime);
  c.Art(32, 32, 2, kSlime2, slime);
  const Keys bird = {{'k', Black}, {'p', k[0]}, {'i', k[2]}, {'w', White}, {'y', Orange}};
  c.Art(0, 64, 2, kBird1, bird);
  c.Art(32, 64, 2, kBird2, bird);
}

// Block tile t sits at ((t / 15) * 32, (t % 15) * 32): columns of 15 tiles.
void TileOrigin(int t, int& x, int& y) {
  x = (t / 15) * 32;
  y = (t % 15) * 32;
}

void DrawBlocks(Canvas& c) {
  int x, y;
  // 0: empty. 1: ground with grass. 2: earth. 3: bricks. 4: spikes (deadly).
  // 5: platform. 6: goal flag. 7: item block. 8: jump pad. 9: conveyor.
  // 10: ice (no jump). 11: stone.
  TileOrigin(1, x, y);
  c.Fill(x, y, 32, 32, Brown);
  for (int i = 0; i < 32; i += 4) c.Fill(x + i + (i / 4 % 2) * 2, y + 14 + (i % 8), 2, 2, DBrown);
  c.Fill(x, y, 32, 8, Green);
  for (int i = 0; i < 32; i += 4) c.Fill(x + i, y + 8, 2, 3, Green);
  c.Fill(x, y, 32, 2, LGreen);
  TileOrigin(2, x, y);
  c.Fill(x, y, 32, 32, Brown);
  for (int j = 0; j < 32; j += 8)
    for (int i = 0; i < 32; i += 8) c.Fill(x + i + (j / 8 % 2) * 4, y + j + 3, 2, 2, DBrown);
  TileOrigin(3, x, y);
  c.Fill(x, y, 32, 32, RampRed + 14);
  for (int j = 0; j < 32; j += 8) {
    c.Fill(x, y + j + 7, 32, 1, RampRed + 4);
    const int off = (j / 8 % 2) ? 8 : 0;
    for (int i = off; i < 32; i += 16) c.Fill(x + i, y + j, 1, 7, RampRed + 4);
    c.Fill(x, y + j, 32, 1, RampRed + 20);
  }
  TileOrigin(4, x, y);
  // Four spikes as tall as the cell: the hero dies as soon as it touches the
  // cell, so the points are where the danger starts.
  for (int s = 0; s < 4; ++s)
    for (int j = 0; j < 28; ++j) {
      const int w = 1 + j * 7 / 27;
      const int left = x + s * 8 + (8 - w) / 2;
      c.Fill(left, y + 2 + j, w, 1, j < 4 ? White : LGrey);
      c.Set(left, y + 2 + j, Grey);
    }
  c.Fill(x, y + 29, 32, 3, DGrey);
  TileOrigin(5, x, y);
  c.Fill(x, y, 32, 12, RampGold + 18);
  c.Fill(x, y, 32, 2, RampGold + 28);
  c.Fill(x, y + 10, 32, 2, RampGold + 6);
  c.Frame(x, y, 32, 12, DBrown);
  for (int i = 4; i < 32; i += 8) c.Disc(x + i, y + 6, 1, DBrown);
  TileOrigin(6, x, y);
  c.Fill(x + 6, y + 2, 3, 30, LGrey);
  c.Disc(x + 7, y + 2, 2, Gold);
  c.Art(x + 9, y + 4, 2, {"kkkkkkkkk", "kyyyyyyyk.", "kyyrryyyyk", "kyyrryyyk.", "kyyyyyyk..", "kkkkkkk..."},
        {{'k', Black}, {'y', Yellow}, {'r', Red}});
  TileOrigin(7, x, y);
  c.Fill(x, y, 32, 32, Gold);
  c.Frame(x, y, 32, 32, DBrown);
  c.Frame(x + 1, y + 1, 30, 30, Yellow);
  c.Text(x + 11, y + 6, 2, "?", DBrown);
  TileOrigin(8, x, y);
  // The jump pad fills its cell, its red plate at the top where the hero lands.
  c.Fill(x, y + 6, 32, 26, DGrey);
  c.Frame(x, y + 6, 32, 26, Black);
  c.Fill(x + 2, y, 28, 6, Red);
  c.Fill(x + 2, y, 28, 2, Pink);
  for (int i = 0; i < 3; ++i) {  // the springs
    c.Line(x + 6 + i * 8, y + 10, x + 12 + i * 8, y + 16, LGrey);
    c.Line(x + 12 + i * 8, y + 16, x + 6 + i * 8, y + 22, LGrey);
    c.Line(x + 6 + i * 8, y + 22, x + 12 + i * 8, y + 28, LGrey);
  }
  TileOrigin(9, x, y);
  c.Fill(x, y, 32, 32, DGrey);
  c.Fill(x, y, 32, 4, Grey);
  for (int i = 0; i < 32; i += 8) {
    c.Line(x + i, y + 10, x + i + 6, y + 16, Yellow);
    c.Line(x + i + 6, y + 16, x + i, y + 22, Yellow);
  }
  TileOrigin(10, x, y);
  c.Fill(x, y, 32, 32, LSky);
  c.Fill(x, y, 32, 3, White);
  c.Line(x + 4, y + 8, x + 12, y + 16, White);
  c.Line(x + 18, y + 20, x + 26, y + 28, White);
  c.Frame(x, y, 32, 32, Sky);
  TileOrigin(11, x, y);
  c.Fill(x, y, 32, 32, Grey);
  c.Frame(x, y, 32, 32, DGrey);
  c.Fill(x + 1, y + 1, 30, 2, LGrey);
  c.Fill(x + 1, y + 1, 2, 30, LGrey);
  TileOrigin(12, x, y);
  // 12: a locked door of planks with iron bands and a keyhole.
  c.Fill(x, y, 32, 32, RampGold + 8);
  for (int i = 0; i < 32; i += 8) c.Fill(x + i, y, 1, 32, DBrown);
  c.Fill(x, y + 6, 32, 3, DGrey);
  c.Fill(x, y + 23, 32, 3, DGrey);
  c.Frame(x, y, 32, 32, Black);
  c.Disc(x + 16, y + 14, 3, Black);
  c.Fill(x + 15, y + 14, 3, 7, Black);
}

void DrawDigits32(Canvas& c, int x0, int y0, uint8_t fg, uint8_t shadow) {
  for (int d = 0; d < 10; ++d) {
    const std::string s(1, static_cast<char>('0' + d));
    c.Text(x0 + d * 32 + 4 + 2, y0 + 2 + 2, 4, s, shadow);
    c.Text(x0 + d * 32 + 4, y0 + 2, 4, s, fg);
  }
}

void DrawStatusIcons(Canvas& c) {
  c.Text(1, 36, 1, "SC", Gold);
  c.Text(17, 36, 1, "ST", Yellow);
  c.Art(32 + 1, 33, 2, {".rr.rr.", "rrrrrrr", "rrrrrrr", ".rrrrr.", "..rrr..", "...r..."}, {{'r', Red}});
  c.Art(48 + 2, 33, 2, {"...b...", "..bbb..", ".bbbbb.", "bbbbbbb", ".bbbbb.", "..bbb.."}, {{'b', Cyan}});
  c.Art(64, 32, 1, kHeroStand, kHeroKeys);
  c.Art(0, 48, 2, {".kk.kk.", "krrkrrk", "krrrrrk", ".krrrk.", "..krk..", "...k..."}, {{'k', Black}, {'r', Red}});
}

void DrawTitle(Canvas& c) {
  for (int y = 0; y < 480; ++y) c.Fill(0, y, 640, 1, static_cast<uint8_t>(RampBlue + y * 20 / 480));
  // stars
  unsigned s = 12345;
  for (int i = 0; i < 120; ++i) {
    s = s * 1103515245u + 12345u;
    const int x = static_cast<int>((s >> 8) % 640), y = static_cast<int>((s >> 20) % 300);
    c.Set(x, y, i % 5 ? LGrey : White);
  }
  // hills
  for (int x = 0; x < 640; ++x) {
    const int h1 = 330 + ((x * 7 / 5) % 160 < 80 ? (x * 7 / 5) % 80 : 80 - (x * 7 / 5) % 80) / 2;
    c.Fill(x, h1, 1, 480 - h1, RampGreen + 6);
    const int h2 = 400 - ((x + 40) % 200 < 100 ? (x + 40) % 100 : 100 - (x + 40) % 100) / 3;
    c.Fill(x, h2, 1, 480 - h2, RampGreen + 12);
  }
  const std::string title = "KESTREL DEMO";
  const int tw = Canvas::TextWidth(title, 8);
  c.Text((640 - tw) / 2 + 4, 100 + 4, 8, title, Navy);
  c.Text((640 - tw) / 2, 100, 8, title, Gold);
  const std::string sub = "A SMALL ACTION GAME";
  c.Text((640 - Canvas::TextWidth(sub, 3)) / 2, 180, 3, sub, White);
  c.Art(488, 300, 4, kHeroStand, kHeroKeys);
}

// A bump of half-width `r` around `cx` on a picture `period` pixels wide,
// measured across the wrap so that the picture tiles seamlessly: the height
// (0..h) at x of a rounded hill (integer arithmetic, same on every machine).
int Bump(int x, int cx, int r, int h, int period) {
  int d = (x - cx) % period;
  if (d < 0) d += period;
  if (d > period / 2) d = period - d;
  if (d >= r) return 0;
  return h * (r * r - d * d) / (r * r);
}

// Stage 1, far layer (drawn first, opaque; parallax 1/8): a sky from deep to
// pale blue, clouds, and blue mountains on the horizon. 640 x 480, it tiles.
void DrawBackSky(Canvas& c) {
  for (int y = 0; y < 480; ++y) c.Fill(0, y, 640, 1, static_cast<uint8_t>(RampSky + 2 + y * 28 / 480));
  const int clouds[][3] = {{80, 70, 18}, {260, 120, 24}, {470, 50, 20}, {570, 170, 14}};
  for (const auto& cl : clouds) {
    const int cx = cl[0], cy = cl[1], r = cl[2];
    c.Disc(cx, cy + 3, r, RampGrey + 24);  // shade under the cloud
    c.Disc(cx + r, cy + 7, r - 4, RampGrey + 24);
    c.Disc(cx - r, cy + 9, r - 6, RampGrey + 24);
    c.Disc(cx, cy, r, White);
    c.Disc(cx + r, cy + 4, r - 4, White);
    c.Disc(cx - r, cy + 6, r - 6, White);
  }
  for (int x = 0; x < 640; ++x) {
    const int far = Bump(x, 60, 150, 90, 640) + Bump(x, 300, 120, 120, 640) + Bump(x, 500, 170, 70, 640);
    const int top = 330 - far;
    c.Fill(x, top, 1, 480 - top, RampBlue + 16);
    // snow on the highest peaks
    if (far > 100) c.Fill(x, top, 1, (far - 100) / 2 + 1, RampSky + 30);
  }
}

// Stage 1, near layer (parallax 1/2, drawn with the transparent colour over
// the sky): rolling green hills with darker rims, bushes and round trees.
void DrawBackHills(Canvas& c) {
  for (int x = 0; x < 640; ++x) {
    const int h = Bump(x, 0, 200, 110, 640) + Bump(x, 330, 160, 80, 640) + Bump(x, 470, 120, 50, 640);
    const int top = 400 - h;
    c.Fill(x, top, 1, 480 - top, RampGreen + 14);
    c.Fill(x, top, 1, 3, RampGreen + 20);
    for (int y = top + 24; y < 480; y += 24)  // furrows
      if ((x + y) % 48 < 20) c.Set(x, y, RampGreen + 11);
  }
  // trees on the hills: trunk and a round crown with a light side
  const int trees[][2] = {{40, 0}, {150, 0}, {360, 0}, {420, 0}, {560, 0}};
  for (const auto& t : trees) {
    const int x = t[0];
    const int h = Bump(x, 0, 200, 110, 640) + Bump(x, 330, 160, 80, 640) + Bump(x, 470, 120, 50, 640);
    const int ground = 400 - h + 4;
    c.Fill(x - 2, ground - 22, 5, 22, DBrown);
    c.Disc(x, ground - 34, 16, RampGreen + 8);
    c.Disc(x - 4, ground - 38, 10, RampGreen + 12);
    c.Disc(x - 6, ground - 41, 4, RampGreen + 16);
  }
}

// Stage 2 (parallax 1/2, opaque): the inside of a workshop at dusk: riveted
// wall panels, tall windows with an orange sky, pipes and a girder.
void DrawBackWorks(Canvas& c) {
  c.Fill(0, 0, 640, 480, RampGrey + 7);
  for (int y = 0; y < 480; y += 60)
    for (int x = 0; x < 640; x += 80) {
      c.Frame(x, y, 80, 60, RampGrey + 4);
      c.Fill(x + 1, y + 1, 78, 1, RampGrey + 10);
      for (int i = 6; i < 80; i += 68) {
        c.Set(x + i, y + 5, RampGrey + 12);
        c.Set(x + i, y + 54, RampGrey + 12);
      }
    }
  // two tall windows per picture, dusk outside
  for (int w = 0; w < 2; ++w) {
    const int x0 = 60 + w * 320, y0 = 90;
    for (int y = 0; y < 200; ++y) c.Fill(x0, y0 + y, 160, 1, static_cast<uint8_t>(RampGold + 8 + y * 14 / 200));
    c.Disc(x0 + 110 - w * 60, y0 + 150, 22, RampGold + 30);  // the low sun
    for (int x = 0; x < 160; ++x) {                          // roofs of the town outside
      const int h = 20 + ((x / 24 + w) % 3) * 14;
      c.Fill(x0 + x, y0 + 200 - h, 1, h, RampPurple + 6);
    }
    c.Frame(x0 - 4, y0 - 4, 168, 208, RampGrey + 3);
    c.Frame(x0 - 3, y0 - 3, 166, 206, RampGrey + 14);
    c.Fill(x0 + 78, y0, 4, 200, RampGrey + 3);   // mullion
    c.Fill(x0, y0 + 98, 160, 4, RampGrey + 3);   // transom
  }
  // pipes: one across the wall, two running down
  c.Fill(0, 320, 640, 12, RampRed + 10);
  c.Fill(0, 322, 640, 3, RampRed + 18);
  for (int x = 0; x < 640; x += 160) c.Fill(x + 20, 318, 8, 16, RampRed + 6);
  for (const int x : {250, 580}) {
    c.Fill(x, 0, 12, 480, RampBlue + 12);
    c.Fill(x + 2, 0, 3, 480, RampBlue + 20);
    for (int y = 40; y < 480; y += 120) c.Fill(x - 2, y, 16, 6, RampBlue + 6);
  }
  // a girder along the top
  c.Fill(0, 20, 640, 24, RampGold + 6);
  for (int x = 0; x < 640; x += 32) {
    c.Line(x, 22, x + 16, 41, RampGold + 3);
    c.Line(x + 16, 41, x + 32, 22, RampGold + 3);
  }
  c.Fill(0, 20, 640, 3, RampGold + 14);
  c.Fill(0, 41, 640, 3, RampGold + 2);
  // a darker floor band behind the ground blocks
  c.Fill(0, 380, 640, 100, RampGrey + 4);
  for (int x = 0; x < 640; x += 40) c.Fill(x, 380, 2, 100, RampGrey + 2);
}

}  // namespace

// The opening story's pictures, 400 x 200: (1) the crowned slime over the
// castle on the hill at night, (2) the hero on the meadow at dawn, sword in hand.
void DrawStoryCastle(Canvas& c) {
  for (int y = 0; y < 200; ++y) c.Fill(0, y, 400, 1, static_cast<uint8_t>(RampPurple + 2 + y * 10 / 200));
  unsigned s = 777;
  for (int i = 0; i < 40; ++i) {
    s = s * 1103515245u + 12345u;
    c.Set(static_cast<int>((s >> 8) % 400), static_cast<int>((s >> 20) % 110), White);
  }
  c.Disc(330, 40, 18, LGrey);
  c.Disc(338, 34, 16, RampPurple + 4);
  for (int x = 0; x < 400; ++x) {
    const int h = 150 - Bump(x, 200, 170, 50, 800);
    c.Fill(x, h, 1, 200 - h, RampGreen + 4);
  }
  // the castle: walls, two towers with battlements, a dark gate
  c.Fill(150, 70, 100, 40, Grey);
  c.Fill(130, 50, 30, 60, Grey);
  c.Fill(240, 50, 30, 60, Grey);
  for (int i = 0; i < 3; ++i) {
    c.Fill(130 + i * 11, 44, 8, 6, Grey);
    c.Fill(240 + i * 11, 44, 8, 6, Grey);
  }
  c.Frame(150, 70, 100, 40, DGrey);
  c.Fill(188, 84, 24, 26, Black);
  c.Fill(140, 62, 8, 10, Yellow);
  c.Fill(252, 62, 8, 10, Yellow);
  // the crowned slime looming over it
  const Keys slime = {{'k', Black}, {'g', Purple}, {'d', RampPurple + 6}, {'l', RampPurple + 22}, {'w', White}};
  c.Art(168, -6, 4, kSlime1, slime);
  c.Art(184, 2, 4, {"y..y..y", "yy.yy.yy", "yyyyyyyy"}, {{'y', Gold}});
  c.Frame(0, 0, 400, 200, Gold);
}

void DrawStoryHero(Canvas& c) {
  for (int y = 0; y < 200; ++y) c.Fill(0, y, 400, 1, static_cast<uint8_t>(RampGold + 10 + y * 14 / 200));
  c.Disc(80, 150, 30, Yellow);
  for (int x = 0; x < 400; ++x) {
    const int h = 140 - Bump(x, 300, 120, 30, 800);
    c.Fill(x, h, 1, 200 - h, RampGreen + 10);
    c.Fill(x, 170, 1, 30, RampGreen + 14);
  }
  // the castle far away on the right
  c.Fill(330, 92, 30, 20, RampPurple + 8);
  c.Fill(324, 84, 8, 28, RampPurple + 8);
  c.Fill(358, 84, 8, 28, RampPurple + 8);
  c.Art(150, 106, 4, kHeroStand, kHeroKeys);
  // the sword held up
  c.Fill(212, 86, 4, 40, LGrey);
  c.Fill(213, 86, 2, 40, White);
  c.Fill(204, 124, 20, 4, Gold);
  c.Fill(211, 128, 6, 10, DBrown);
  c.Frame(0, 0, 400, 200, Gold);
}

// A sword swing in three frames of 32 x 16 (raised, level, lowered), drawn
// pointing right; the player mirrors it for a hero facing left.
void DrawSword(Canvas& c) {
  for (int f = 0; f < 3; ++f) {
    const int x = f * 32, dy = f - 1;  // the blade tilts up, level, down
    for (int i = 0; i < 24; ++i) {
      const int y = 7 + dy * (i - 12) / 4;
      c.Fill(x + 6 + i, y, 1, 3, i > 21 ? White : LGrey);
      c.Set(x + 6 + i, y, White);
    }
    c.Fill(x + 4, 3, 3, 10, Gold);
    c.Fill(x, 6, 4, 4, DBrown);
  }
}

// The boss room at its last stand: a storm sky of dark reds with lightning.
void DrawBackStorm(Canvas& c) {
  for (int y = 0; y < 480; ++y) c.Fill(0, y, 640, 1, static_cast<uint8_t>(RampRed + 2 + y * 12 / 480));
  for (int k = 0; k < 3; ++k) {
    int x = 100 + k * 210, y = 0;
    while (y < 300) {
      const int nx = x + ((y / 40 + k) % 2 ? 14 : -12), ny = y + 40;
      c.Line(x, y, nx, ny, Yellow);
      c.Line(x + 1, y, nx + 1, ny, White);
      x = nx;
      y = ny;
    }
  }
  for (int x = 0; x < 640; ++x) {
    const int h = 400 - Bump(x, 160, 140, 60, 640) - Bump(x, 480, 120, 40, 640);
    c.Fill(x, h, 1, 480 - h, RampRed + 1);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_pictures PROJECT_DIR\n");
    return 2;
  }
  const fs::path bmp = fs::path(argv[1]) / "bmp";
  const auto pal = DemoPalette();
  bool ok = true;
  auto save = [&](const Canvas& c, const char* name) {
    if (!c.WriteBmp(bmp / name, pal)) {
      std::fprintf(stderr, "make_demo_pictures: could not write %s\n", (bmp / name).c_str());
      ok = false;
    }
  };

  {  // The palette picture: top-left pixel is the transparent entry, rows 8-23
     // hold entry i at column i % 16, row 8 + i / 16.
    Canvas c(16, 24, T);
    for (int i = 0; i < 256; ++i) c.Set(i % 16, 8 + i / 16, static_cast<uint8_t>(i));
    for (int x = 1; x < 16; ++x)
      for (int y = 0; y < 8; ++y) c.Set(x, y, static_cast<uint8_t>(x));
    save(c, "plt/Palette.bmp");
  }
  {
    Canvas c(64, 32, T);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        if ((x / 8 + y / 8) % 2) c.Set(x, y, Pink);
    c.Text(2, 12, 1, "DEBUG", Black);
    save(c, "Debug.bmp");
  }
  {  // An effect sheet of four 32 x 32 cells: a puff of smoke that grows and thins.
    Canvas c(128, 32, T);
    for (int k = 0; k < 4; ++k) {
      const int r = 5 + 3 * k;
      c.Disc(32 * k + 16, 16, r, k < 2 ? White : LGrey);
      if (k > 0) c.Disc(32 * k + 16, 16, r - 2 * k, T);
      c.Disc(32 * k + 16, 16, 2, k < 3 ? Yellow : T);
    }
    save(c, "Effect_Puff.bmp");
  }
  {  // A sign board for the signs stage's picture command: 160 x 64.
    Canvas c(160, 64, T);
    c.Fill(0, 0, 160, 64, Brown);
    c.Frame(0, 0, 160, 64, DBrown);
    c.Frame(3, 3, 154, 58, Gold);
    c.Text(14, 14, 2, "SIGNS", White);
    c.Text(14, 38, 1, "PRESS Z TO READ ON", Yellow);
    save(c, "Picture_Board.bmp");
  }
  {
    Canvas castle(400, 200, T);
    DrawStoryCastle(castle);
    save(castle, "Story_Castle.bmp");
    Canvas hero(400, 200, T);
    DrawStoryHero(hero);
    save(hero, "Story_Hero.bmp");
    Canvas sword(96, 16, T);
    DrawSword(sword);
    save(sword, "sword/Sword.bmp");
    Canvas storm(640, 480, Black);
    DrawBackStorm(storm);
    save(storm, "Back_Storm.bmp");
    Canvas flash(640, 480, White);  // shown for a moment over the stage: a flash
    save(flash, "Flash.bmp");
  }
  {
    Canvas c(256, 480, T);
    DrawBlocks(c);
    save(c, "Block.bmp");
  }
  {
    Canvas c(256, 128, T);
    DrawHeroAndEnemies(c);
    save(c, "Character1.bmp");
  }
  for (int n = 2; n <= 8; ++n) {
    Canvas c(256, 128, T);
    DrawCharacterSheet(c, n);
    save(c, ("Character" + std::to_string(n) + ".bmp").c_str());
  }
  {  // 16 x 16 cells: a ball, a star, an arrow, a flame.
    Canvas c(64, 16, T);
    c.Disc(7, 7, 5, Orange);
    c.Disc(6, 6, 2, Yellow);
    c.Art(16, 0, 1, {"................", ".......yy.......", ".......yy.......", "......yyyy......",
                     "yyyyyyyyyyyyyyyy", ".yyyyyyyyyyyyyy.", "...yyyyyyyyyy...", "....yyyyyyyy....",
                     "....yyyyyyyy....", "...yyyyyyyyyy...", "...yyy....yyy...", "..yy........yy.."},
          {{'y', Yellow}});
    c.Fill(34, 7, 12, 2, LGrey);
    c.Line(42, 4, 46, 7, LGrey);
    c.Line(42, 11, 46, 8, LGrey);
    c.Disc(56, 9, 5, Red);
    c.Disc(56, 6, 3, Orange);
    c.Disc(56, 9, 2, Yellow);
    save(c, "Shot.bmp");
  }
  {  // Items, 32 x 32 cells: coin, heart, star, extra life, key.
    Canvas c(160, 32, T);
    c.Disc(16, 16, 11, DBrown);
    c.Disc(16, 16, 10, Gold);
    c.Disc(16, 16, 7, Yellow);
    c.Fill(15, 10, 3, 12, Gold);
    const Rows heart = {".kk..kk.", "krrkkrrk", "krwrrrrk", "krrrrrrk", ".krrrrk.", "..krrk..", "...kk..."};
    c.Art(32 + 4, 4, 3, heart, {{'k', Black}, {'r', Red}, {'w', White}});
    const Rows star = {"....k....", "...kyk...", "kkkkyykkk", "kyyyyyyyk", ".kyyyyyk.", "..kyyyk..", ".kyykyyk.", "kyk...kyk", "kk.....kk"};
    c.Art(64 + 2, 2, 3, star, {{'k', Black}, {'y', Yellow}});
    c.Art(96, 0, 2, kHeroStand, kHeroKeys);
    c.Text(96 + 18, 22, 1, "1UP", Green);
    c.Disc(128 + 10, 16, 6, Gold);
    c.Disc(128 + 10, 16, 3, T);
    c.Fill(128 + 16, 15, 12, 3, Gold);
    c.Fill(128 + 24, 18, 2, 5, Gold);
    c.Fill(128 + 20, 18, 2, 4, Gold);
    save(c, "Item.bmp");
    Canvas m(80, 16, T);  // the same items at 16 x 16
    for (int i = 0; i < 5; ++i)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const uint8_t p = c.Get(i * 32 + x * 2, y * 2);
          if (p != T) m.Set(i * 16 + x, y, p);
        }
    save(m, "Item_Mini.bmp");
  }
  {  // Marks over charas, 32 x 32: exclamation, question, arrow down, heart.
    Canvas c(128, 32, T);
    c.Text(10, 2, 4, "!", Red);
    c.Text(42, 2, 4, "?", Yellow);
    c.Art(64 + 4, 4, 3, {"..kkkk..", "..kyyk..", "..kyyk..", "kkkyykkk", ".kyyyyk.", "..kyyk..", "...kk..."},
          {{'k', Black}, {'y', Yellow}});
    c.Art(96 + 4, 6, 3, {".kk..kk.", "kppkkppk", "kppppppk", ".kppppk.", "..kppk..", "...kk..."},
          {{'k', Black}, {'p', Pink}});
    save(c, "Mark.bmp");
  }
  {  // The window picture: menus and lists copy its top-left part as the inside of
     // their frames, so it is one plain body as large as the screen.
    Canvas c(640, 480, Navy);
    save(c, "Window.bmp");
  }
  {  // The status window picture: the 640 x 20 bar at (0, 0); the icons for
     // total score, stage score, HP, SP and lives in row 32 (x 0, 16, 32, 48,
     // 64); the extra-life sign at (0, 48); the HP and SP gauge frames in row
     // 128 (x 0 and 64), their fill in row 144 and the low-range fill in row 160.
    Canvas c(640, 176, T);
    c.Fill(0, 0, 640, 20, Navy);
    c.Fill(0, 0, 640, 1, Sky);
    c.Fill(0, 19, 640, 1, Black);
    DrawStatusIcons(c);
    for (int g = 0; g < 2; ++g) {
      c.Fill(g * 64, 128, 50, 16, Black);
      c.Frame(g * 64, 128, 50, 16, White);
      c.Fill(g * 64, 144, 50, 16, g ? Cyan : Green);
      c.Fill(g * 64, 144, 50, 3, g ? LSky : LGreen);
      c.Fill(g * 64, 160, 50, 16, Red);
      c.Fill(g * 64, 160, 50, 3, Pink);
    }
    save(c, "StatusWindow.bmp");
  }
  {
    Canvas c(640, 480, Black);
    DrawTitle(c);
    save(c, "Title.bmp");
  }
  {  // Title menu: one 32-high strip per entry, in the order of the entries
     // (new game, continue, challenge, free, replay, options, quit).
    Canvas c(256, 224, T);
    const char* entries[] = {"STORY", "CONTINUE", "CHALLENGE", "FREE", "REPLAY", "OPTION", "EXIT"};
    for (int i = 0; i < 7; ++i) {
      c.Text(2 + 2, i * 32 + 6 + 2, 3, entries[i], Navy);
      c.Text(2, i * 32 + 6, 3, entries[i], White);
    }
    save(c, "GameMode.bmp");
  }
  {  // The system picture. The places are the ones the scenes read:
     //   (0, 0) 32 x 32 title cursor, which is also the emblem at the left of
     //          the 128 x 32 start banner from (0, 0); inside the banner's top
     //          half the 16 x 16 cells (64, 0) list cursor, (80, 0) edit marker,
     //          (96, 0) clear mark, and the word "STAGE" in its lower half;
     //   (160, 0) 80 x 32 second start banner "GO!";
     //   (0, 32) 128 x 32 replay banner (text from x 40 to 110), with the 16 x 16
     //          cells (0, 48) life sign and (16, 48) ranking marker at its left;
     //   (0, 64) 128 x 32 clear banner; (0, 96) 144 x 32 game-over banner;
     //   (0, 128) 32 x 32 digits of the stage number; (0, 160) time digits.
    Canvas c(320, 192, T);
    c.Art(0, 0, 4, {"kk......", "kyk.....", "kyyk....", "kyyyk...", "kyyyyk..", "kyyyk...", "kyyk....", "kkk....."},
          {{'k', Black}, {'y', Yellow}});
    c.Art(64, 0, 2, {"y.......", "yyy.....", "yyyyy...", "yyyyyyy.", "yyyyy...", "yyy.....", "y......."}, {{'y', White}});
    c.Art(80, 0, 2, {"...kk...", "..kyyk..", ".kyyyyk.", "kyyyyyyk", ".kyyyyk.", "..kyyk..", "...kk..."},
          {{'k', Black}, {'y', Cyan}});
    c.Art(96, 0, 2, {"......gg", ".....gg.", "g...gg..", "gg.gg...", ".ggg....", "..g....."}, {{'g', LGreen}});
    c.Text(34 + 1, 18 + 1, 2, "STAGE", Navy);
    c.Text(34, 18, 2, "STAGE", Gold);
    c.Text(160 + 8 + 2, 4 + 2, 4, "GO!", Navy);
    c.Text(160 + 8, 4, 4, "GO!", Gold);
    // The stage shows the banner's whole 128 x 32: the word fits in x 32..127
    // (6 letters of 6 x 2 pixels), beside the life sign and marker, its emblem.
    c.Text(32 + 8 + 1, 32 + 9 + 1, 2, "REPLAY", Navy);
    c.Text(32 + 8, 32 + 9, 2, "REPLAY", Cyan);
    c.Art(0, 48, 2, {".kk.kk.", "krrkrrk", "krrrrrk", ".krrrk.", "..krk..", "...k..."}, {{'k', Black}, {'r', Red}});
    c.Art(16, 48, 2, {"y......", "yyy....", "yyyyy..", "yyyyyyy", "yyyyy..", "yyy....", "y......"}, {{'y', Gold}});
    // Rows 64 and 96 serve twice: the world map draws its walking hero from
    // 32 x 32 cells there (x 0 and 32 facing down or right, 64 and 96 up or
    // left, the second of each pair the other step; row 64 down and up, row
    // 96 left and right), and the stage draws its clear banner from (0, 64)
    // and its game-over banner from (0, 96) over the same places. The hero
    // wins: the banners show him in four poses, each on a gold (clear) or
    // red (game over) plate.
    for (int row = 0; row < 2; ++row) {
      const int y = 64 + row * 32;
      for (int i = 0; i < 4; ++i) {
        const bool mirrored = row == 1 && i >= 2;
        Rows art = (i % 2 == 0) ? kHeroStand : kHeroWalk1;
        if (mirrored)
          for (std::string& r : art) r.assign(r.rbegin(), r.rend());
        c.Disc(i * 32 + 16, y + 16, 15, row == 0 ? Gold : DRed);
        c.Disc(i * 32 + 16, y + 16, 13, row == 0 ? Yellow : Red);
        c.Art(i * 32, y, 2, art, kHeroKeys);
      }
    }
    DrawDigits32(c, 0, 128, Gold, Navy);   // stage number
    DrawDigits32(c, 0, 160, White, Navy);  // time
    save(c, "Accessory.bmp");
  }
  {  // Symbols for the world-map menu, 32 x 32 cells.
    Canvas c(256, 32, T);
    const char* s = "+-x?!:/.";
    for (int i = 0; i < 8; ++i) c.Text(i * 32 + 6, 4, 4, std::string(1, s[i]), White);
    save(c, "Symbol.bmp");
  }
  {  // Words: one 32-high strip per caption.
    Canvas c(320, 160, T);
    const char* words[] = {"READY", "GO!", "CLEAR!", "GAME OVER", "TIME UP"};
    for (int i = 0; i < 5; ++i) {
      c.Text(4 + 2, i * 32 + 4 + 2, 3, words[i], Black);
      c.Text(4, i * 32 + 4, 3, words[i], i == 3 ? Red : Gold);
    }
    save(c, "Word.bmp");
  }
  {  // World-map chips, 32 x 32: grass, path, water, stage spot, cleared spot.
    Canvas c(160, 32, T);
    c.Fill(0, 0, 32, 32, Green);
    for (int i = 2; i < 32; i += 7) c.Fill(i, (i * 5) % 28 + 2, 2, 3, DGreen);
    c.Fill(32, 0, 32, 32, Sand);
    c.Fill(64, 0, 32, 32, Blue);
    c.Line(68, 10, 76, 8, LSky);
    c.Line(80, 22, 88, 20, LSky);
    c.Fill(96, 0, 32, 32, Green);
    c.Disc(112, 16, 10, Black);
    c.Disc(112, 16, 8, Red);
    c.Fill(128, 0, 32, 32, Green);
    c.Disc(144, 16, 10, Black);
    c.Disc(144, 16, 8, Gold);
    save(c, "WorldMapChip.bmp");
  }
  {  // Stage points of the world map, 32 x 32: column 0 not cleared, column 32
     // cleared, one row per point picture (nPicture): 0 a flag (red, then gold
     // with a star), 1 a castle (grey, then with a gold banner), 2 a closed
     // gate (the same both ways).
    Canvas c(64, 96, T);
    for (int k = 0; k < 2; ++k) {
      c.Disc(k * 32 + 16, 26, 6, DGreen);
      c.Fill(k * 32 + 8, 4, 2, 24, LGrey);
      c.Fill(k * 32 + 10, 4, 16, 11, k ? Gold : Red);
      c.Frame(k * 32 + 10, 4, 16, 11, k ? DBrown : DRed);
      if (k) c.Text(k * 32 + 15, 6, 1, "*", White);
      c.Fill(k * 32 + 4, 44, 24, 18, Grey);
      c.Fill(k * 32 + 2, 38, 8, 24, Grey);
      c.Fill(k * 32 + 22, 38, 8, 24, Grey);
      for (int b = 0; b < 3; ++b) c.Fill(k * 32 + 2 + b * 10, 34, 6, 4, Grey);
      c.Fill(k * 32 + 13, 52, 6, 10, Black);
      c.Frame(k * 32 + 4, 44, 24, 18, DGrey);
      if (k) c.Fill(k * 32 + 14, 33, 10, 6, Gold);
      c.Fill(k * 32 + 4, 70, 24, 22, DBrown);
      for (int i = 0; i < 4; ++i) c.Fill(k * 32 + 6 + i * 6, 70, 2, 22, Black);
      c.Disc(k * 32 + 16, 80, 4, Gold);
      c.Fill(k * 32 + 15, 80, 3, 6, Black);
    }
    save(c, "WorldEvent.bmp");
  }
  {
    // Stage backgrounds (the stages' background lists name them).
    Canvas c(640, 480, Black);
    DrawBackSky(c);
    save(c, "Back_Sky.bmp");
    Canvas hills(640, 480, T);
    DrawBackHills(hills);
    save(hills, "Back_Hills.bmp");
    Canvas works(640, 480, Black);
    DrawBackWorks(works);
    save(works, "Back_Works.bmp");
    Canvas w(640, 480, Black);
    for (int y = 0; y < 480; ++y) w.Fill(0, y, 640, 1, static_cast<uint8_t>(RampGreen + 2 + y * 10 / 480));
    for (int i = 0; i < 40; ++i) w.Disc((i * 97) % 640, (i * 53) % 480, 3, RampGreen + 16);
    save(w, "WorldBack.bmp");
  }
  return ok ? 0 : 1;
}
