// Byte-by-byte fixture writer for the System settings and player-file tests:
// every value is spelled out in little-endian order here, never produced by the
// code under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/sjis.h"

namespace k4systest {

class cBytes {
 public:
  cBytes& u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); return *this; }
  cBytes& i16(int v) { return u8(static_cast<unsigned>(v)).u8(static_cast<unsigned>(v) >> 8); }
  cBytes& u32(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
  cBytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  // A stored string: uint32 length with the NUL, the bytes and the NUL (empty: just 1).
  cBytes& str(const std::string& t) {
    if (t.empty()) return u32(1);
    u32(static_cast<uint32_t>(t.size() + 1));
    s += t;
    return u8(0);
  }
  // A text written in UTF-8 here, stored as CP932.
  cBytes& sj(const char* utf8) { return str(k4::Utf8ToSjis(utf8)); }
  cBytes& raw(const std::string& t) { s += t; return *this; }
  size_t size() const { return s.size(); }
  operator std::string() const { return s; }
  operator std::string_view() const { return s; }
  std::string s;
};

}  // namespace k4systest
