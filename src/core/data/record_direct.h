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

// The file's position kept in registers while a record's strings and tail are
// read: the record's own members are written in between, and through them the
// compiler would otherwise load the file's position again for every word. The
// file sees the position again (Sync) before anything else reads from it, and
// the cursor takes it back (Load) after.
struct cCursor {
  cRecordFile& file;
  const char* p;
  const char* end;
  explicit cCursor(cRecordFile& f) : file(f), p(f.Cursor()), end(f.End()) {}
  void Sync() { file.MoveTo(p); }
  void Load() { p = file.Cursor(), end = file.End(); }
  // The next word; false, with nothing read, when the file has stopped (a
  // stopped file has no bytes left) or ends here (noted by the file).
  [[gnu::always_inline]] bool Word(uint32_t& v) {
    if (end - p >= 4) {
      std::memcpy(&v, p, 4);
      p += 4;
      return true;
    }
    const int64_t r = SlowWord(file, p);
    Load();
    if (r < 0) return false;
    v = static_cast<uint32_t>(r);
    return true;
  }
  // (Takes the position by value: the cursor itself stays in registers.)
  [[gnu::noinline]] static int64_t SlowWord(cRecordFile& f, const char* at) {
    f.MoveTo(at);
    uint32_t v = 0;
    if (f.Stopped() || !f.GetU32(v)) return -1;
    return v;
  }
};

// The strings, once their count has matched.
struct cStringPass : cDescribeIgnore {
  cCursor& at;
  uint32_t version;
  const char* cls;
  cStringPass(cCursor& c, uint32_t v, const char* k) : at(c), version(v), cls(k) {}
  void String(const char*, std::string& member, uint32_t since = 0) {
    if (version < since) return;
    uint32_t len;
    if (!at.Word(len)) return;
    const size_t used = TakeString(member, at.p, static_cast<size_t>(at.end - at.p), len);
    if (used != kStringPastEnd) {
      at.p += used;
      return;
    }
    at.Sync();
    StringPastEnd(at.file, cls, len);
    at.Load();
  }
};

// The tail items, in declaration order; an item newer than the file is skipped,
// and nothing is read once the file has stopped.
struct cTailPass : cDescribeIgnore {
  const cRecord& self;
  cCursor& at;
  uint32_t version;
  cTailPass(const cRecord& s, cCursor& c, uint32_t v) : self(s), at(c), version(v) {}
  template <class T>
  void Value(const char*, T& member, uint32_t since = 0) {
    if (version < since) return;
    if (static_cast<size_t>(at.end - at.p) >= sizeof(T)) {
      std::memcpy(&member, at.p, sizeof(T));
      at.p += sizeof(T);
      return;
    }
    at.Sync();
    if (!at.file.Stopped()) at.file.Get(&member, sizeof(T));
    at.Load();
  }
  template <class V>
  void PodList(const char* name, V& member, uint32_t since = 0) {
    using T = typename V::value_type;
    uint32_t n;
    if (version < since || !at.Word(n)) return;
    if (n <= static_cast<size_t>(at.end - at.p) / sizeof(T)) {
      cPodOps<V>::Assign(&member, at.p, n);
      at.p += n * sizeof(T);
      return;
    }
    at.Sync();
    cPodOps<V>::ReadPastEnd(self, member, name, at.file, n);
    at.Load();
  }
  template <class V>
  void RecordList(const char* name, V& member, bool prefixed = false, uint32_t since = 0) {
    uint32_t n;
    if (version < since || !at.Word(n)) return;
    if (n == 0 && member.empty()) return;  // the common empty list
    at.Sync();
    cListOps<V>::ReadList(&member, at.file, n, prefixed, self.ClassName(), name);
    at.Load();
  }
  template <class P>
  void Optional(const char*, P& member, uint32_t since = 0) {
    uint32_t flag;
    if (version < since || !at.Word(flag)) return;
    if (flag == 0) {
      if (member) member.reset();
      return;
    }
    at.Sync();
    cOptOps<P>::MakeAndRead(member, at.file);
    at.Load();
  }
  template <class R>
  void Inline(const char*, R& member, uint32_t since = 0) {
    if (version < since) return;
    at.Sync();
    if (!at.file.Stopped()) ReadElement(member, at.file, false);
    at.Load();
  }
  void Constant(const char*, uint32_t, uint32_t since = 0) {
    if (version < since) return;
    at.Sync();
    if (!at.file.Stopped()) ReadConstantWord(at.file);
    at.Load();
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
  if (!base.LayoutKept(version)) self.T::Setup(version);
  const cRecordLayout& L = *base.m_pLayout;
  detail::cCursor cur(file);
  if (static_cast<size_t>(cur.end - cur.p) >= 8 + L.nFieldBytes && detail::U32At(cur.p) == L.nFields &&
      detail::U32At(cur.p + 4 + L.nFieldBytes) == L.nStrings) {
    // Both counts as the tables expect: the fields, then the strings.
    detail::cFieldPass fields(cur.p + 4, version);
    self.Describe(fields);
    cur.p += 8 + L.nFieldBytes;
    detail::cStringPass strings(cur, version, L.szClass);
    self.Describe(strings);
  } else {
    base.ReadFields(file);
    base.ReadStrings(file);
    cur.Load();
  }
  if (g_bStripCR || g_dwDataVersion != version) base.EndBody();
  detail::cTailPass tail(self, cur, version);
  self.Describe(tail);
  cur.Sync();
}

}  // namespace k4
