// A counted list of strings as the settings records store them: uint32 n, then n
// strings in the record string format (uint32 length counting the NUL, then the
// bytes; an empty string is the length 1 alone). It has no default body of its
// own; records embed it as an inline tail item.
#pragma once
#include <initializer_list>
#include <string>

#include "data/record.h"

namespace k4 {

class cStringList : public cRecordOf<cStringList> {
 public:
  static constexpr const char* kClassName = "cStringList";
  cGuardedVector<std::string> vText;

  cStringList() = default;
  cStringList(std::initializer_list<std::string> init) : vText(init) {}

  void Describe(cLayoutBuilder&) {}
  void Read(cRecordFile& file) override;
  void Write(cRecordFile& file) override;

  int size() const { return vText.size(); }
  std::string& operator[](long long i) { return vText[i]; }
  const std::string& operator[](long long i) const { return vText[i]; }
  bool operator==(const cStringList& o) const { return vText == o.vText; }
};

}  // namespace k4
