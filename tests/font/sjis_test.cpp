// Walking CP932 text and the code points handed to the rasteriser.
#include <gtest/gtest.h>

#include <string>

#include "base/sjis.h"
#include "gfx/font_sjis.h"

using namespace k4;

namespace {

std::vector<cSjisChar> Walk(std::string_view t) {
  std::vector<cSjisChar> out;
  for (size_t i = 0; i < t.size();) {
    out.push_back(SjisAt(t, i));
    i += static_cast<size_t>(out.back().nBytes);
  }
  return out;
}

TEST(SjisWalk, PairsOnlyALeadByteWithAValidTrailByte) {
  struct Case {
    std::string text;
    std::vector<uint16_t> codes;
  } cases[] = {
      {"A", {'A'}},
      {SJ("あ"), {0x82A0}},
      {std::string("A") + SJ("ａ") + "\nb", {'A', 0x8281, '\n', 'b'}},
      {"\x81", {0x81}},                 // a lead byte at the very end stays one byte
      {"\x81\x0A", {0x81, '\n'}},       // the line break after it is not swallowed
      {"\x81\x7F", {0x81, 0x7F}},       // 0x7F is no trail byte
      {"\xE0\x40", {0xE040}},
      {"\xA0\xFD\xFF", {0xA0, 0xFD, 0xFF}},
      {"\xB1\xDE", {0xB1, 0xDE}},       // half-width katakana are single bytes
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> got;
    for (const cSjisChar& ch : Walk(c.text)) got.push_back(ch.wCode);
    EXPECT_EQ(c.codes, got) << c.text;
  }
}

TEST(SjisWalk, CodePointsComeFromTheCp932Table) {
  struct Case {
    uint16_t code;
    bool dbl;
    uint32_t cp;
  } cases[] = {
      {'A', false, 'A'},       {0x82A0, true, 0x3042},  {0x8160, true, 0xFF5E},  {0x815C, true, 0x2015},
      {0xB1, false, 0xFF71},   {0x889F, true, 0x4E9C},  {0x8140, true, 0x3000},  {0x80, false, 0},
      {0xA0, false, 0},        {0xFD, false, 0},        {0x81, false, 0},        {0x85A0, true, 0},
      {0x41, true, 0},         {0x1234, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cp, SjisToUnicode(c.code, c.dbl)) << std::hex << c.code;
}

TEST(SjisWalk, SingleBytesAreGlyphsBlanksOrInvalid) {
  EXPECT_EQ(eSingleByte::Glyph, SjisSingleKind('A'));
  EXPECT_EQ(eSingleByte::Glyph, SjisSingleKind(0xB1));
  EXPECT_EQ(eSingleByte::Blank, SjisSingleKind('\t'));
  EXPECT_EQ(eSingleByte::Blank, SjisSingleKind(0x7F));
  EXPECT_EQ(eSingleByte::Invalid, SjisSingleKind(0x81));
  EXPECT_EQ(eSingleByte::Invalid, SjisSingleKind(0xFF));
}

}  // namespace
