// Readers made per record class from the class's own Describe.
//
// A class whose Describe is a template over the builder,
//
//   template <class B> void cThing::Describe(B& b) { b.Field(K4_F(nWidth)); ... }
//   template void cThing::Describe(cLayoutBuilder&);
//   void cThing::Read(cRecordFile& file) { ReadDirect(*this, file); /* fix-ups */ }
//
// reads its body by walking its declarations at compile time: three passes over
// Describe (fields, strings, tail items) become straight-line code for the class,
// with the member types known, instead of a walk over the run-time tables.
//
// The tables still decide the path: when the file holds exactly the fields and
// strings of the tables selected for its version (the common case), the passes
// read them; otherwise the table reader (cRecord::ReadFields, ReadStrings) does,
// with its reports and faults. The tail items are read by the same functions as
// the tables use. Every byte read, every problem noted and every fault are the
// same as with cRecord::Read.
//
// Include this header only in the file that defines the class's Describe and
// Read, after Describe.
#pragma once
#include <cstring>
#include <string>
#include <type_traits>

#include "data/record.h"

namespace k4 {
namespace detail {

// A pass takes the declarations it reads and ignores the others.
struct cDescribeIgnore {
  template <class T>
  void Field(const char*, T&, uint32_t = 0) {}
  void String(const char*, std::string&, uint32_t = 0) {}
  template <class T>
  void Value(const char*, T&, uint32_t = 0) {}
  template <class V>
  void PodList(const char*, V&, uint32_t = 0) {}
  template <class V>
  void RecordList(const char*, V&, bool = false, uint32_t = 0) {}
  template <class P>
  void Optional(const char*, P&, uint32_t = 0) {}
  template <class R>
  void Inline(const char*, R&, uint32_t = 0) {}
  void Constant(const char*, uint32_t, uint32_t = 0) {}
};

// The fields, from bytes already checked to hold all of them.
struct cFieldPass : cDescribeIgnore {
  const char* p;
  uint32_t version;
  cFieldPass(const char* src, uint32_t v) : p(src), version(v) {}
  template <class T>
  void Field(const char*, T& member, uint32_t since = 0) {
    if (version < since) return;
    if constexpr (std::is_scalar_v<T>) {
      // A typed store: the compiler may keep p in a register across it.
      T v;
      std::memcpy(&v, p, sizeof(T));
      member = v;
    } else {
      std::memcpy(&member, p, sizeof(T));  // a fixed array
    }
    p += sizeof(T);
  }
};

// The strings, once their count has matched.
struct cStringPass : cDescribeIgnore {
  cRecordFile& file;
  uint32_t version;
  const char* cls;
  cStringPass(cRecordFile& f, uint32_t v, const char* c) : file(f), version(v), cls(c) {}
  void String(const char*, std::string& member, uint32_t since = 0) {
    if (version < since || file.Stopped()) return;
    ReadString(file, member, cls);
  }
};

// The tail items, in declaration order; an item newer than the file is skipped,
// and nothing is read once the file has stopped.
struct cTailPass : cDescribeIgnore {
  const cRecord& self;
  cRecordFile& file;
  uint32_t version;
  cTailPass(const cRecord& s, cRecordFile& f, uint32_t v) : self(s), file(f), version(v) {}
  bool Go(uint32_t since) const { return version >= since && !file.Stopped(); }
  template <class T>
  void Value(const char*, T& member, uint32_t since = 0) {
    if (Go(since)) file.Get(&member, sizeof(T));
  }
  template <class V>
  void PodList(const char* name, V& member, uint32_t since = 0) {
    if (Go(since)) cPodOps<V>::ReadMember(self, member, name, file);
  }
  template <class V>
  void RecordList(const char* name, V& member, bool prefixed = false, uint32_t since = 0) {
    if (Go(since)) cListOps<V>::ReadMember(self, member, name, prefixed, file);
  }
  template <class P>
  void Optional(const char*, P& member, uint32_t since = 0) {
    if (Go(since)) cOptOps<P>::ReadMember(member, file);
  }
  template <class R>
  void Inline(const char*, R& member, uint32_t since = 0) {
    if (Go(since)) ReadElement(member, file, false);
  }
  void Constant(const char*, uint32_t, uint32_t since = 0) {
    if (Go(since)) ReadConstantWord(file);
  }
};

inline uint32_t U32At(const char* p) {
  uint32_t n;
  std::memcpy(&n, p, 4);
  return n;
}

}  // namespace detail

// Reads the body of `self` (fields, strings, tail items) as cRecord::Read does.
template <class T>
[[gnu::flatten]] void ReadDirect(T& self, cRecordFile& file) {
  cRecord& base = self;
  if (g_bTableReader) return base.cRecord::Read(file);
  const uint32_t version = g_dwFileVersion;
  if (!base.m_pLayout || base.m_dwLayoutVersion != version) self.T::Setup(version);
  const cRecordLayout& L = *base.m_pLayout;
  const char* at = file.Cursor();
  if (file.Left() >= 8 + L.nFieldBytes && detail::U32At(at) == L.nFields &&
      detail::U32At(at + 4 + L.nFieldBytes) == L.nStrings) {
    // Both counts as the tables expect: the fields, then the strings.
    detail::cFieldPass fields(at + 4, version);
    self.Describe(fields);
    file.Advance(8 + L.nFieldBytes);
    detail::cStringPass strings(file, version, L.szClass);
    self.Describe(strings);
  } else {
    base.ReadFields(file);
    base.ReadStrings(file);
  }
  if (g_bStripCR || g_dwDataVersion != version) base.EndBody();
  detail::cTailPass tail(self, file, version);
  self.Describe(tail);
}

}  // namespace k4
