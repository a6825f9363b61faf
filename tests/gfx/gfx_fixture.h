// Small pictures written as BMP files and an engine started on a scratch project.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/dd.h"

namespace k4test {

// Encodes a BMP: indexed (bpp ≤ 8, value = palette index) or RGB (24/32, value = 0xRRGGBB).
inline std::vector<uint8_t> MakeBmp(int w, int h, int bpp, const std::vector<uint32_t>& colors,
                                    const std::function<uint32_t(int, int)>& px, bool topDown = false) {
  // Rows are padded to whole 32-bit words: 13 pixels at 24 bits are 312 bits, (312 + 31) / 32 = 10
  // words, 40 bytes.
  const int stride = ((w * bpp + 31) / 32) * 4;
  const int ncol = bpp <= 8 ? static_cast<int>(colors.size()) : 0;
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(ncol) * 4;
  // Starts as zeros, which the code below relies on: header fields it does not set, such as
  // compression, stay 0, row padding is 0, and the 1 and 4 bit cases only OR bits in.
  std::vector<uint8_t> b(off + static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 255; b[at + 1] = (v >> 8) & 255; };
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = (v >> (8 * i)) & 255; };
  b[0] = 'B'; b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, off);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A negative height marks a file whose first stored row is the top one.
  put32(22, static_cast<uint32_t>(topDown ? -h : h));
  put16(26, 1);
  put16(28, static_cast<uint32_t>(bpp));
  put32(46, static_cast<uint32_t>(ncol));
  for (int i = 0; i < ncol; ++i) {
    const uint32_t c = colors[static_cast<size_t>(i)];
    // A colour table entry is blue, green, red and a fourth byte that stays 0.
    b[54 + static_cast<size_t>(i) * 4] = c & 255;
    b[55 + static_cast<size_t>(i) * 4] = (c >> 8) & 255;
    b[56 + static_cast<size_t>(i) * 4] = (c >> 16) & 255;
  }
  for (int y = 0; y < h; ++y) {
    // Bottom-up files store the last row first, so with h = 5 the top row y = 0 is written as
    // stored row 4.
    uint8_t* row = &b[off + static_cast<size_t>(stride) * static_cast<size_t>(topDown ? y : h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      const uint32_t v = px(x, y);
      switch (bpp) {
        // The leftmost pixel takes the highest bit, so x = 0 goes to bit 7; with 4 bits it takes
        // the upper half of the byte.
        case 1: row[x >> 3] |= static_cast<uint8_t>((v & 1) << (7 - (x & 7))); break;
        case 4: row[x >> 1] |= static_cast<uint8_t>((x & 1) ? (v & 15) : ((v & 15) << 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 24: row[x * 3] = v & 255; row[x * 3 + 1] = (v >> 8) & 255; row[x * 3 + 2] = (v >> 16) & 255; break;
        // put32 expects an offset from the start of the file, so the row pointer is turned back
        // into one.
        default: put32(static_cast<size_t>(row - b.data()) + static_cast<size_t>(x) * 4, v); break;
      }
    }
  }
  return b;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  // Makes missing folders first, so a test can write "bmp/plt/Palette.bmp" into an empty project.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadText(const std::string& path) {
  // Binary mode keeps the CP932 bytes of the log as they are. A file that cannot be opened gives
  // an empty string.
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Remembers message boxes instead of showing them.
class cBoxRecorder : public k4::cHost {
 public:
  int MessageBox(const char* text, const char* caption, uint32_t) override {
    aText.push_back(text);
    aCaption.push_back(caption);
    return 1;
  }
  // Text and caption of one box share the same position in both lists.
  std::vector<std::string> aText, aCaption;
};

// The test palette: entry i = (i, 255 - i, i / 2); entry 0 is the transparent colour magenta.
inline std::vector<uint32_t> TestColors() {
  std::vector<uint32_t> c(256);
  // Red rises with i, so no two entries are equal: entry 5 is 0x05FA02 and entry 255 is 0xFF007F.
  // None of them is magenta, which leaves entry 0 as the only match for the transparent colour.
  for (int i = 0; i < 256; ++i) c[static_cast<size_t>(i)] = (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(255 - i) << 8) | static_cast<uint32_t>(i / 2);
  c[0] = 0xFF00FF;
  return c;
}

// A scratch project folder with a report log; the engine is released at the end.
class cGfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep tests that run at the same time out of each other's
    // folder.
    dir = std::filesystem::temp_directory_path() /
          ("k4gfx_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    k4::g_shell.szProjectDir = dir.string() + "/";
    report = (dir / "Report_Game.txt").string();
    // Opened before any engine call, so that messages from a failed start can be read through Log
    // as well.
    k4::ReportCreate(report.c_str());
    k4::SetHost(&boxes);
    // The palette picture: 8-bit, entry 0 magenta at the top-left.
    Write("bmp/plt/Palette.bmp", MakeBmp(16, 24, 8, TestColors(), [](int x, int y) {
            // The top 8 rows are index 0. Below them the 16 x 16 block counts through the palette:
            // (0, 8) is 0 and (15, 23) is 15 * 16 + 15 = 255.
            return static_cast<uint32_t>(y >= 8 ? (y - 8) * 16 + x : 0);
          }));
  }
  void TearDown() override {
    // The engine goes first, while the device and the message box host are still attached; both
    // are objects of the fixture.
    k4::DDRelease();
    k4::GfxSetDevice(nullptr);
    k4::SetHost(nullptr);
    k4::ResetLog();
    // With an error code a folder that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Write(const std::string& rel, const std::vector<uint8_t>& data) { WriteFile(dir / rel, data); }
  // Reads the file afresh on each call, so a test can check that a message is missing and later
  // that it has appeared.
  std::string Log() { return ReadText(report); }
  // Starts the engine and sets the palette and transparent colour from the palette picture.
  void Start(bool accel, int bpp, k4::DDSURFACEDATA* surfaces = nullptr, const k4::DDSURFACEDESCRIPTOR* desc = nullptr,
             int count = 0) {
    ASSERT_TRUE(k4::DDInit(accel, nullptr, 640, 480, bpp, false, true, 1, 60, false, surfaces, desc, count));
    ASSERT_TRUE(k4::DDLoadPaletteFromFile(k4::g_aPalette, "bmp\\plt\\Palette.bmp"));
    ASSERT_TRUE(k4::DDSetTransmit("bmp\\plt\\Palette.bmp"));
  }

  std::filesystem::path dir;
  std::string report;
  cBoxRecorder boxes;
};

}  // namespace k4test
