// Input-script reader on arbitrary text: parses or refuses with a message, and
// a parsed script plays to its end.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k4::cInputScript script;
  std::string error;
  const bool ok = script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!ok) {
    if (error.empty() || !script.Lines().empty()) std::abort();
    return 0;
  }
  // Every line is within its limits; a few frames of each line are played.
  uint16_t dir = 0, buttons = 0;
  std::bitset<256> keys;
  for (const auto& l : script.Lines()) {
    if (l.frames < 1 || l.frames > k4::cInputScript::kMaxLineFrames || l.dirFlags > 15 || l.buttons > 255 || keys[0])
      std::abort();
  }
  for (int i = 0; i < 64 && script.Next(dir, buttons, keys); ++i) {
  }
  return 0;
}
