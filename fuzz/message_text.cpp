// Any bytes as a message text: the variable escapes substituted, the window
// measured, and the text drawn into a window of that size. Lone lead bytes,
// escapes running to the end and huge numbers must never read past the text,
// hang or draw outside the surface.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/sjis.h"
#include "gfx/dd.h"
#include "gfx/font.h"
#include "stage/present.h"

namespace {

struct cSetup {
  k4::Font font;
  cSetup() {
    k4::DDInit(false, nullptr, 640, 480, 8, false, true, 1, 60, false, nullptr, nullptr, 0);
    k4::DDSetTransmit(0xFF, 0x00, 0xFF);
    font.Init(SJ("ＭＳ ゴシック"), 8, 16, 0, 16, 200, nullptr, 0, 0, nullptr, 0);
  }
};

}  // namespace

// fontconfig keeps a few blocks of its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cSetup s;
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = k4::SubstituteVariables(text, [&](bool common, int n) {
    return static_cast<int32_t>((common ? 1 : -1) * n * 2147483);
  });
  // The message window's size and picture (the program's windows use the medium font).
  const std::string drawn = shown.substr(0, shown.find('\0'));
  int w = 0, h = 0;
  s.font.Measure(drawn.c_str(), &w, &h);
  k4::MessageWindowSize(shown, w, h);
  if (w > 0 && h > 0 && w <= 4096 && h <= 4096) {
    k4::DDSURFACEDATA sd;
    if (k4::DDCreateSurface(&sd, w, h, 1, 1, 0)) s.font.Draw(&sd, 1, 1, drawn.c_str());
    k4::DDReleaseSurface(&sd);
  }
  return 0;
}
