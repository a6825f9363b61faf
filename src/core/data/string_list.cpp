/*
 * Reads and writes a counted list of strings in a record file. When the data ends early, Read
 * keeps the complete strings it already has and drops the rest.
 */
#include "data/string_list.h"

#include <cstring>

#include "base/log.h"

namespace k4 {

void cStringList::Read(cRecordFile& file) {
  uint32_t n = 0;
  if (!file.GetU32(n)) return;
  // Every string takes at least its length word: a count beyond that is cut.
  size_t room = file.Left() / 4;
  size_t take = n;
  if (take > room) {
    file.NoteProblem(StrPrintf("string list: %u strings, room for %zu", n, room));
    take = room;
  }
  auto& v = vText.raw();
  v.assign(take, std::string());
  for (size_t i = 0; i < take; ++i) {
    uint32_t len = 0;
    if (!file.GetU32(len)) { v.resize(i); return; }
    // Lengths 0 and 1 both mean an empty string, and no bytes follow either.
    if (len <= 1) continue;
    if (len > file.Left()) {
      file.NoteProblem(StrPrintf("string list: string of %u bytes, %zu left in the file", len, file.Left()));
      file.SetShort();
      v.resize(i);
      return;
    }
    const char* p = file.Bytes().data() + file.Pos();
    // The stored length counts the NUL: "abc" has length 4 and strnlen gives 3. An earlier NUL
    // ends the text, yet Skip still passes all len bytes.
    v[i].assign(p, strnlen(p, len));
    file.Skip(len);
    if (g_bStripCR && v[i].find('\r') != std::string::npos) {
      std::string out;
      for (char c : v[i]) if (c != '\r') out.push_back(c);
      v[i].swap(out);
    }
  }
  if (take < n) file.SetShort();
}

void cStringList::Write(cRecordFile& file) {
  file.PutU32(static_cast<uint32_t>(vText.size()));
  for (const std::string& s : vText) {
    size_t len = strnlen(s.data(), s.size());
    file.PutU32(static_cast<uint32_t>(len + 1));
    if (len) {
      file.Put(s.data(), len);
      file.Put("", 1);
    }
  }
}

}  // namespace k4
