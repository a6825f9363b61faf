// Status window, time, the gauges over charas, the message list with its
// notices and the caption of a stage.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"

namespace k4 {

namespace {
// Draws the status bar, the clock, the HP and SP gauges over charas, the message list and the
// caption onto the back buffer. Gauges and notices work in two steps: an advance function moves
// their counters and stores what to show, and a draw function reads the stored result, so the
// advance has to run first in a pass. Their counters normally stand still unless the stage's draw
// arguments let them advance, but the values to show are refreshed either way. The status bar and
// clock keep no such state and are worked out from the current values at each draw.
DDSURFACEDATA* Surface(int index) { return &g_aSurface[static_cast<size_t>(index)]; }

// Characters of a CP932 text (a double-byte character counts once).
int SjisLength(const std::string& s) {
  // A lead byte at the very end of the text has no partner and counts as one character. Two ASCII
  // letters and one double-byte character, 4 bytes, give 3.
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i, ++n)
    if (IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  return n;
}

// A System text, empty when the project's list is shorter.
const char* SystemText(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < ss.vTexts.size() ? ss.Text(index).c_str() : "";
}

// A status item, nullptr when the project's list has none at that index.
const cStatusItem* StatusItemAt(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < static_cast<int>(ss.vStatusItems.size()) ? &ss.StatusItem(index) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Status window

int StatusDigits(int value) {
  // The infinite marker is drawn as a single "-", so it takes the room of one digit.
  if (value == LIVES_SHOWN_INFINITE) return 1;
  // Widened before the negation, because the lowest int has no positive counterpart in int.
  long long v = value < 0 ? -static_cast<long long>(value) : value;
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Whole pixels, rounded down: 30 of 120 on a 50 pixel gauge gives 1500 / 120 = 12, while 1 of 100
// gives 0. A value above the maximum fills the gauge and no further.
int GaugeFill(int value, int max, int full) {
  if (max <= 0 || value <= 0) return 0;
  const long long w = static_cast<long long>(value) * full / max;
  return static_cast<int>(std::clamp<long long>(w, 0, full));
}

// The threshold is either a percentage of the maximum or a plain value. The percentage is cut to a
// whole number first, so 259 of 1000 counts as 25 and is low at a threshold of 25.
bool GaugeLow(const cStatusItem& item, int value, int max) {
  if (item.bLowPercent) {
    if (max <= 0) return false;
    return static_cast<long long>(value) * 100 / max <= item.nLowThreshold;
  }
  return value <= item.nLowThreshold;
}

// Two passes: the first collects the shown entries and their widths, the second can then share the
// free room between them and set each x.
std::vector<cStatusEntryLayout> StatusWindowLayout(const std::array<int, 5>& values, const std::array<int, 5>& maxima) {
  std::vector<cStatusEntryLayout> out;
  int sum = 0;
  for (int e = 0; e < 5; ++e) {
    const cStatusItem* item = StatusItemAt(e);
    if (!item || !item->bShown) continue;
    cStatusEntryLayout l;
    l.entry = e;
    l.value = values[static_cast<size_t>(e)];
    l.max = maxima[static_cast<size_t>(e)];
    l.captionWidth = item->bIcon ? 16 : SjisLength(item->szLabel) * 16;
    // HP and SP have a gauge of fixed width with the number on top of it, so their digits do not
    // affect the layout.
    l.valueWidth = (e == STATUS_HP || e == STATUS_SP) ? 50 : StatusDigits(l.value) * 16;
    sum += l.captionWidth + l.valueWidth;
    out.push_back(l);
  }
  // One gap before each entry and one after the last. Three entries with 238 pixels in total leave
  // (638 - 238) / 4 = 100, so the first starts at 101. The + 1 also keeps the divisor above zero
  // when nothing is shown; entries too wide for the bar get no gap.
  const int gap = std::max(0, (638 - sum) / (static_cast<int>(out.size()) + 1));
  int x = 1;
  for (cStatusEntryLayout& l : out) {
    x += gap;
    l.x = x;
    x += l.captionWidth + l.valueWidth;
  }
  return out;
}

std::vector<cStatusEntryLayout> StatusWindowLayout(cStage& st) {
  const cGameRecord& g = g_gameRecord;
  int hp = 0, maxHp = 0, sp = 0, maxSp = 0;
  if (st.heroes.size() > 0) {
    const cHero& h = st.Hero();
    hp = h.hp;
    maxHp = h.maxHp;
    sp = h.sp;
    maxSp = h.maxSp;
  }
  // The order must match the STATUS_ entry numbers used as indices. Scores and lives have no
  // gauge, so their maximum is 0; without a hero both gauges are empty.
  return StatusWindowLayout({g.nTotalScore, g.nStageScore, hp, sp, g.nLives}, {0, 0, maxHp, maxSp, 0});
}

void HudDrawStatusWindow(cStage& st) {
  if (!st.showStatus) return;
  DDSURFACEDATA* back = DDBackBuffer();
  DDSURFACEDATA* icons = Surface(SURFACE_STATUS);
  DDBltFast(back, 0, 0, 640, 20, icons, 0, 0, 1);
  Font& font = MediumFont();
  constexpr int y = 3;
  for (const cStatusEntryLayout& l : StatusWindowLayout(st)) {
    // Safe to dereference: the layout holds only entries whose item exists.
    const cStatusItem& item = *StatusItemAt(l.entry);
    const bool gauge = l.entry == STATUS_HP || l.entry == STATUS_SP;
    int vx = l.x + l.captionWidth;
    if (item.bIcon) {
      DDBltFast(back, l.x, y, 16, 16, icons, 16 * l.entry, 32, 1);
    } else if (gauge) {
      // Only gauges draw their text caption here; the other entries draw it together with the
      // value further down.
      if (font.IsReady()) font.Draw(back, l.x, y, item.szLabel.c_str());
    }
    if (gauge) {
      const int frameX = l.entry == STATUS_HP ? 0 : 64;
      DDBltFast(back, vx, y, 50, 16, icons, frameX, 128, 1);
      const int fill = GaugeFill(l.value, l.max, 50);
      if (fill > 0) DDBltFast(back, vx, y, fill, 16, icons, frameX, GaugeLow(item, l.value, l.max) ? 160 : 144, 1);
      if (item.bShowNumber && SmallFont().IsReady()) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", l.value);
        int w = 0, h = 0;
        SmallFont().Measure(text, &w, &h);
        // Centred over the 50 pixel gauge by its measured width, and drawn after the fill so that
        // it stays on top.
        SmallFont().Draw(back, vx + (50 - w) / 2, 6, text);
      }
      continue;
    }
    const bool infinite = l.entry == STATUS_LIVES && l.value == LIVES_SHOWN_INFINITE;
    if (!item.bIcon) {
      // A text caption: the caption and the value as one text.
      if (!font.IsReady()) continue;
      if (infinite) font.DrawF(back, l.x, y, "%s-", item.szLabel.c_str());
      else font.DrawF(back, l.x, y, "%s%d", item.szLabel.c_str(), l.value);
      continue;
    }
    if (infinite) {
      if (font.IsReady()) font.Draw(back, vx + 4, y, "-");
    } else {
      DDDrawNumber(back, vx, y, 16, 16, &g_aDigitStrip[FONT_MEDIUM], 0, 0, 1, std::max(0, l.value), 1, false);
    }
  }
}

// ---------------------------------------------------------------------------
// Time

void HudDrawTime(cStage& st) {
  if (st.noTimeLimit) return;
  DDSURFACEDATA* back = DDBackBuffer();
  DDSURFACEDATA* sys = Surface(SURFACE_SYSTEM);
  // Three digits are always drawn, with leading zeros: 75 shows as 075.
  const int t = std::clamp(st.timeLeft, 0, 999);
  const int digits[3] = {t / 100, (t / 10) % 10, t % 10};
  for (int i = 0; i < 3; ++i) DDBltFast(back, TIME_X + 32 * i, TIME_Y, 32, 32, sys, 32 * digits[i], 160, 1);
}

void HudAdvanceTime(cStage& st, bool allowWarning) {
  if (st.noTimeLimit) return;
  // The warning sounds once at the start of each second at or under the threshold.
  if (allowWarning && st.timeLeft > 0 && st.timeLeft <= st.data.nTimeWarning) {
    // Remembering the second already sounded keeps the repeated calls within one second silent.
    if (st.hud.timeWarnSecond != st.timeLeft) {
      st.hud.timeWarnSecond = st.timeLeft;
      st.PlaySound(13);
    }
  } else if (st.timeLeft > st.data.nTimeWarning) {
    // Back above the threshold the memory is cleared, so a second that is reached again sounds
    // again.
    st.hud.timeWarnSecond = -1;
  }
}

// ---------------------------------------------------------------------------
// Gauges over charas

int GaugeAnimatedValue(int from, int to, int step) {
  // A straight line between the two values: from 100 to 40, halfway through the frames, gives 70.
  if (step >= GAUGE_ANIME_FRAMES) return to;
  if (step <= 0) return from;
  return from + static_cast<int>(static_cast<long long>(to - from) * step / GAUGE_ANIME_FRAMES);
}

namespace {
// Value to draw this pass (kept in a.shown); the change animation moves one
// frame when the game advances. The gauge shows while its display time runs.
void AnimateGauge(cChara::cGaugeAnime& a, int value, int& frames, bool dying, bool advance) {
  // A negative target marks a gauge not used yet; it takes the value at once, without an
  // animation.
  if (a.target < 0) {
    a.target = a.from = value;
    a.step = GAUGE_ANIME_FRAMES;
  } else if (a.target != value) {
    // Starts from the value on show, not the old target, so a change during an animation does not
    // jump: at 70 on the way from 100 to 40, a new value of 20 runs from 70 to 20. This has to be
    // worked out before target and step are overwritten.
    a.from = GaugeAnimatedValue(a.from, a.target, a.step);
    a.target = value;
    a.step = 0;
  }
  a.shown = GaugeAnimatedValue(a.from, a.target, a.step);
  if (advance && a.step < GAUGE_ANIME_FRAMES) ++a.step;
  a.visible = 0;
  if (dying) {
    frames = 0;
  } else if (frames > 0) {
    // Set before the countdown, so a display time of 1 still gives one visible pass.
    a.visible = 1;
    if (advance) --frames;
  }
}

void DrawSmallGauge(DDSURFACEDATA* back, int x, int y, int value, int max, bool low, int frameX) {
  DDSURFACEDATA* icons = Surface(SURFACE_STATUS);
  // The middle two rows of the status gauges' pictures.
  DDBltFast(back, x, y, 50, 2, icons, frameX, 128 + 7, 0);
  const int fill = GaugeFill(value, max, 50);
  if (fill > 0) DDBltFast(back, x, y, fill, 2, icons, frameX, (low ? 160 : 144) + 7, 0);
}
}  // namespace

void HudAdvanceCharaGauges(cStage& st, cChara& c) {
  const bool advance = st.draw.args.advanceCounters;
  AnimateGauge(c.hpGaugeAnime, c.hp, c.hpGaugeFrames, c.dying != 0, advance);
  AnimateGauge(c.spGaugeAnime, c.sp, c.spGaugeFrames, c.dying != 0, advance);
}

void HudDrawCharaGauges(cStage&, cChara& c) {
  DDSURFACEDATA* back = DDBackBuffer();
  const int cx = static_cast<int>(std::trunc(c.screenRect.left)) + static_cast<int>(c.graphicW) / 2;
  const int top = static_cast<int>(std::trunc(c.screenRect.top));
  if (c.hpGaugeAnime.visible) {
    const cStatusItem* item = StatusItemAt(STATUS_HP);
    // The low colour follows the real value at once, while the length follows the animated one.
    // Without a status item the gauge is never shown as low.
    DrawSmallGauge(back, cx - 25, top - 3, c.hpGaugeAnime.shown, c.maxHp, item && GaugeLow(*item, c.hp, c.maxHp), 0);
  }
  if (c.spGaugeAnime.visible) {
    const cStatusItem* item = StatusItemAt(STATUS_SP);
    DrawSmallGauge(back, cx - 25, top - 7, c.spGaugeAnime.shown, c.maxSp, item && GaugeLow(*item, c.sp, c.maxSp), 64);
  }
}

// ---------------------------------------------------------------------------
// Message list and notices

void cNotice::Advance(cStage& st) {
  if (!placed) {
    // Centred on the hero, its bottom at the hero's drawn top; fixed from now on.
    if (st.heroes.size() > 0) {
      const cHero& h = st.Hero();
      // Half the chara's drawn width gives its middle; 8 is half of the 16 pixel picture.
      x = static_cast<int>(std::trunc(h.screenRect.left)) + static_cast<int>(h.graphicW) / 2 - 8;
      y = static_cast<int>(std::trunc(h.screenRect.top)) - 16;
    }
    placed = 1;
  }
  shownTop = DrawnTop();
  // A notice that halts counts down even while the stage's counters stand still.
  if (halts || st.draw.args.advanceCounters) --left;
  // Ends below zero, not at it: with 2 left, the third counted pass ends it.
  ended = left < 0;
}

void cNotice::Draw(cStage& st) {
  DDSURFACEDATA* back = DDBackBuffer();
  if (kind == NOTICE_EXTRA_LIFE) {
    DDBltFast(back, x, shownTop, 16, 16, Surface(SURFACE_STATUS), 0, 48, 1);
  } else {
    const cCellPicture p = ItemGraphic(st, graphic, graphicKind, graphicOption);
    if (p.Valid()) DrawCell(back, p, x, shownTop, 16, 16, false);
  }
}

void HudAdvanceMessages(cStage& st) {
  for (auto& m : st.hud.messageList)
    if (m) m->Advance(st);
}

void HudDrawMessages(cStage& st) {
  for (auto& m : st.hud.messageList)
    if (m) m->Draw(st);
}

void HudRetireMessages(cStage& st) {
  auto& list = st.hud.messageList;
  for (auto it = list.begin(); it != list.end();) {
    // Advance only sets the ended flag; removal happens here, outside its loop over the list.
    // Empty entries are dropped too.
    if (*it && !(*it)->ended) ++it;
    else it = list.erase(it);
  }
}

cNotice& HudPushNotice(cStage& st, int kind, int graphic, int graphicKind, int graphicOption) {
  auto n = std::make_unique<cNotice>();
  n->kind = kind == NOTICE_EXTRA_LIFE ? NOTICE_EXTRA_LIFE : NOTICE_PICKUP;
  n->graphic = graphic;
  n->graphicKind = graphicKind;
  n->graphicOption = graphicOption;
  // The list takes ownership, but the notice itself does not move, so the returned reference holds
  // until the notice is retired or the list is cleared.
  cNotice& ref = *n;
  st.hud.messageList.push_back(std::move(n));
  return ref;
}

void HudPushMessage(cStage& st, std::unique_ptr<cStageMessage> m) {
  if (m) st.hud.messageList.push_back(std::move(m));
}

void HudClearMessages(cStage& st) { st.hud.messageList.clear(); }

void HudReset(cStage& st) {
  cStageHudState& h = st.hud;
  h.messageList.clear();
  // Must come before the overlay is reset, which clears paletteTouched; otherwise the display
  // would keep the tinted palette.
  if (h.overlay.paletteTouched) DDSetDisplayPalette(g_aPalette, 0, 255);
  h.overlay = cScreenOverlay{};
  h.timeWarnSecond = -1;
}

// ---------------------------------------------------------------------------
// Caption

void HudDrawCaption(cStage& st) {
  if (!st.draw.args.caption || !st.bStartedFromCommandLine) return;
  const char* text = SystemText(g_shell.bEditorLaunch ? STXT_PROMPT_TITLE : STXT_PROMPT_END);
  Font& font = MediumFont();
  if (!*text || !font.IsReady()) return;
  int w = 0, h = 0;
  font.Measure(text, &w, &h);
  font.Draw(DDBackBuffer(), (640 - w) / 2, 456, text);
}

}  // namespace k4
