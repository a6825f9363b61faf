// Stage file reader on arbitrary bytes: must end without a crash, a read past
// the end or an unbounded allocation. The readers made per record class must
// give what the table reader gives: the same result, problem and bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "data/record.h"
#include "data/stage.h"

namespace {
struct cOutcome {
  bool ok = false;
  bool threw = false;
  std::string problem;
  std::string bytes;
  bool operator==(const cOutcome&) const = default;
};

cOutcome Read(std::string_view bytes, int tables) {
  k4::g_bTableReader = tables;
  cOutcome out;
  k4::cStageData stage;
  try {
    out.ok = stage.ReadFromBytes(bytes, &out.problem);
    out.bytes = stage.WriteToBytes();
  } catch (const k4::cGuardError&) {
    out.threw = true;
  }
  k4::g_bTableReader = 0;
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!(Read(bytes, 0) == Read(bytes, 1))) std::abort();
  return 0;
}
