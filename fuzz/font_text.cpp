// Arbitrary bytes as text: measured and drawn by a cached, a direct and a
// proportional font and as fixed-grid text, on a software surface. Lone lead
// bytes, bad trail bytes and control codes must never read past the text or
// draw outside the surfaces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/sjis.h"
#include "gfx/dd.h"
#include "gfx/font.h"

namespace {

struct cSetup {
  k4::Font cached, direct, proportional;
  k4::DDSURFACEDATA target, sheet;
  cSetup() {
    k4::DDInit(false, nullptr, 640, 480, 8, false, true, 1, 60, false, nullptr, nullptr, 0);
    k4::DDSetTransmit(0xFF, 0x00, 0xFF);
    const char* face = SJ("ＭＳ ゴシック");
    cached.Init(face, 8, 16, 16, 16, 200, nullptr, 0, 0, nullptr, 1);
    direct.Init(face, 5, 10, 10, 10, 201, nullptr, 0, 0, nullptr, 0);
    direct.bCenter = true;
    proportional.Init(face, 8, 16, 0, 18, 202, nullptr, 0, 0, nullptr, 0);
    k4::DDCreateSurface(&target, 320, 96, 1, 1, 0);
    k4::DDCreateSurface(&sheet, 128, 160, 1, 1, 0);
  }
};

}  // namespace

// fontconfig keeps a few blocks of its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cSetup s;
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL when drawn
  const int x = size ? static_cast<int8_t>(data[0]) : 0;
  int w = 0, h = 0;
  for (k4::Font* f : {&s.cached, &s.direct, &s.proportional}) {
    f->Measure(text.c_str(), &w, &h);
    f->Draw(&s.target, x, 4, text.c_str());
  }
  s.cached.DrawBox(&s.target, 10000, 10000, 0, 0, text.c_str(), 3);
  k4::DDTextOut(&s.target, x, 0, 8, 16, &s.sheet, text.c_str());
  return 0;
}
