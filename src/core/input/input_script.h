// Input scripts for unattended runs (--input FILE): player 1's devices are
// replaced by a text file that says what is held in each frame.
//
// Format (ASCII text, one run of frames per line):
//
//   <frames> <dirFlags> <buttons> [KEY ...]
//
//   frames    how many frames the line lasts, 1 .. 100000000
//   dirFlags  direction bits, 0 .. 15: 1 left, 2 right, 4 up, 8 down
//   buttons   button bits, 0 .. 255: bit i = button i + 1 (1 = button 1, 2 = button 2 ...)
//   KEY       names of further keys held during those frames (case does not
//             matter): A..Z, 0..9, F1..F12, SPACE, ENTER (RETURN), ESCAPE (ESC),
//             SHIFT, CTRL (CONTROL), ALT, TAB, BACKSPACE, LEFT, RIGHT, UP, DOWN,
//             NUMPAD0..NUMPAD9, or VK<n> for the virtual-key number n (0..255)
//
// Numbers are decimal, or hexadecimal with 0x. '#' starts a comment that runs to
// the end of the line; empty lines are skipped. The values of a line are player
// 1's dirFlags and buttons as the readers would have produced them (so the key
// configuration does not matter); the named keys are what the game sees as held
// outside the readers (SPACE pauses, F1/F2 save the replay, ESCAPE closes).
// After the last line nothing is held.
//
// Example:
//   # wait one second, walk right for two seconds, jumping once
//   60 0 0
//   60 2 0
//   5  2 1      # button 1 for 5 frames while walking
//   55 2 0
//   1  0 0 F1   # save the replay
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k4 {

class cInputState;

struct INPUTSCRIPT_LINE {
  int64_t frames = 0;
  uint16_t dirFlags = 0;
  uint16_t buttons = 0;
  std::bitset<256> keys;  // by virtual-key number
  int lineNo = 0;         // in the file, from 1
};

class cInputScript {
 public:
  static constexpr int64_t kMaxLineFrames = 100000000;
  static constexpr size_t kMaxFileBytes = 64u << 20;

  // Parses a whole script. False with a message naming the line on the first
  // error; the script is then empty.
  bool Parse(std::string_view text, std::string* error);
  // Reads a script file ("\" allowed in the path).
  bool Load(const std::string& path, std::string* error);

  // The next frame's values; false (and nothing held) once the script is over.
  bool Next(uint16_t& dirFlags, uint16_t& buttons, std::bitset<256>& keys);
  void Rewind() { m_line = 0; m_used = 0; }
  int64_t TotalFrames() const;
  const std::vector<INPUTSCRIPT_LINE>& Lines() const { return m_lines; }

 private:
  std::vector<INPUTSCRIPT_LINE> m_lines;
  size_t m_line = 0;
  int64_t m_used = 0;
};

// The virtual-key number of a key name of the script (0 when unknown).
int VirtualKeyFromName(std::string_view name);

// The script of this run (loaded once, before the game starts).
bool InputScriptLoad(const std::string& path, std::string* error);
bool InputScriptActive();
// One frame of player 1 from the script: dirFlags, buttons, dirCode, and the
// keyboard state of the named keys. An ESCAPE press asks to close, as the key does.
void InputScriptStep(cInputState& s);
void InputScriptUnload();

}  // namespace k4
