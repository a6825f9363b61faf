/*
 * Turns the running game's state into JSON text, one object per line, and appends it to a file
 * that is opened by a direct call or, at the first frame, from the stage options. Notes collect in
 * a shared string until the next stage frame, which writes them as its event, so a note has to be
 * made before the line it belongs to. Frames of other scenes write shorter lines and leave the
 * notes waiting. The finishing call adds a line of totals and closes the file.
 */
#include "stage/state_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/log.h"
#include "base/scene.h"
#include "data/game_record.h"
#include "stage/replay_check.h"
#include "stage/shot.h"
#include "stage/stage.h"
#include "stage/stage_options.h"

namespace k4 {

namespace {
std::mutex s_mutex;
FILE* s_file = nullptr;
// Set at the first attempt to open the log from the options, so a path that cannot be opened is
// not tried and reported again on each frame.
bool s_triedOptions = false;
bool s_atExit = false;
std::string s_notes;
std::string s_lastLine;
long long s_lines = 0;

// Whole numbers print without a decimal part, 3.0 as 3; others get 17 significant digits, enough
// to read back the identical double, so 0.1 appears as 0.10000000000000001.
void Num(std::string& out, const char* key, double v) {
  out += '"';
  out += key;
  out += "\":";
  char buf[40];
  if (v == static_cast<double>(static_cast<long long>(v)) && v > -1e15 && v < 1e15)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

// Keeps lines short by leaving out zeros and using the index as the key: values 0, 5, 0, -2 give
// {"1":5,"3":-2}. An all-zero list gives {}.
template <class V>
void NonZeroMap(std::string& out, const char* key, const V& values) {
  out += '"';
  out += key;
  out += "\":{";
  bool first = true;
  int i = 0;
  for (const auto& v : values) {
    if (v != 0) {
      if (!first) out += ',';
      first = false;
      out += StrPrintf("\"%d\":%d", i, static_cast<int>(v));
    }
    ++i;
  }
  out += '}';
}

std::string Escape(const std::string& t) {
  std::string o;
  for (char c : t) {
    if (c == '"' || c == '\\') o += '\\';
    // Control characters are dropped, not escaped, so a line break in a note cannot split the JSON
    // line. The unsigned cast keeps bytes from 0x80 up, which a signed char would make negative.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    o += c;
  }
  return o;
}
}  // namespace

bool StateLogOpen(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_file) {
    std::fclose(s_file);
    s_file = nullptr;
  }
  s_lines = 0;
  s_lastLine.clear();
  if (path.empty()) return true;
  s_file = std::fopen(path.c_str(), "wb");
  if (!s_file) {
    ReportLog("state log %s cannot be written", path.c_str());
    return false;
  }
  // Registered once however often the log is reopened; a later run of the handler finds no open
  // file and returns.
  if (!s_atExit) {
    s_atExit = true;
    std::atexit(StateLogFinish);
  }
  return true;
}

std::string StateLogLine(const cStage& s) {
  const cGameRecord& g = g_gameRecord;
  std::string o = "{";
  Num(o, "frame", static_cast<double>(g_SceneManager.nFrameCount)); o += ',';
  Num(o, "scene", g_SceneManager.nScene); o += ',';
  Num(o, "phase", s.phase); o += ',';
  Num(o, "playFrame", static_cast<double>(s.frameCount)); o += ',';
  Num(o, "subStepTotal", static_cast<double>(s.subStepTotal)); o += ',';
  // Without a hero the whole "hero" object is absent, its trailing comma included, so the line
  // stays valid JSON.
  if (s.heroes.size() > 0) {
    const cHero& h = s.heroes.raw()[0];
    o += "\"hero\":{";
    Num(o, "x", h.left); o += ',';
    Num(o, "y", h.top); o += ',';
    Num(o, "vx", h.vx); o += ',';
    Num(o, "vy", h.vy); o += ',';
    Num(o, "hp", h.hp); o += ',';
    Num(o, "sp", h.sp); o += ',';
    Num(o, "direction", h.direction); o += ',';
    Num(o, "flying", h.flying); o += ',';
    Num(o, "airborne", h.airborne); o += ',';
    Num(o, "jumping", h.jumping); o += ',';
    Num(o, "dying", h.dying);
    o += "},";
  }
  int alive = 0;
  for (const auto& c : s.charas)
    if (!c->removed && !c->dying) ++alive;
  Num(o, "charasAlive", alive); o += ',';
  Num(o, "shots", ShotCount(s)); o += ',';
  int items = 0;
  for (const auto& it : s.itemList.items)
    if (!it->removed) ++items;
  Num(o, "items", items); o += ',';
  Num(o, "score", g.nStageScore); o += ',';
  Num(o, "lives", g.nLives); o += ',';
  Num(o, "timeLeft", s.timeLeft); o += ',';
  Num(o, "rng", s.random.state); o += ',';
  Num(o, "scrollX", s.scrollX.pos); o += ',';
  Num(o, "scrollY", s.scrollY.pos); o += ',';
  Num(o, "messages", StageMessageWindowCount(s)); o += ',';
  Num(o, "pictures", StagePictureCount(s)); o += ',';
  Num(o, "halted", s.present.halted ? 1 : 0); o += ',';
  NonZeroMap(o, "commonVars", g.vVariables); o += ',';
  NonZeroMap(o, "stageVars", s.stageVariables);
  o += '}';
  return o;
}

void StateLogNote(const std::string& text) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_notes.empty()) s_notes += ';';
  s_notes += text;
}

void StateLogFrame(const cStage& s) {
  // Done before the lock below, because StateLogOpen takes the same non-recursive mutex and would
  // deadlock inside it.
  if (!s_file && !s_triedOptions) {
    s_triedOptions = true;
    if (!g_stageOptions.szStateLog.empty()) StateLogOpen(g_stageOptions.szStateLog);
  }
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_file) {
    // With no log open the notes are dropped; otherwise they would pile up and appear in the first
    // line of a log opened later.
    s_notes.clear();
    return;
  }
  std::string line = StateLogLine(s);
  if (!s_notes.empty()) {
    // Takes off the closing brace so that the event can be added as the object's last field.
    line.pop_back();
    line += ",\"event\":\"" + Escape(s_notes) + "\"}";
    s_notes.clear();
  }
  s_lastLine = line;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), s_file);
  // Counts stage frames only; the end line reports this as stageFrames, beside the scene manager's
  // own frame count.
  ++s_lines;
}

void StateLogSceneFrame(int sceneType, const cScene* scene) {
  if (!s_file && !s_triedOptions) {
    s_triedOptions = true;
    if (!g_stageOptions.szStateLog.empty()) StateLogOpen(g_stageOptions.szStateLog);
  }
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_file) return;
  // The frame counter has already moved on to the next frame.
  std::string line = StrPrintf("{\"frame\":%lld,\"scene\":%d", g_SceneManager.nFrameCount - 1, sceneType);
  const std::string extra = scene ? scene->LogFields() : std::string();
  if (!extra.empty()) line += "," + extra;
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), s_file);
}

void StateLogFinish() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_file) return;
  const cGameRecord& g = g_gameRecord;
  std::string o = StrPrintf("{\"end\":true,\"frames\":%lld,\"stageFrames\":%lld,\"scene\":%d,\"lives\":%d,\"score\":%d",
                            g_SceneManager.nFrameCount, s_lines, g_SceneManager.nScene, g.nLives, g.nStageScore);
  const std::string check = ReplayCheckFields();
  if (!check.empty()) o += "," + check;
  o += "}\n";
  std::fwrite(o.data(), 1, o.size(), s_file);
  std::fclose(s_file);
  s_file = nullptr;
}

}  // namespace k4
