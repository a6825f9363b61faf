// The persistent record: every data file of a project and of the player is a
// stream of records that describe their own persistent members.
//
// Byte format (little-endian):
//   file   = uint32 data version of the writer, then the top-level body
//   body   = uint32 F, F field entries (count x size raw bytes each, no padding),
//            uint32 S, S strings (uint32 L counting the NUL, then L bytes;
//            an empty string is L = 1 and no bytes),
//            then the record's tail items (below) in declaration order.
//
// Declaring a record
// ------------------
//   class cThing : public cRecordOf<cThing> {
//    public:
//     int32_t nWidth = 0;
//     int16_t nAngle = 0;
//     uint8_t bMirror = 1;                  // class default
//     std::string szName;
//     cGuardedVector<uint8_t> vInherit;
//     cGuardedVector<cFlow> vFlows;
//     void Describe(cLayoutBuilder& b) {
//       b.Field(K4_F(nWidth));
//       b.Field(K4_F(nAngle));
//       b.Field(K4_F(bMirror), 158);        // exists from data version 158
//       b.String(K4_F(szName));
//       b.PodList(K4_F(vInherit));          // tail: uint32 n + n bytes
//       b.RecordList(K4_F(vFlows));         // tail: uint32 n + n records
//     }
//     void Read(cRecordFile& f) override { cRecord::Read(f); /* fix-ups */ }
//   };
//
// A class whose stage files hold many of it can also have a reader made from
// its Describe at compile time (record_direct.h); it reads the same bytes.
//
// Describe is called once per class; the layout it produces holds member
// offsets, so records copy and move with the ordinary C++ operations and the
// tables always describe the object they belong to. Setup(version) selects the
// entries that existed at that version (entry.since <= version), in
// declaration (= file) order. Members are initialised by their C++ initialisers,
// which are the class defaults; Reset() zeroes the registered fields.
//
// Tail items are the data a record writes after its default body (coordinates,
// counted lists of bytes or integers, counted lists of nested records, optional
// sub-records, embedded record bodies, constant words). Declaring them lets the
// base Read/Write handle them and lets tools walk every record generically.
// A tail item with a since version is read only from files of that version or
// later, and written only by a writer of that version or later.
//
// Bad input: every read is bounded by the bytes left in the file. A short file
// leaves the remaining members as they were and marks the file short; counts are
// capped by the bytes left, so a corrupt count never allocates more than the file
// could hold. A field or string count above the registered table logs the guarded
// access line "err V[%d] ( %d , %d )", requests the close, and reads into entry 0.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/guarded.h"

// Name and member in one go: b.Field(K4_F(nWidth)).
#define K4_F(member) #member, member

namespace k4 {

class cRecord;
class cRecordFile;

constexpr uint32_t DATA_VERSION = 722;
// The current data version (722), written into every file.
extern uint32_t g_dwDataVersion;
// Version word of the record file most recently opened; all reads and fix-ups use it.
extern uint32_t g_dwFileVersion;
// Non-zero: every CR byte is removed from every string read.
extern int g_bStripCR;
// Non-zero: every record is read through its tables, also where a reader made
// for its class exists (record_direct.h). Both give the same result; tests and
// the fuzz targets compare them.
extern int g_bTableReader;

// ---------------------------------------------------------------------------
// Layout description

enum class eFieldType : uint8_t { I8, U8, I16, U16, I32, U32, I64, U64, F64 };
const char* FieldTypeName(eFieldType t);  // "i8", "u8", ..., "f64"
uint8_t FieldTypeSize(eFieldType t);

template <class T>
constexpr eFieldType FieldTypeOf() {
  if constexpr (std::is_same_v<T, double>) return eFieldType::F64;
  else if constexpr (std::is_same_v<T, bool>) static_assert(!sizeof(T), "bool is not a record field");
  else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "record fields are integers or double");
    using U = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
    using V = typename U::type;
    constexpr bool s = std::is_signed_v<V>;
    if constexpr (sizeof(V) == 1) return s ? eFieldType::I8 : eFieldType::U8;
    else if constexpr (sizeof(V) == 2) return s ? eFieldType::I16 : eFieldType::U16;
    else if constexpr (sizeof(V) == 4) return s ? eFieldType::I32 : eFieldType::U32;
    else return s ? eFieldType::I64 : eFieldType::U64;
  }
}

// One entry of the field table.
struct RECFIELD {
  const char* szName;
  uint32_t dwSince;   // first data version with this field (0: always)
  uint32_t nOffset;   // from the cRecord sub-object
  int32_t nCount;     // 1 for a scalar, N for a fixed array
  uint8_t nSize;      // bytes per element
  eFieldType type;
};

// One entry of the string table.
struct RECSTRING {
  const char* szName;
  uint32_t dwSince;
  uint32_t nOffset;   // of a std::string member
};

// Operations on a list or sub-record member, generated per member type.
struct cTailOps {
  size_t (*size)(const void* member) = nullptr;
  void (*resize)(void* member, size_t n) = nullptr;
  void* (*data)(void* member) = nullptr;            // pod lists: element storage
  cRecord* (*at)(void* member, size_t i) = nullptr; // record lists; sub-records (i ignored)
  cRecord* (*make)(void* member) = nullptr;         // optional sub-record: create a default one
  void (*clear)(void* member) = nullptr;            // optional sub-record: drop it
  void (*reserve)(void* member, size_t n) = nullptr;  // record lists
  // Record lists: reads n records (the count is read) into the list, in place.
  void (*readList)(void* member, cRecordFile& file, uint32_t n, bool prefixed, const char* cls,
                   const char* name) = nullptr;
  // Optional sub-record read from a file: create a default one in the file's pool.
  cRecord* (*makeIn)(void* member, cRecordFile& file) = nullptr;
  // Pod lists: n elements from src (file bytes, any alignment).
  void (*assign)(void* member, const char* src, size_t n) = nullptr;
};

struct cTailStep;
// Reads one step of a record's tail items (see cTailStep).
using TailReadFn = void (*)(cRecord& self, const cTailStep& step, cRecordFile& file);

enum class eTailKind : uint8_t {
  Value,        // count x size raw bytes (like a field)
  PodList,      // uint32 n, then n elements of one integer type
  RecordList,   // uint32 n, then n record bodies
  PrefixedList, // uint32 n, then n times: uint32 0 and a record body
  Optional,     // uint32 0/1, then the record body when 1
  Inline,       // one record body
  Constant,     // uint32 constant (written as dwConst, read and ignored)
};

struct RECTAIL {
  eTailKind kind;
  const char* szName;
  uint32_t dwSince;   // read only from files of this version or later
  uint32_t nOffset;
  eFieldType type;    // Value, PodList: element type
  int32_t nCount;     // Value: elements
  uint32_t dwConst;   // Constant
  const cTailOps* ops;
  TailReadFn read;    // reads the item from a file (made by the builder for the member's type)
};

// What the reader does for the tail items: one step per item, except that
// Value items lying back to back in the object as in the file (and existing
// from the same version) are read with one copy.
struct cTailStep {
  TailReadFn read;
  uint32_t dwSince;
  uint32_t nOffset;     // of the (first) member
  uint32_t nBytes;      // Value: the bytes of all its items
  uint32_t nFirst;      // the items of the step: tails[nFirst, nLast)
  uint32_t nLast;
  bool bPrefixed;       // PrefixedList
  const char* szName;   // of the first item
};

// Consecutive fields that lie back to back in the object as in the file: read
// with one copy.
struct cFieldRun {
  uint32_t nOffset;
  uint32_t nBytes;
};

struct cRecordLayout {
  const char* szClass = "";
  size_t nFieldBytes = 0;  // sum of count x size over the fields
  std::vector<cFieldRun> runs;
  std::vector<RECFIELD> fields;
  std::vector<RECSTRING> strings;
  std::vector<RECTAIL> tails;
  std::vector<cTailStep> steps;  // made from tails by BuildTailSteps
  uint32_t nFields = 0;          // fields.size()
  uint32_t nStrings = 0;         // strings.size()
};

// The reader's steps for layout.tails.
void BuildTailSteps(cRecordLayout& layout);

template <class V> struct cPodOps;
template <class V> struct cListOps;
template <class P> struct cOptOps;
const cTailOps* InlineOps();

namespace detail {
// A constant word of the tail (a trailer): read and ignored.
void ReadConstantWord(cRecordFile& file);
void ReadValues(cRecord& self, const cTailStep& step, cRecordFile& file);
void ReadConstant(cRecord& self, const cTailStep& step, cRecordFile& file);
void ReadInline(cRecord& self, const cTailStep& step, cRecordFile& file);
}  // namespace detail

// Collects the declarations of one class (relative to its cRecord sub-object).
class cLayoutBuilder {
 public:
  cLayoutBuilder(cRecordLayout& out, const cRecord* base) : m_out(out), m_base(reinterpret_cast<const char*>(base)) {}

  template <class T>
  void Field(const char* name, T& member, uint32_t since = 0) {
    m_out.fields.push_back({name, since, Off(&member), 1, static_cast<uint8_t>(sizeof(T)), FieldTypeOf<T>()});
  }
  template <class T, size_t N>
  void Field(const char* name, T (&member)[N], uint32_t since = 0) {
    m_out.fields.push_back({name, since, Off(&member), static_cast<int32_t>(N), static_cast<uint8_t>(sizeof(T)), FieldTypeOf<T>()});
  }
  template <class T, size_t N>
  void Field(const char* name, std::array<T, N>& member, uint32_t since = 0) {
    m_out.fields.push_back({name, since, Off(&member), static_cast<int32_t>(N), static_cast<uint8_t>(sizeof(T)), FieldTypeOf<T>()});
  }
  void String(const char* name, std::string& member, uint32_t since = 0) {
    m_out.strings.push_back({name, since, Off(&member)});
  }
  // Tail: a plain value after the body.
  template <class T>
  void Value(const char* name, T& member, uint32_t since = 0) {
    m_out.tails.push_back({eTailKind::Value, name, since, Off(&member), FieldTypeOf<T>(), 1, 0, nullptr, &detail::ReadValues});
  }
  // Tail: uint32 count and that many integers (cGuardedVector<int> etc.).
  template <class V>
  void PodList(const char* name, V& member, uint32_t since = 0) {
    using T = typename V::value_type;
    m_out.tails.push_back({eTailKind::PodList, name, since, Off(&member), FieldTypeOf<T>(), 0, 0, &cPodOps<V>::ops,
                           &cPodOps<V>::ReadTail});
  }
  // Tail: uint32 count and that many records; prefixed: each preceded by a uint32 0.
  template <class V>
  void RecordList(const char* name, V& member, bool prefixed = false, uint32_t since = 0) {
    m_out.tails.push_back({prefixed ? eTailKind::PrefixedList : eTailKind::RecordList, name, since, Off(&member),
                           eFieldType::U8, 0, 0, &cListOps<V>::ops, &cListOps<V>::ReadTail});
  }
  // Tail: uint32 0/1 and, when 1, the record (std::shared_ptr<T> member).
  template <class P>
  void Optional(const char* name, P& member, uint32_t since = 0) {
    m_out.tails.push_back({eTailKind::Optional, name, since, Off(&member), eFieldType::U8, 0, 0, &cOptOps<P>::ops,
                           &cOptOps<P>::ReadTail});
  }
  // Tail: the body of an embedded record member.
  void Inline(const char* name, cRecord& member, uint32_t since = 0);
  // Tail: a constant uint32 (a trailer).
  void Constant(const char* name, uint32_t value, uint32_t since = 0) {
    m_out.tails.push_back({eTailKind::Constant, name, since, 0, eFieldType::U32, 1, value, nullptr, &detail::ReadConstant});
  }

 private:
  uint32_t Off(const void* p) const { return static_cast<uint32_t>(reinterpret_cast<const char*>(p) - m_base); }
  cRecordLayout& m_out;
  const char* m_base;
};

// ---------------------------------------------------------------------------
// Kept memory blocks

// The blocks of freed pools and the buffers of closed files are kept (up to a
// limit) and given to the next pool or file that needs a block of about their
// size: a stage loaded again, or the next one, reuses memory the system has
// already mapped instead of touching fresh pages. Any thread.
class cBlockCache {
 public:
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  static constexpr size_t kMinBlock = 64 * 1024;  // smaller blocks are not kept
  static constexpr size_t kMaxBlocks = 4096;
  // A kept block of at least `bytes` (and not over twice that); its size in
  // `size`. Null when none fits.
  static char* Take(size_t bytes, size_t& size);
  // Keeps a block of `size` bytes, or frees it when it is small or the limits
  // would be passed. The block came from Take or TakeOrNew, with that size.
  static void Give(char* block, size_t size);
  // A block from the cache, or a new one: of exactly `bytes`, or from 1 MB on
  // of whole huge pages (2 MB each). Its size in `size`.
  static char* TakeOrNew(size_t bytes, size_t& size);
  static size_t KeptBytes();
  // Frees every kept block (tests, and a player that wants its memory back).
  static void Release();
};

// A buffer taken from the block cache and given back when it goes.
class cCachedBuffer {
 public:
  cCachedBuffer() = default;
  explicit cCachedBuffer(size_t bytes) { m_p = cBlockCache::TakeOrNew(bytes, m_size); }
  cCachedBuffer(const cCachedBuffer&) = delete;
  cCachedBuffer& operator=(const cCachedBuffer&) = delete;
  ~cCachedBuffer() { reset(); }
  char* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void reset() {
    if (m_p) cBlockCache::Give(m_p, m_size);
    m_p = nullptr;
    m_size = 0;
  }
  cCachedBuffer& operator=(cCachedBuffer&& o) noexcept {
    if (this != &o) {
      reset();
      m_p = o.m_p, m_size = o.m_size;
      o.m_p = nullptr, o.m_size = 0;
    }
    return *this;
  }

 private:
  char* m_p = nullptr;
  size_t m_size = 0;
};

// ---------------------------------------------------------------------------
// Sub-record pool

// Memory for the optional sub-records and the nested record lists of one file
// read: they are cut from large blocks instead of being allocated one by one.
// The file being read, every sub-record cut from the pool and every list
// allocator that refers to it hold a reference; the blocks are freed when the
// last one goes, whichever thread that happens on.
// The pool is open while its file is read, on the reading thread (nothing read
// from the file reaches another thread before the file is closed). While open,
// references are counted without atomic operations; Close() adds them to the
// shared count.
class cRecordPool {
 public:
  static cRecordPool* Create();   // one reference, the caller's
  void AddRef() {
    if (m_bOpen) ++m_nOpenRefs;
    else m_refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() {
    // While open the file's own reference keeps the pool.
    if (m_bOpen) --m_nOpenRefs;
    else ReleaseShared();
  }
  // Reading thread only, while open. Never null (throws std::bad_alloc like operator new).
  void* Allocate(size_t bytes, size_t align) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(m_cur) + align - 1) & ~(uintptr_t{align} - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_end);
    if (m_cur && at <= end && bytes <= end - at) {
      m_cur = reinterpret_cast<char*>(at) + bytes;
      return reinterpret_cast<char*>(at);
    }
    return AllocateInNewBlock(bytes);
  }
  bool Open() const { return m_bOpen; }
  // The file is closed: nothing more is cut from the pool.
  void Close() {
    m_bOpen = false;
    m_refs.fetch_add(m_nOpenRefs, std::memory_order_relaxed);
    m_nOpenRefs = 0;
  }
  // Whether p was cut from this pool.
  bool Owns(const void* p) const;

 private:
  cRecordPool() = default;
  ~cRecordPool();
  void ReleaseShared();
  void* AllocateInNewBlock(size_t bytes);
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kMaxBlockBytes = size_t{4} << 20;
  struct cBlock {
    char* begin;
    char* end;
  };
  std::atomic<long> m_refs{1};
  long m_nOpenRefs = 0;          // references taken and given back while open
  std::vector<cBlock> m_blocks;  // in address order
  char* m_cur = nullptr;
  char* m_end = nullptr;
  size_t m_nextBlock = kBlockBytes;  // blocks grow as the pool does
  bool m_bOpen = true;
};

// Construction of the records in pool memory: default-initialised, as every
// member has its own initialiser (value-initialisation would only clear the
// memory before the constructor sets every member again).
struct cRecordConstruct {
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// Allocator of shared sub-records in a pool (std::allocate_shared): each
// allocation holds a pool reference until it is given back.
template <class T>
struct cPoolAllocator : cRecordConstruct {
  using value_type = T;
  cRecordPool* pool;
  explicit cPoolAllocator(cRecordPool* p) : pool(p) {}
  template <class U>
  cPoolAllocator(const cPoolAllocator<U>& o) : pool(o.pool) {}
  T* allocate(size_t n) {
    void* p = pool->Allocate(n * sizeof(T), alignof(T));
    pool->AddRef();
    return static_cast<T*>(p);
  }
  void deallocate(T*, size_t) { pool->Release(); }
  template <class U>
  bool operator==(const cPoolAllocator<U>& o) const { return pool == o.pool; }
};

// Allocator of the nested record lists (the storage of cGuardedVector<cFlow>
// and the like). Default: the heap. A list read from a file is given the file's
// pool and takes its memory from there while the file is being read;
// afterwards (growing, assigning) the memory comes from the heap again. An
// allocator that refers to a pool holds a reference to it, so the pool outlives
// every list that may hold its memory. The allocator moves and swaps along with
// the list's memory; a copy of a list is made on the heap.
template <class T>
class cListAllocator : public cRecordConstruct {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using propagate_on_container_copy_assignment = std::false_type;
  using is_always_equal = std::false_type;

  cListAllocator() = default;
  explicit cListAllocator(cRecordPool* p) : m_pool(p) { Hold(); }
  cListAllocator(const cListAllocator& o) : m_pool(o.m_pool) { Hold(); }
  template <class U>
  cListAllocator(const cListAllocator<U>& o) : m_pool(o.Pool()) { Hold(); }
  cListAllocator(cListAllocator&& o) noexcept : m_pool(o.m_pool) { o.m_pool = nullptr; }
  cListAllocator& operator=(const cListAllocator& o) {
    if (m_pool != o.m_pool) {
      Drop();
      m_pool = o.m_pool;
      Hold();
    }
    return *this;
  }
  cListAllocator& operator=(cListAllocator&& o) noexcept {
    if (this != &o) {
      Drop();
      m_pool = o.m_pool;
      o.m_pool = nullptr;
    }
    return *this;
  }
  ~cListAllocator() { Drop(); }

  cListAllocator select_on_container_copy_construction() const { return cListAllocator(); }
  cRecordPool* Pool() const { return m_pool; }

  T* allocate(size_t n) {
    if (m_pool && m_pool->Open()) {
      if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
      return static_cast<T*>(m_pool->Allocate(n * sizeof(T), alignof(T)));
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    // Pool memory goes with the pool.
    if (!m_pool || !m_pool->Owns(p)) std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const cListAllocator<U>& o) const { return m_pool == o.Pool(); }

 private:
  void Hold() {
    if (m_pool) m_pool->AddRef();
  }
  void Drop() {
    if (m_pool) m_pool->Release();
    m_pool = nullptr;
  }
  cRecordPool* m_pool = nullptr;
};

// ---------------------------------------------------------------------------
// Record files

// An open record file. Reading: the whole file is held in memory and every read
// is bounded by what is left. Writing: bytes are collected and written out by
// CloseRecordFile (through a temporary file, so a failed write never leaves a
// half-written file in place of a good one).
class cRecordFile {
 public:
  cRecordFile() = default;
  cRecordFile(const cRecordFile&) = delete;
  cRecordFile& operator=(const cRecordFile&) = delete;
  ~cRecordFile() {
    if (m_pPool) {
      m_pPool->Close();
      m_pPool->Release();
    }
  }
  // Reading from bytes already in memory (tests, tools, fuzzing). Sets g_dwFileVersion.
  static std::unique_ptr<cRecordFile> FromBytes(std::string_view bytes);
  // An in-memory writer that starts with the g_dwDataVersion word.
  static std::unique_ptr<cRecordFile> ForWriting();

  bool IsWriting() const { return m_bWriting; }
  // Reads n bytes; false (and the destination untouched) when fewer are left.
  [[gnu::always_inline]] bool Get(void* dst, size_t n) {
    if (n > m_size - m_pos) return GetPastEnd(n);
    std::memcpy(dst, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  [[gnu::always_inline]] bool GetU32(uint32_t& v) {
    if (m_size - m_pos < 4) return GetPastEnd(4);
    std::memcpy(&v, m_data + m_pos, 4);
    m_pos += 4;
    return true;
  }
  // Unchecked access for readers that checked Left() first.
  const char* Cursor() const { return m_data + m_pos; }
  const char* End() const { return m_data + m_size; }
  // Moves the position to p, a place between Cursor() and End().
  void MoveTo(const char* p) { m_pos = static_cast<size_t>(p - m_data); }
  void Advance(size_t n) { m_pos += n; }
  bool Skip(size_t n);
  size_t Left() const { return m_size - m_pos; }
  size_t Pos() const { return m_pos; }
  void Put(const void* src, size_t n) { m_bytes.append(static_cast<const char*>(src), n); }
  void PutU32(uint32_t v) { Put(&v, 4); }

  // Problems met while reading. Short: the file ended before the data did.
  // Fault: a count above the registered table or nesting beyond the limit.
  bool Short() const { return m_bShort; }
  bool Fault() const { return m_bFault; }
  bool Failed() const { return m_bShort || m_bFault; }
  // Reading cannot go on (the end was reached or a fault stopped it).
  bool Stopped() const { return m_bStop; }
  void SetShort() { m_bShort = true, m_bStop = true, m_pos = m_size; }
  // A data error; stop = nothing more is read from this file.
  void SetFault(const std::string& what, bool stop = true);
  // First problem as text ("" when none), for reports and the data tool.
  const std::string& Problem() const { return m_problem; }
  void NoteProblem(const std::string& what) { if (m_problem.empty()) m_problem = what; }

  // Reading: the file's bytes; writing: the bytes written so far.
  std::string_view Bytes() const { return m_bWriting ? std::string_view(m_bytes) : std::string_view(m_data, m_size); }
  // Writing only: the bytes written so far, to be changed in place.
  std::string& MutableBytes() { return m_bytes; }
  const std::string& Path() const { return m_path; }

  // Nesting guard for records that nest themselves (flows in commands).
  // The pool the optional sub-records read from this file are cut from.
  cRecordPool& Pool() {
    if (!m_pPool) m_pPool = cRecordPool::Create();
    return *m_pPool;
  }

  int nDepth = 0;
  static constexpr int kMaxDepth = 256;

 private:
  friend cRecordFile* OpenRecordFile(const char* path);
  friend cRecordFile* CreateRecordFile(const char* path);
  friend bool CloseRecordFile(cRecordFile* file);
  bool GetPastEnd(size_t n);
  // Reading: the bytes are m_size bytes at m_data, held by m_buf (a file read
  // in one go, never zero-filled first) or by m_bytes. Writing: m_bytes.
  void UseBytes(const char* data, size_t size) { m_data = data, m_size = size, m_pos = 0; }
  cCachedBuffer m_buf;
  std::string m_bytes;
  const char* m_data = "";
  size_t m_size = 0;
  size_t m_pos = 0;
  bool m_bWriting = false;
  bool m_bShort = false;
  bool m_bFault = false;
  bool m_bStop = false;     // short, or a fault that stops the file
  std::string m_problem;
  std::string m_path;       // host path
  FILE* m_pTemp = nullptr;  // writing: the temporary file
  std::string m_tempPath;
  cRecordPool* m_pPool = nullptr;
};

// Opens a record file for reading (path as the program writes it, "\" allowed,
// resolved by ResolvePath) and reads its version word into g_dwFileVersion.
// Null or empty path: "err" (fails). Returns null when the file cannot be opened.
// A file shorter than 4 bytes opens, with g_dwFileVersion 0 and marked short.
cRecordFile* OpenRecordFile(const char* path);
// Creates a record file for writing and puts g_dwDataVersion first. Null on failure.
cRecordFile* CreateRecordFile(const char* path);
// Closes (and deletes) the handle; null is ignored. For a writer this is where the
// bytes reach the disk: false when they could not be written (the old file stays).
bool CloseRecordFile(cRecordFile* file);

// ---------------------------------------------------------------------------
// The record base

class cRecord {
 public:
  cRecord() = default;
  cRecord(const cRecord&) = default;
  cRecord& operator=(const cRecord&) = default;
  cRecord(cRecord&&) = default;
  cRecord& operator=(cRecord&&) = default;
  virtual ~cRecord() = default;

  // Does nothing (kept as the second slot of every record).
  virtual void Idle() {}
  // Selects the tables of data version `version`. The base registers nothing.
  virtual void Setup(uint32_t version);
  // Reads the body (fields, strings, tail items). Overrides call this first and
  // then apply their fix-ups.
  virtual void Read(cRecordFile& file);
  // Writes the body in the current layout.
  virtual void Write(cRecordFile& file);

  // 1 when the file opened (and was read through without a fault or early end), else 0.
  int LoadFromFile(const char* path);
  // 1 when the file was written completely, else 0 (an existing file is then left as it was).
  int SaveToFile(const char* path);
  // Current tables; every field zero, every string empty. Tail items are untouched.
  void Reset();
  // Copies registered fields and strings from a record of the same class.
  void CopyFrom(const cRecord& other);

  // Reads/writes the record alone from/to bytes (version word first).
  // Read: false when the bytes were short or faulty (the record keeps what was read).
  bool ReadFromBytes(std::string_view bytes, std::string* problem = nullptr);
  std::string WriteToBytes();

  // --- Introspection (tools, tests) -------------------------------------
  const cRecordLayout& Layout() const;   // tables of the version last set up
  const char* ClassName() const { return Layout().szClass; }
  // Address of a field entry's data, a string, or a tail member.
  void* FieldData(const RECFIELD& f) { return reinterpret_cast<char*>(this) + f.nOffset; }
  const void* FieldData(const RECFIELD& f) const { return reinterpret_cast<const char*>(this) + f.nOffset; }
  std::string& StringRef(const RECSTRING& s) { return *reinterpret_cast<std::string*>(reinterpret_cast<char*>(this) + s.nOffset); }
  const std::string& StringRef(const RECSTRING& s) const {
    return *reinterpret_cast<const std::string*>(reinterpret_cast<const char*>(this) + s.nOffset);
  }
  void* TailData(const RECTAIL& t) { return reinterpret_cast<char*>(this) + t.nOffset; }
  void* TailData(const cTailStep& s) { return reinterpret_cast<char*>(this) + s.nOffset; }
  // Element `elem` of a field (or Value tail) as an integer / a real.
  static long long GetInt(const void* data, eFieldType type, int elem);
  static void SetInt(void* data, eFieldType type, int elem, long long value);
  static double GetReal(const void* data, int elem);
  static void SetReal(void* data, int elem, double value);

 public:
  // Takes the tables a record of the same class has selected (the elements of a
  // list read from one file all use the same).
  void ShareLayout(const cRecord& sameClass) {
    m_pLayout = sameClass.m_pLayout;
    m_wLayoutVersion = sameClass.m_wLayoutVersion;
  }

 protected:
  const cRecordLayout* m_pLayout = nullptr;
  // The version m_pLayout was selected for, 0xFFFF for any from there on (those
  // select their tables again on every read). Two bytes: the members of the
  // derived classes start right after them.
  uint16_t m_wLayoutVersion = 0;
  static uint16_t LayoutTag(uint32_t version) { return version < 0xFFFF ? static_cast<uint16_t>(version) : 0xFFFF; }
  bool LayoutKept(uint32_t version) const { return m_pLayout && m_wLayoutVersion == version; }

  // The pieces of Read before the tail items, from the tables of the version
  // selected for the file; the readers made per class (record_direct.h) use them
  // when the file does not hold exactly what the tables expect.
  void ReadFields(cRecordFile& file);   // the field count and the fields
  void ReadStrings(cRecordFile& file);  // the string count and the strings
  void EndBody();                       // CR stripping; the data version's tables
  template <class T>
  friend void ReadDirect(T& self, cRecordFile& file);

 private:
  void ReadTail(cRecordFile& file);
  void WriteTail(cRecordFile& file);
};

// Layouts per class and version, built once from T::Describe.
template <class T>
class cLayoutSet {
 public:
  static const cRecordLayout& For(uint32_t version, T* object) {
    static const cLayoutSet set(object);
    for (auto it = set.m_steps.rbegin(); it != set.m_steps.rend(); ++it)
      if (version >= it->first) return it->second;
    return set.m_steps.front().second;
  }

 private:
  explicit cLayoutSet(T* object) {
    cRecordLayout full;
    cLayoutBuilder b(full, static_cast<const cRecord*>(object));
    object->Describe(b);
    full.szClass = T::kClassName;
    // One layout per distinct since-version: the entries that existed from then on.
    std::vector<uint32_t> sinces{0};
    for (auto& f : full.fields) sinces.push_back(f.dwSince), full.nFieldBytes += static_cast<size_t>(f.nCount) * f.nSize;
    for (auto& s : full.strings) sinces.push_back(s.dwSince);
    std::sort(sinces.begin(), sinces.end());
    sinces.erase(std::unique(sinces.begin(), sinces.end()), sinces.end());
    for (uint32_t v : sinces) {
      cRecordLayout l;
      l.szClass = full.szClass;
      for (auto& f : full.fields)
        if (v >= f.dwSince) l.fields.push_back(f), l.nFieldBytes += static_cast<size_t>(f.nCount) * f.nSize;
      for (auto& s : full.strings) if (v >= s.dwSince) l.strings.push_back(s);
      l.tails = full.tails;
      BuildTailSteps(l);
      l.nFields = static_cast<uint32_t>(l.fields.size());
      l.nStrings = static_cast<uint32_t>(l.strings.size());
      for (auto& f : l.fields) {
        uint32_t bytes = static_cast<uint32_t>(f.nCount) * f.nSize;
        if (!l.runs.empty() && l.runs.back().nOffset + l.runs.back().nBytes == f.nOffset) l.runs.back().nBytes += bytes;
        else l.runs.push_back({f.nOffset, bytes});
      }
      m_steps.emplace_back(v, std::move(l));
    }
  }
  std::vector<std::pair<uint32_t, cRecordLayout>> m_steps;
};

// Base for concrete records: T provides `static constexpr const char* kClassName`
// and `void Describe(cLayoutBuilder&)`.
template <class T>
class cRecordOf : public cRecord {
 public:
  void Setup(uint32_t version) override {
    m_pLayout = &cLayoutSet<T>::For(version, static_cast<T*>(this));
    m_wLayoutVersion = LayoutTag(version);
  }
};

// ---------------------------------------------------------------------------
// Counted arrays of records

// Reads uint32 N, then N records into v. Elements beyond N are dropped; elements
// below N are kept and overwritten by their Read; new ones start as default
// records. A count larger than the rest of the file could hold is capped: reading
// stops where the file ends (the file is then marked short).
template <class V>
void ReadRecordArray(V& v, cRecordFile& file, bool prefixed = false);
template <class V>
void WriteRecordArray(V& v, cRecordFile& file, bool prefixed = false);

// --- implementation details ------------------------------------------------

namespace detail {
// Copies n bytes (a few, mostly) without a call: at most two moves of one
// width, overlapping in the middle.
template <class W>
inline void CopyTwo(char* dst, const char* src, size_t n) {
  W a, b;
  std::memcpy(&a, src, sizeof(W));
  std::memcpy(&b, src + n - sizeof(W), sizeof(W));
  std::memcpy(dst, &a, sizeof(W));
  std::memcpy(dst + n - sizeof(W), &b, sizeof(W));
}
inline void CopyBytes(char* dst, const char* src, size_t n) {
  if (n >= 8) {
    if (n <= 16) CopyTwo<uint64_t>(dst, src, n);
    else std::memcpy(dst, src, n);
  } else if (n >= 4) {
    CopyTwo<uint32_t>(dst, src, n);
  } else if (n >= 2) {
    CopyTwo<uint16_t>(dst, src, n);
  } else if (n == 1) {
    *dst = *src;
  }
}
// A string of the body longer than the rest of the file: notes the problem and
// marks the file short.
void StringPastEnd(cRecordFile& file, const char* cls, uint32_t len);
// Sets str from the bytes of a string whose count `len` was just read, out of
// the `left` bytes at p. Returns the bytes it took, or kStringPastEnd (str
// untouched) when fewer than len are there.
constexpr size_t kStringPastEnd = SIZE_MAX;
[[gnu::always_inline]] inline size_t TakeString(std::string& str, const char* p, size_t left, uint32_t len) {
  if (len <= 1) {
    // 1 is the empty string; 0 is never written and read as empty too.
    str.clear();
    return 0;
  }
  if (len > left) return kStringPastEnd;
  str.assign(p, strnlen(p, len));
  return len;
}
// Reads one string of a body (uint32 L counting the NUL, then L bytes); false
// when the file has ended. The text stops at the first NUL.
[[gnu::always_inline]] inline bool ReadString(cRecordFile& file, std::string& str, const char* cls) {
  uint32_t len = 0;
  if (!file.GetU32(len)) return false;
  const size_t used = TakeString(str, file.Cursor(), file.Left(), len);
  if (used == kStringPastEnd) {
    StringPastEnd(file, cls, len);
    return false;
  }
  file.Advance(used);
  return true;
}
// Nesting beyond cRecordFile::kMaxDepth: a fault that stops the file.
void NestedTooDeep(cRecordFile& file);
// Reads one record of a counted list; false when the file has ended. For a
// record whose class is exactly T (an element of a list of T, a sub-record made
// as a T) its Read is called directly; T = cRecord calls it through the table.
template <class T>
inline bool ReadElement(T& r, cRecordFile& file, bool prefixed) {
  if (prefixed) {
    uint32_t zero;
    if (!file.GetU32(zero)) return false;
  }
  if (++file.nDepth > cRecordFile::kMaxDepth) {
    NestedTooDeep(file);
    --file.nDepth;
    return false;
  }
  if constexpr (std::is_same_v<T, cRecord>) r.Read(file);
  else r.T::Read(file);
  --file.nDepth;
  return !file.Stopped();
}
inline bool ReadListElement(cRecord& r, cRecordFile& file, bool prefixed) { return ReadElement(r, file, prefixed); }
// A pod list holds fewer elements than its count: notes the problem.
void PodListShort(cRecordFile& file, const cRecord& self, const char* name, uint32_t n, size_t avail);
// Smallest number of bytes a record body can take (two counts).
constexpr size_t kMinBodyBytes = 8;
// How many records `bytes` could hold at most. (Divides by constants: a
// division by a value known only at run time is slow, and this is done for
// every list.)
inline size_t MostRecords(size_t bytes, bool prefixed) {
  return prefixed ? bytes / (kMinBodyBytes + 4) : bytes / kMinBodyBytes;
}
}  // namespace detail

template <class V>
void ReadRecordArray(V& v, cRecordFile& file, bool prefixed) {
  uint32_t n = 0;
  if (!file.GetU32(n)) { v.clear(); return; }
  auto& raw = [&]() -> auto& {
    if constexpr (requires { v.raw(); }) return v.raw(); else return v;
  }();
  if (raw.size() > n) raw.resize(n);
  size_t cap = detail::MostRecords(file.Left(), prefixed);
  if (n > raw.size()) raw.reserve(raw.size() + std::min<size_t>(n - raw.size(), cap));
  for (size_t i = 0; i < n; ++i) {
    if (i >= raw.size()) {
      // A new element needs at least an empty body; a count beyond the file ends here.
      if (file.Stopped() || file.Left() < detail::kMinBodyBytes) { file.SetShort(); break; }
      raw.emplace_back();
    }
    if (!detail::ReadElement(raw[i], file, prefixed)) break;
  }
}

template <class V>
void WriteRecordArray(V& v, cRecordFile& file, bool prefixed) {
  file.PutU32(static_cast<uint32_t>(v.size()));
  for (auto& r : v) {
    if (prefixed) file.PutU32(0);
    r.Write(file);
  }
}

template <class V>
struct cPodOps {
  using T = typename V::value_type;
  static size_t Size(const void* m) { return static_cast<const V*>(m)->size(); }
  static void Resize(void* m, size_t n) { static_cast<V*>(m)->resize(n); }
  static void* Data(void* m) { return static_cast<V*>(m)->data(); }
  [[gnu::always_inline]] static void Assign(void* m, const char* src, size_t n) {
    auto* v = static_cast<V*>(m);
    auto& raw = [&]() -> auto& {
      if constexpr (requires { v->raw(); }) return v->raw(); else return *v;
    }();
    if constexpr (requires { raw.resize_for_overwrite(n); }) raw.resize_for_overwrite(n); else raw.resize(n);
    detail::CopyBytes(reinterpret_cast<char*>(raw.data()), src, n * sizeof(T));
  }
  // uint32 n and n elements; a count beyond the file takes what is there.
  [[gnu::always_inline]] static void ReadMember(const cRecord& self, V& m, const char* name, cRecordFile& file) {
    uint32_t n = 0;
    if (!file.GetU32(n)) return;
    if (n > file.Left() / sizeof(T)) return ReadPastEnd(self, m, name, file, n);
    Assign(&m, file.Cursor(), n);
    file.Advance(n * sizeof(T));
  }
  static void ReadTail(cRecord& self, const cTailStep& s, cRecordFile& file) {
    ReadMember(self, *static_cast<V*>(self.TailData(s)), s.szName, file);
  }
  [[gnu::noinline]] static void ReadPastEnd(const cRecord& self, V& m, const char* name, cRecordFile& file, uint32_t n) {
    size_t avail = file.Left() / sizeof(T);
    detail::PodListShort(file, self, name, n, avail);
    Assign(&m, file.Cursor(), avail);
    file.Advance(avail * sizeof(T));
    file.SetShort();
  }
  static inline const cTailOps ops{&Size, &Resize, &Data, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Assign};
};

namespace detail {
// The list has ended before its count: notes the problem and marks the file short.
void ListEndsEarly(cRecordFile& file, const char* cls, const char* name, uint32_t n, size_t read);
}  // namespace detail

template <class V>
struct cListOps {
  static size_t Size(const void* m) { return static_cast<const V*>(m)->size(); }
  static void Resize(void* m, size_t n) { static_cast<V*>(m)->resize(n); }
  static cRecord* At(void* m, size_t i) {
    auto* v = static_cast<V*>(m);
    if constexpr (requires { v->raw(); }) return &v->raw()[i]; else return &(*v)[i];
  }
  static void Reserve(void* m, size_t n) { static_cast<V*>(m)->reserve(n); }
  // Elements beyond n are dropped, the ones below n are read in place, new ones
  // are appended as default records and read where they lie. Room is reserved
  // for no more records than the rest of the file could hold.
  [[gnu::noinline]] static void ReadList(void* m, cRecordFile& file, uint32_t n, bool prefixed, const char* cls,
                                         const char* name) {
    auto* v = static_cast<V*>(m);
    auto& raw = [&]() -> auto& {
      if constexpr (requires { v->raw(); }) return v->raw(); else return *v;
    }();
    const size_t minBytes = detail::kMinBodyBytes + (prefixed ? 4 : 0);
    size_t have = raw.size();
    if (have > n) raw.resize(n), have = n;
    using Storage = std::remove_reference_t<decltype(raw)>;
    if constexpr (std::is_same_v<typename Storage::allocator_type, cListAllocator<typename Storage::value_type>>) {
      // A list that owns no memory yet takes its elements from the file's pool.
      // (Made again in place: an empty list that owns no memory holds nothing to
      // free; only a pool reference, when it has one, is given back first.)
      if (n > have && raw.capacity() == 0) {
        if (raw.get_allocator().Pool()) std::destroy_at(&raw);
        std::construct_at(&raw, cListAllocator<typename Storage::value_type>(&file.Pool()));
      }
    }
    if (n > have) raw.reserve(have + std::min<size_t>(n - have, detail::MostRecords(file.Left(), prefixed)));
    for (size_t i = 0; i < n; ++i) {
      if (i >= have) {
        if (file.Stopped() || file.Left() < minBytes) {
          detail::ListEndsEarly(file, cls, name, n, i);
          break;
        }
        raw.emplace_back();
        if (i > 0) raw[i].ShareLayout(raw[i - 1]);
        have = i + 1;
      }
      if (!detail::ReadElement(raw[i], file, prefixed)) break;
    }
  }
  [[gnu::always_inline]] static void ReadMember(const cRecord& self, V& m, const char* name, bool prefixed,
                                                cRecordFile& file) {
    uint32_t n = 0;
    if (!file.GetU32(n)) return;
    if (n == 0 && m.empty()) return;  // the common empty list
    ReadList(&m, file, n, prefixed, self.ClassName(), name);
  }
  static void ReadTail(cRecord& self, const cTailStep& s, cRecordFile& file) {
    ReadMember(self, *static_cast<V*>(self.TailData(s)), s.szName, s.bPrefixed, file);
  }
  static inline const cTailOps ops{&Size, &Resize, nullptr, &At, nullptr, nullptr, &Reserve, &ReadList};
};

template <class P>
struct cOptOps {
  using T = typename P::element_type;
  static size_t Size(const void* m) { return *static_cast<const P*>(m) ? 1 : 0; }
  static cRecord* At(void* m, size_t) { return static_cast<P*>(m)->get(); }
  static cRecord* Make(void* m) { *static_cast<P*>(m) = std::make_shared<T>(); return static_cast<P*>(m)->get(); }
  static void Clear(void* m) { static_cast<P*>(m)->reset(); }
  static cRecord* MakeIn(void* m, cRecordFile& file) {
    *static_cast<P*>(m) = std::allocate_shared<T>(cPoolAllocator<T>(&file.Pool()));
    return static_cast<P*>(m)->get();
  }
  // uint32 0/1 and, when 1, the record (made in the file's pool).
  static void ReadTail(cRecord& self, const cTailStep& s, cRecordFile& file) {
    ReadMember(*static_cast<P*>(self.TailData(s)), file);
  }
  [[gnu::always_inline]] static void ReadMember(P& p, cRecordFile& file) {
    uint32_t flag = 0;
    if (!file.GetU32(flag)) return;
    if (flag == 0) {
      if (p) p.reset();
      return;
    }
    MakeAndRead(p, file);
  }
  [[gnu::noinline]] static void MakeAndRead(P& p, cRecordFile& file) {
    p = std::allocate_shared<T>(cPoolAllocator<T>(&file.Pool()));
    detail::ReadElement(*p, file, false);
  }
  static inline const cTailOps ops{&Size, nullptr, nullptr, &At, &Make, &Clear, nullptr, nullptr, &MakeIn};
};

}  // namespace k4
