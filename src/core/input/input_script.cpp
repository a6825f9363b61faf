/*
 * Turns a text script into per-frame player input and simulated key presses. Parse cuts the text
 * into lines, splits each into words and stores one entry per line; Load only reads the file and
 * hands its text to Parse. Next then walks the entries with a line index and a count of the frames
 * already used of that line. The free functions keep one script for the whole run in g_pScript.
 * InputScriptStep takes one frame from it and passes key changes to the shell, remembering in
 * g_held what it holds down so that later steps and InputScriptUnload can release it.
 */
#include "input/input_script.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "base/log.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/path.h"
#include "input/input_state.h"

namespace k4 {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Decimal or 0x hexadecimal, no sign; false on anything else or above limit.
bool ParseNumber(std::string_view s, int64_t limit, int64_t& out) {
  int base = 10;
  // The size test needs a digit after the prefix: a bare "0x" stays decimal and is refused at the
  // 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Testing after every digit keeps v within limit * base + 15, so a very long number is refused
    // long before the 64-bit value could overflow.
    if (v > limit) return false;
  }
  out = v;
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // i and j are equal only when trailing blanks ended the line, so no empty word is ever stored.
    // The views point into the caller's text and must not outlive it.
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// Tries single characters first, then F keys, numpad digits, VK numbers and last the table. The
// name is upper-cased first, so the tests below need only one spelling. Letters and digits return
// their own character code: "a" gives 65.
int VirtualKeyFromName(std::string_view name) {
  const std::string n = Upper(name);
  if (n.size() == 1 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9'))) return n[0];
  // A lone "F" has already returned as a letter. "F5" gives 0x70 + 5 - 1 = 0x74; "F13" is over the
  // limit of 12 and gives 0.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
    int64_t f = 0;
    if (ParseNumber(std::string_view(n).substr(1), 12, f) && f >= 1) return 0x70 + static_cast<int>(f) - 1;
    return 0;
  }
  if (n.size() == 7 && n.compare(0, 6, "NUMPAD") == 0 && n[6] >= '0' && n[6] <= '9') return 0x60 + (n[6] - '0');
  // The number may be hexadecimal too: "vk0x41" gives 65. VK0 is refused, because 0 is the answer
  // for an unknown name.
  if (n.size() > 2 && n.compare(0, 2, "VK") == 0) {
    int64_t v = 0;
    if (ParseNumber(std::string_view(n).substr(2), 255, v) && v > 0) return static_cast<int>(v);
    return 0;
  }
  static const struct {
    const char* name;
    int vk;
  } kNames[] = {
      {"SPACE", 0x20},  {"ENTER", 0x0D},   {"RETURN", 0x0D}, {"ESCAPE", 0x1B}, {"ESC", 0x1B},
      {"SHIFT", 0x10},  {"CTRL", 0x11},    {"CONTROL", 0x11}, {"ALT", 0x12},   {"TAB", 0x09},
      {"BACKSPACE", 0x08}, {"LEFT", 0x25}, {"UP", 0x26},     {"RIGHT", 0x27}, {"DOWN", 0x28},
  };
  for (const auto& k : kNames)
    if (n == k.name) return k.vk;
  return 0;
}

bool cInputScript::Parse(std::string_view text, std::string* error) {
  m_lines.clear();
  Rewind();
  // Errors found while parsing leave through here, so lines accepted before the bad one are
  // dropped and a half-read script can't be played.
  auto fail = [&](int lineNo, const std::string& what) {
    if (error) *error = StrPrintf("input script line %d: %s", lineNo, what.c_str());
    m_lines.clear();
    return false;
  };
  if (text.size() > kMaxFileBytes)
    return fail(0, StrPrintf("the script is larger than %zu bytes", kMaxFileBytes));
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the line break. For a last line without one, end is the text size, so pos passes
    // it and the loop stops.
    pos = end + 1;
    ++lineNo;
    // The comment is cut before the words are split, so a '#' directly after a word, as in "60 2
    // 0#walk", also ends the line.
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = Words(line);
    if (w.empty()) continue;
    if (w.size() < 3) return fail(lineNo, "expected <frames> <dirFlags> <buttons> [KEY ...]");
    INPUTSCRIPT_LINE l;
    l.lineNo = lineNo;
    int64_t v = 0;
    if (!ParseNumber(w[0], kMaxLineFrames, v) || v < 1)
      return fail(lineNo, StrPrintf("frames \"%.*s\" is not a number from 1 to %lld", static_cast<int>(w[0].size()),
                                    w[0].data(), static_cast<long long>(kMaxLineFrames)));
    l.frames = v;
    if (!ParseNumber(w[1], 15, v))
      return fail(lineNo, StrPrintf("dirFlags \"%.*s\" is not a number from 0 to 15", static_cast<int>(w[1].size()),
                                    w[1].data()));
    l.dirFlags = static_cast<uint16_t>(v);
    if (!ParseNumber(w[2], 255, v))
      return fail(lineNo, StrPrintf("buttons \"%.*s\" is not a number from 0 to 255", static_cast<int>(w[2].size()),
                                    w[2].data()));
    l.buttons = static_cast<uint16_t>(v);
    for (size_t i = 3; i < w.size(); ++i) {
      const int vk = VirtualKeyFromName(w[i]);
      if (vk <= 0)
        return fail(lineNo, StrPrintf("unknown key name \"%.*s\"", static_cast<int>(w[i].size()), w[i].data()));
      l.keys.set(static_cast<size_t>(vk));
    }
    m_lines.push_back(l);
  }
  return true;
}

bool cInputScript::Load(const std::string& path, std::string* error) {
  const std::string host = ResolvePath(path);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(host.c_str(), "rb"), std::fclose);
  if (!f) {
    if (error) *error = StrPrintf("cannot open the input script %s", path.c_str());
    return false;
  }
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    text.append(buf, n);
    // The size is tested after each block, so an oversized file is given up at most one 64 KB
    // block past the limit instead of being read whole.
    if (text.size() > kMaxFileBytes) {
      if (error) *error = StrPrintf("the input script %s is larger than %zu bytes", path.c_str(), kMaxFileBytes);
      return false;
    }
  }
  if (std::ferror(f.get())) {
    if (error) *error = StrPrintf("cannot read the input script %s", path.c_str());
    return false;
  }
  return Parse(text, error);
}

// A line of 5 frames is returned by five calls, which take m_used from 1 to 5. The sixth call
// finds it used up and moves on. Parse refuses lines shorter than one frame, so each stored line
// is returned at least once.
bool cInputScript::Next(uint16_t& dirFlags, uint16_t& buttons, std::bitset<256>& keys) {
  while (m_line < m_lines.size() && m_used >= m_lines[m_line].frames) {
    ++m_line;
    m_used = 0;
  }
  if (m_line >= m_lines.size()) {
    dirFlags = 0;
    buttons = 0;
    keys.reset();
    return false;
  }
  const INPUTSCRIPT_LINE& l = m_lines[m_line];
  ++m_used;
  dirFlags = l.dirFlags;
  buttons = l.buttons;
  keys = l.keys;
  return true;
}

int64_t cInputScript::TotalFrames() const {
  int64_t total = 0;
  for (const auto& l : m_lines) total += l.frames;
  return total;
}

// ---------------------------------------------------------------------------

namespace {
std::unique_ptr<cInputScript> g_pScript;
std::bitset<256> g_held;  // keys the script holds in the shell's key state
}  // namespace

// The new script is built aside and replaces g_pScript only after it has loaded, so a failed load
// leaves an earlier script in place.
bool InputScriptLoad(const std::string& path, std::string* error) {
  auto s = std::make_unique<cInputScript>();
  if (!s->Load(path, error)) return false;
  g_pScript = std::move(s);
  g_held.reset();
  return true;
}

bool InputScriptActive() { return g_pScript != nullptr; }

void InputScriptStep(cInputState& s) {
  if (!g_pScript) return;
  std::bitset<256> keys;
  // The result can be ignored: after the last line Next sets the flags and keys to zero, so the
  // code below goes to neutral and releases whatever is still held.
  g_pScript->Next(s.dirFlags, s.buttons, keys);
  s.dirCode = DirCodeFromFlags(s.dirFlags);
  for (int vk = 1; vk < 256; ++vk) {
    const size_t i = static_cast<size_t>(vk);
    // Only changes reach the shell. A key named on two lines in a row stays down across them
    // without a release in between, and ESCAPE posts its close message once per press, not once
    // per frame.
    if (keys[i] == g_held[i]) continue;
    SetKeyState(vk, keys[i]);
    if (keys[i] && vk == VK_ESCAPE) PostMessage(WM_CLOSE);
  }
  g_held = keys;
}

// Releases the keys the script still holds before forgetting them; otherwise they would stay down
// in the shell's key state with nothing left to release them.
void InputScriptUnload() {
  if (g_pScript)
    for (int vk = 1; vk < 256; ++vk)
      if (g_held[static_cast<size_t>(vk)]) SetKeyState(vk, false);
  g_pScript.reset();
  g_held.reset();
}

}  // namespace k4
