// Message windows: the command "メッセージ" and the window's drawing as an
// entry of the stage's message list.
#include <algorithm>
#include <cmath>

#include "data/game_record.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/window_frame.h"
#include "stage/present.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// Draw grows the frame by a tenth of its size per step, so this count and that factor belong
// together.
constexpr int kOpeningSteps = 10;
constexpr int kMessageSound = 11;  // system sound of a message that waits for the key

// A number outside the variable list reads as 0 instead of reaching the guarded access.
int32_t VariableOf(cStage& st, bool common, int number) {
  if (common) return g_gameRecord.vVariables.InRange(number) ? g_gameRecord.vVariables[number] : 0;
  return st.stageVariables.InRange(number) ? st.stageVariables[number] : 0;
}

std::string Substituted(cStage& st, const std::string& text) {
  return SubstituteVariables(text, [&st](bool common, int number) { return VariableOf(st, common, number); });
}

// The window's picture: the text inside a window frame, or the text alone on
// the transparent colour. The surface is made when missing or of another size.
void Render(cMessageWindow& m) {
  if (m.width <= 0 || m.height <= 0) return;
  // A surface of the right size is kept and only redrawn, which is what makes in-place updates of
  // a window cheap.
  if ((m.surface.lpDDS || m.surface.lpDT) && (m.surface.nWidth != m.width || m.surface.nHeight != m.height)) {
    DDReleaseSurface(&m.surface);
    m.surface = DDSURFACEDATA{};
  }
  if (!m.surface.lpDDS && !m.surface.lpDT) {
    if (!DDCreateSurface(&m.surface, m.width, m.height, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
      DDReleaseSurface(&m.surface);
      // Resetting the record leaves the window without a surface; Draw then has nothing to copy
      // and the next Render tries again.
      m.surface = DDSURFACEDATA{};
      return;
    }
  }
  DDClear(&m.surface, 0);
  if (m.Param(MP_FRAME)) DrawWindowFrame(&m.surface, 0, 0, m.width, m.height, 0, 255);
  // The text starts one pixel in, matching the 2 pixels MessageWindowSize adds to each dimension.
  if (MediumFont().IsReady()) MediumFont().Draw(&m.surface, 1, 1, m.text.c_str());
}

// The chara a window belongs to: the hero of player 1 for positions 4-6, the
// chara with the remembered serial for 1-3; null when it is gone.
cChara* WindowChara(cStage& st, const cMessageWindow& m) {
  const int pos = m.Param(MP_POSITION);
  if (st.heroes.empty()) return nullptr;
  if (pos >= 4 && pos <= 6) return &st.Hero();
  // A serial of 0 never matches the hero, so a command without a chara does not attach itself to
  // the hero by accident.
  if (st.Hero().serial == m.refSerial && m.refSerial != 0) return &st.Hero();
  for (auto& up : st.charas)
    if (up && up->serial == m.refSerial && !up->removed) return up.get();
  return nullptr;
}

// Also used on a window already in the list, so counters and the pin have to be reset along with
// the settings.
void Setup(cMessageWindow& m, const cMessageCommand& c, const std::string& text, int w, int h) {
  m.kind = MESSAGE_KIND;
  m.p = c.p;
  m.source = c.text;
  m.text = text;
  m.width = w;
  m.height = h;
  m.refSerial = c.charaSerial;
  m.remaining = c.p[MP_TIME] * 6;
  // Only a message that waits for the key, and comes without messageFlag, opens with the growing
  // frame.
  m.opening = c.p[MP_MODE] == SHOW_UNTIL_KEY && !c.messageFlag ? 1 : 0;
  m.openCount = 0;
  m.pinned = 0;
  m.haltsItself = 0;
}

}  // namespace

cMessageWindow::cMessageWindow() { kind = MESSAGE_KIND; }

// Erasing a window from the message list thereby frees its surface too.
cMessageWindow::~cMessageWindow() { DDReleaseSurface(&surface); }

// Empty text gives 0 × 0, without the border, and Render refuses such a size.
void MessageWindowSize(std::string_view text, int& w, int& h) {
  w = h = 0;
  if (text.empty()) return;
  const std::string t(text);
  if (MediumFont().IsReady()) {
    MediumFont().Measure(t.c_str(), &w, &h);
  } else {
    // No font (tests, tools): an 8 × 16 grid.
    int lines = 1, col = 0, widest = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (c == '\n') {
        ++lines;
        col = 0;
        continue;
      }
      if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < t.size()) ++i;
      widest = std::max(widest, ++col);
    }
    w = widest * 8;
    h = lines * 16;
  }
  w += 2;
  h += 2;
}

// Works out state and position only; Draw uses the lastX and lastY left here, so this has to run
// first.
void cMessageWindow::Advance(cStage& st) {
  if (ended) return;
  const bool advance = st.draw.args.advanceCounters;
  if (Param(MP_MODE) == SHOW_TIMED) {
    // A window that halts the stage counts down even while the stage's counters stand still;
    // otherwise its time would never run out.
    if (haltsItself || advance) --remaining;
    // Ends below zero, so a start value of 6 lasts until the seventh counted pass.
    if (remaining < 0) {
      ended = true;
      return;
    }
  }
  // Live update of the variables.
  if (Param(MP_LIVE) && Param(MP_SUBSTITUTE) && advance) {
    // At least 1, since the interval is used as a divisor.
    const int every = std::max(1, Param(MP_INTERVAL));
    if (st.draw.frame % every == 0) {
      // Starts from the unsubstituted source, because the escapes are no longer present in text.
      std::string again = Substituted(st, source);
      if (again != text) {
        text = std::move(again);
        MessageWindowSize(text, width, height);
        Render(*this);
      }
    }
  }
  const int pos = Param(MP_POSITION);
  const int dx = Param(MP_DOT_X), dy = Param(MP_DOT_Y);
  const double camX = st.scrollX.pos, camY = st.scrollY.pos;
  double x = 0, y = 0;
  if (pos >= 1 && pos <= 6) {
    // Positions 1 to 6 hang on a chara, and the window ends as soon as that chara is gone.
    cChara* c = WindowChara(st, *this);
    if (!c) {
      ended = true;
      return;
    }
    const int left = static_cast<int>(c->screenRect.left), top = static_cast<int>(c->screenRect.top);
    const int bottom = static_cast<int>(c->screenRect.bottom);
    const int cx = left + static_cast<int>(c->graphicW) / 2, cy = top + static_cast<int>(c->graphicH) / 2;
    // Centred over the picture: left 100, picture width 48 and window width 60 give a centre of
    // 124 and x = 94.
    x = cx - width / 2 + dx;
    if (pos == 1 || pos == 4) y = top - height + dy;
    else if (pos == 2 || pos == 5) y = bottom + 1 + dy;
    else y = cy - height / 2 + dy;
  } else if (pos == 7) {
    x = Param(MP_CELL_X) * 32 + dx;
    y = Param(MP_CELL_Y) * 32 + dy;
  } else if (pos == 8) {
    // The 10 is the grid margin, as the camera position is in grid pixels: cell 2 with the camera
    // at 320 appears at 384 - 320 = 64.
    x = (Param(MP_CELL_X) + 10) * 32 + dx - std::trunc(camX);
    y = (Param(MP_CELL_Y) + 10) * 32 + dy - std::trunc(camY);
  } else {
    x = dx - width / 2 + 320;
    y = dy - height / 2 + 240;
  }
  // Positions 0 and 7 are computed in screen coordinates, the others follow the stage or a chara.
  // MP_FIXED decides whether each kind stays put on the screen, so the two branches below convert
  // in opposite directions.
  const bool screenPlaced = pos == 0 || pos == 7;
  if (screenPlaced && !Param(MP_FIXED)) {
    // Anchored to the stage where it was first drawn: it scrolls with the stage.
    if (!pinned) {
      pinned = 1;
      // The pin is kept in grid pixels: x = 100 with the camera at 320 stores 420, and with the
      // camera at 350 the window is drawn at 70.
      pinX = x + std::trunc(camX);
      pinY = y + std::trunc(camY);
    }
    x = pinX - std::trunc(camX);
    y = pinY - std::trunc(camY);
  } else if (!screenPlaced && Param(MP_FIXED)) {
    // The first screen position is frozen, so later movement of the chara or camera no longer
    // shifts the window.
    if (!pinned) {
      pinned = 1;
      pinX = x;
      pinY = y;
    }
    x = pinX;
    y = pinY;
  }
  int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (Param(MP_KEEP_INSIDE)) {
    if (ix < 0) ix = 0;
    else if (ix + width > 638) ix = 640 - width;
    // The top limit is 20, not 0, so the uppermost strip of the screen stays free.
    if (iy <= 19) iy = 20;
    else if (iy + height > 478) iy = 480 - height;
  }
  lastX = ix;
  lastY = iy;
  if (text.empty()) return;
  // The opening: a growing frame for ten passes, then the window.
  if (opening && ++openCount >= kOpeningSteps) opening = 0;
}

void cMessageWindow::Draw(cStage&) {
  if (ended || text.empty()) return;
  const int ix = lastX, iy = lastY;
  if (opening) {
    if (Param(MP_FRAME)) {
      // At step 3 a window 200 wide shows a frame of 60, starting 70 pixels in from its left edge,
      // so it grows from the centre.
      const int fw = static_cast<int>(width * openCount * 0.1), fh = static_cast<int>(height * openCount * 0.1);
      DrawWindowFrame(DDBackBuffer(), ix + width / 2 - fw / 2, iy + height / 2 - fh / 2, fw, fh, 0, 255);
    }
    return;
  }
  if (surface.lpDDS || surface.lpDT) DDBltFast(DDBackBuffer(), ix, iy, width, height, &surface, 0, 0, 1);
}

// With keepDescription set, the caller has already filled st.wait and the other arguments are
// ignored.
void StageHalt(cStage& st, int kind, int delay, int waitKey, int timeout, bool keepDescription) {
  if (!keepDescription) {
    // Cleared as a whole so that no field of an earlier wait carries over.
    st.wait = cStageWait{};
    st.wait.kind = kind;
    st.wait.delay = delay;
    st.wait.waitKey = waitKey;
    st.wait.timeout = timeout;
  }
  // A counter rather than a flag, so a halt begun inside another one does not end the outer one
  // when it returns.
  ++st.present.halted;
  st.RunWait();
  --st.present.halted;
}

void StageMessageCommand(cStage& st, const cMessageCommand& c) {
  if (st.quitRequest) return;
  auto& list = st.hud.messageList;
  const bool close = c.p[MP_CLOSE] != 0;
  auto found = list.end();
  // Without an ID no existing window is looked up: the command adds a new one, and a close request
  // does nothing.
  if (c.p[MP_ID_ON]) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      // The list also holds entries of other kinds; this test is what makes the cast below valid.
      if (!*it || (*it)->kind != MESSAGE_KIND) continue;
      auto* m = static_cast<cMessageWindow*>(it->get());
      if (m->Param(MP_ID_ON) && m->Param(MP_ID) == c.p[MP_ID]) {
        found = it;
        break;
      }
    }
  }
  if (close) {
    if (found != list.end()) list.erase(found);
    return;
  }
  const std::string text = c.p[MP_SUBSTITUTE] ? Substituted(st, c.text) : c.text;
  int w = 0, h = 0;
  MessageWindowSize(text, w, h);
  cMessageWindow* win = nullptr;
  if (found != list.end()) {
    auto* old = static_cast<cMessageWindow*>(found->get());
    if (old->width == w && old->height == h) {
      // Same size: the window is set up again in place and keeps its surface.
      win = old;
    } else {
      auto fresh = std::make_unique<cMessageWindow>();
      // The new window takes over the old one's slot, so its place in the list order is unchanged.
      win = fresh.get();
      *found = std::move(fresh);
    }
  } else {
    auto fresh = std::make_unique<cMessageWindow>();
    win = fresh.get();
    list.push_back(std::move(fresh));
  }
  // Setup comes before Render, which reads the size, text and frame setting from the window.
  Setup(*win, c, text, w, h);
  Render(*win);
  // A window that does not halt stays in the list and runs on through Advance.
  if (!c.p[MP_HALT]) return;
  const int mode = c.p[MP_MODE];
  // Set after Setup, which clears it, and before the halt, during which Advance relies on it.
  win->haltsItself = 1;
  if (mode == SHOW_TIMED) {
    StageHalt(st, WAIT_MESSAGE, 0, 0, c.p[MP_TIME] * 6);
  } else {
    // Until the key (mode 1, "until the stage ends", waits for the key as well).
    if (!c.messageFlag) st.PlaySound(kMessageSound);
    StageHalt(st, WAIT_MESSAGE, c.messageFlag ? 0 : 10, 1, 0);
  }
  // The list may have changed during the halt, so the window is looked up again. Only addresses
  // are compared, which is harmless if it has already been destroyed.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == win) {
      list.erase(it);
      break;
    }
  }
}

int StageMessageWindowCount(const cStage& st) {
  int n = 0;
  for (const auto& m : st.hud.messageList)
    if (m && m->kind == MESSAGE_KIND) ++n;
  return n;
}

}  // namespace k4
