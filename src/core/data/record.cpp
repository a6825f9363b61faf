/*
 * Moves records between objects in memory and versioned binary files. Opening a file takes its
 * first word as g_dwFileVersion; Read then fills the fields, strings and tail through layout
 * tables, and Write produces the same order in g_dwDataVersion. Problems gather in the
 * cRecordFile, which the read loops consult through Stopped(), and the load functions turn them
 * into a result. Since the file version is a global, one file has to be read to its end before
 * another is opened. Record pools draw their memory from a mutex-guarded cache of freed blocks.
 */
#include "data/record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/log.h"
#include "data/path.h"

namespace k4 {

uint32_t g_dwDataVersion = DATA_VERSION;
// Set from the first word of each file opened for reading, or to 0 when the file is too short to
// hold it.
uint32_t g_dwFileVersion = DATA_VERSION;
// Nonzero makes EndBody remove carriage returns from the strings of a record just read.
int g_bStripCR = 0;
int g_bTableReader = 0;

const char* FieldTypeName(eFieldType t) {
  switch (t) {
    case eFieldType::I8: return "i8";
    case eFieldType::U8: return "u8";
    case eFieldType::I16: return "i16";
    case eFieldType::U16: return "u16";
    case eFieldType::I32: return "i32";
    case eFieldType::U32: return "u32";
    case eFieldType::I64: return "i64";
    case eFieldType::U64: return "u64";
    case eFieldType::F64: return "f64";
  }
  return "?";
}

uint8_t FieldTypeSize(eFieldType t) {
  switch (t) {
    case eFieldType::I8: case eFieldType::U8: return 1;
    case eFieldType::I16: case eFieldType::U16: return 2;
    case eFieldType::I32: case eFieldType::U32: return 4;
    default: return 8;
  }
}

namespace {

// Presents a member record as a list of exactly one, so the tail code can reach it through the
// same table as real lists. At ignores the index because the member's address is the record
// itself.
struct cInlineOpsImpl {
  static size_t Size(const void*) { return 1; }
  static cRecord* At(void* m, size_t) { return static_cast<cRecord*>(m); }
};
const cTailOps g_inlineOps{&cInlineOpsImpl::Size, nullptr, nullptr, &cInlineOpsImpl::At, nullptr, nullptr};

void StripCR(std::string& s) {
  // Most work is avoided here: a string without a carriage return keeps its buffer. Otherwise
  // "a\r\nb" becomes "a\nb".
  if (s.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out.push_back(c);
  s.swap(out);
}

// Reads `count` entries of a body through `table`; `read` reads one and says
// whether to go on. More entries than the class registered: the guarded table
// access reports once, requests the close and falls back to entry 0.
template <class E, class F>
void ReadEntries(cRecordFile& file, const std::vector<E>& table, uint32_t count, const char* cls, const char* what,
                 F read) {
  // With fewer entries in the file than in the table, the loop ends early and the remaining
  // members keep the values they had.
  const int n = static_cast<int>(table.size());
  bool reported = false;
  for (uint32_t i = 0; i < count && !file.Stopped(); ++i) {
    const E* e;
    if (i < static_cast<uint32_t>(n)) {
      e = &table[i];
    } else {
      if (!reported) {
        GuardFault('V', i, n, static_cast<long long>(sizeof(E)));
        file.NoteProblem(StrPrintf("%s: %u %s in the file, %d known", cls, count, what, n));
        reported = true;
      }
      // Without any registered entry there is no entry 0 to fall back on, so reading has to stop.
      if (n == 0) {
        file.SetFault(StrPrintf("%s: %u %s in the file, none known", cls, count, what));
        break;
      }
      // Surplus entries are read over entry 0, which moves the file position past them. With 3
      // known and 5 in the file, entries 3 and 4 both land in entry 0, so its own value is lost.
      e = &table[0];
    }
    if (!read(*e)) break;
  }
  // Marked after the loop and without stopping, so that the surplus has been consumed and the
  // parts behind it are still read from the right position.
  if (reported) file.SetFault(file.Problem(), false);
}

}  // namespace

const cTailOps* InlineOps() { return &g_inlineOps; }

void cLayoutBuilder::Inline(const char* name, cRecord& member, uint32_t since) {
  m_out.tails.push_back({eTailKind::Inline, name, since, Off(&member), eFieldType::U8, 0, 0, &g_inlineOps, &detail::ReadInline});
}

// Turns the tail items into the steps ReadTail runs. nFirst and nLast are indexes into
// layout.tails, nLast being one past the end, so the steps have to be rebuilt whenever the tails
// change.
void BuildTailSteps(cRecordLayout& layout) {
  layout.steps.clear();
  for (uint32_t i = 0; i < layout.tails.size(); ++i) {
    const RECTAIL& t = layout.tails[i];
    if (t.kind == eTailKind::Value) {
      const uint32_t bytes = static_cast<uint32_t>(t.nCount) * FieldTypeSize(t.type);
      if (!layout.steps.empty()) {
        cTailStep& last = layout.steps.back();
        // Values join the previous step when they came with the same version and touch it in
        // memory. An I32 at offset 16 and another at 20 become one copy of 8 bytes; an I64 at 24
        // after an I32 at 16 starts a new step, because copying across the gap would put file
        // bytes into padding.
        if (last.read == &detail::ReadValues && last.dwSince == t.dwSince && last.nOffset + last.nBytes == t.nOffset) {
          last.nBytes += bytes;
          last.nLast = i + 1;
          continue;
        }
      }
      layout.steps.push_back({&detail::ReadValues, t.dwSince, t.nOffset, bytes, i, i + 1, false, t.szName});
    } else {
      layout.steps.push_back({t.read, t.dwSince, t.nOffset, 0, i, i + 1, t.kind == eTailKind::PrefixedList, t.szName});
    }
  }
}

namespace detail {
void ReadValues(cRecord& self, const cTailStep& s, cRecordFile& file) {
  // The whole run is copied at once when the file still holds it; the merged items lie in the file
  // as they do in memory, without gaps.
  if (file.Left() >= s.nBytes) {
    CopyBytes(static_cast<char*>(self.TailData(s)), file.Cursor(), s.nBytes);
    file.Advance(s.nBytes);
    return;
  }
  // The file ends among them: item by item, as far as it goes.
  const cRecordLayout& L = self.Layout();
  for (uint32_t i = s.nFirst; i < s.nLast && !file.Stopped(); ++i) {
    const RECTAIL& t = L.tails[i];
    file.Get(self.TailData(t), static_cast<size_t>(t.nCount) * FieldTypeSize(t.type));
  }
}

void ReadConstantWord(cRecordFile& file) {
  // The trailer of the files that predate its check may be missing.
  if (file.Left() == 0 && g_dwFileVersion < 174) return;
  uint32_t v;
  // Read to move past the word; its value is not compared with the constant that Write puts there.
  file.GetU32(v);
}

void ReadConstant(cRecord&, const cTailStep&, cRecordFile& file) { ReadConstantWord(file); }

void ReadInline(cRecord& self, const cTailStep& s, cRecordFile& file) {
  ReadListElement(*static_cast<cRecord*>(self.TailData(s)), file, false);
}

void PodListShort(cRecordFile& file, const cRecord& self, const char* name, uint32_t n, size_t avail) {
  file.NoteProblem(StrPrintf("%s.%s: %u elements, room for %zu", self.ClassName(), name, n, avail));
}
}  // namespace detail

// ---------------------------------------------------------------------------
// cBlockCache

namespace {
// bytes is the sum of the sizes in blocks, and both change together under the mutex. The vector
// runs from the oldest kept block to the newest.
struct cKeptBlocks {
  std::mutex mutex;
  std::vector<std::pair<char*, size_t>> blocks;
  size_t bytes = 0;
};
// Large blocks lie on huge-page boundaries and ask the system for huge pages:
// a stage's records spread over megabytes, and with small pages a good part of
// a load's time went to address translation (about a tenth of it).
constexpr size_t kLargeBlock = size_t{2} << 20;
// size goes in as the wish and comes out as the real size, which the caller must keep for
// FreeBlock. Below 1 MiB it is unchanged; from there on it is rounded up to a multiple of 2 MiB,
// so 1 MiB becomes 2 and 3 MiB become 4.
char* NewBlock(size_t& size) {
  if (size < kLargeBlock / 2) return static_cast<char*>(::operator new(size));
  size = (size + kLargeBlock - 1) & ~(kLargeBlock - 1);
  void* p = ::operator new(size, std::align_val_t{kLargeBlock});
#ifdef MADV_HUGEPAGE
  // A hint whose result is ignored: the block works with small pages as well.
  madvise(p, size, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(p);
}
void FreeBlock(char* p, size_t size) {
  // Must choose the same branch as NewBlock, because aligned memory needs the aligned delete.
  // Testing the rounded size works: small blocks stay under 1 MiB and aligned ones have at least
  // 2.
  if (size < kLargeBlock / 2) ::operator delete(p);
  else ::operator delete(p, std::align_val_t{kLargeBlock});
}
// Never destroyed: pools may be freed by static destructors at exit.
cKeptBlocks& Kept() {
  static cKeptBlocks* kept = new cKeptBlocks;
  return *kept;
}
}  // namespace

char* cBlockCache::Take(size_t bytes, size_t& size) {
  if (bytes < kMinBlock / 2) return nullptr;  // no kept block is small enough
  cKeptBlocks& k = Kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  // The smallest block that fits; the most recently kept among equals (its
  // memory is the likeliest to be in the caches still).
  size_t best = k.blocks.size();
  for (size_t i = k.blocks.size(); i-- > 0;) {
    size_t n = k.blocks[i].second;
    // A block may be about twice the request at most, so that a small request does not use up a
    // large block. The scan runs from the newest and replaces its choice on a strictly smaller
    // size, which leaves the newest among equals.
    if (n >= bytes && n / 2 <= bytes && (best == k.blocks.size() || n < k.blocks[best].second)) {
      best = i;
      if (n == bytes) break;
    }
  }
  if (best == k.blocks.size()) return nullptr;
  char* p = k.blocks[best].first;
  size = k.blocks[best].second;
  k.bytes -= size;
  // Erasing in place keeps the others in order of age, which the scan above relies on.
  k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(best));
  return p;
}

// Takes over the block whether it is kept or freed. size must be the one reported by Take or
// TakeOrNew, since it decides how the memory is freed. Blocks under kMinBlock, or beyond the
// limits on bytes and count, are freed at once, after the lock is released.
void cBlockCache::Give(char* block, size_t size) {
  if (!block) return;
  cKeptBlocks& k = Kept();
  if (size >= kMinBlock) {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.bytes + size <= kMaxBytes && k.blocks.size() < kMaxBlocks) {
      k.blocks.emplace_back(block, size);
      k.bytes += size;
      return;
    }
  }
  FreeBlock(block, size);
}

// size may come back larger than bytes, either from a kept block or from rounding; the whole of it
// belongs to the caller.
char* cBlockCache::TakeOrNew(size_t bytes, size_t& size) {
  if (char* p = Take(bytes, size)) return p;
  size = bytes;
  return NewBlock(size);
}

size_t cBlockCache::KeptBytes() {
  cKeptBlocks& k = Kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  return k.bytes;
}

void cBlockCache::Release() {
  cKeptBlocks& k = Kept();
  std::vector<std::pair<char*, size_t>> blocks;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    // The list is emptied under the lock and freed outside it, so other threads do not wait for
    // the system calls.
    blocks.swap(k.blocks);
    k.bytes = 0;
  }
  for (auto& b : blocks) FreeBlock(b.first, b.second);
}

// ---------------------------------------------------------------------------
// cRecordPool

cRecordPool* cRecordPool::Create() { return new cRecordPool(); }

// Hands back raw memory; no destructor of an object placed in the pool runs here.
cRecordPool::~cRecordPool() {
  for (const cBlock& b : m_blocks) cBlockCache::Give(b.begin, static_cast<size_t>(b.end - b.begin));
}

void* cRecordPool::AllocateInNewBlock(size_t bytes) {
  // operator new gives memory aligned for every object type, and so do the
  // kept blocks (they came from it).
  size_t size = std::max(m_nextBlock, bytes);
  m_nextBlock = std::min(m_nextBlock * 2, kMaxBlockBytes);
  // Room is reserved before the block is taken: the insert below then needs no allocation that
  // could throw and lose the block.
  m_blocks.reserve(m_blocks.size() + 1);
  char* block = cBlockCache::TakeOrNew(size, size);
  // The blocks stay sorted by address for the binary search in Owns. std::less is used because a
  // plain comparison of pointers into separate allocations has no guaranteed order.
  auto at = std::upper_bound(m_blocks.begin(), m_blocks.end(), block,
                             [](const char* q, const cBlock& b) { return std::less<const char*>()(q, b.begin); });
  m_blocks.insert(at, cBlock{block, block + size});
  m_cur = block + bytes;
  m_end = block + size;
  return block;
}

void cRecordPool::ReleaseShared() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // acquire-release ordering makes the other holders' writes visible before the pool is destroyed.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool cRecordPool::Owns(const void* p) const {
  const char* q = static_cast<const char*>(p);
  // Finds the first block that begins above p; the one before it is the only block that can
  // contain p. The end address is exclusive.
  auto at = std::upper_bound(m_blocks.begin(), m_blocks.end(), q,
                             [](const char* x, const cBlock& b) { return std::less<const char*>()(x, b.begin); });
  if (at == m_blocks.begin()) return false;
  --at;
  return !std::less<const char*>()(q, at->begin) && std::less<const char*>()(q, at->end);
}

// ---------------------------------------------------------------------------
// cRecordFile

std::unique_ptr<cRecordFile> cRecordFile::FromBytes(std::string_view bytes) {
  auto f = std::make_unique<cRecordFile>();
  // The bytes are copied, so the caller's view may go away. UseBytes comes afterwards because it
  // must point into the final buffer.
  f->m_bytes.assign(bytes.data(), bytes.size());
  f->UseBytes(f->m_bytes.data(), f->m_bytes.size());
  uint32_t v = 0;
  if (!f->GetU32(v)) {
    f->NoteProblem("file shorter than its version word");
    v = 0;
  }
  g_dwFileVersion = v;
  return f;
}

std::unique_ptr<cRecordFile> cRecordFile::ForWriting() {
  auto f = std::make_unique<cRecordFile>();
  f->m_bWriting = true;
  // The version word comes first, where the readers look for it.
  f->PutU32(g_dwDataVersion);
  return f;
}

bool cRecordFile::GetPastEnd(size_t n) {
  if (!m_bShort) NoteProblem(StrPrintf("file ends at byte %zu, %zu more bytes expected", m_size, n));
  SetShort();
  return false;
}

bool cRecordFile::Skip(size_t n) {
  // Compared with what is left rather than by adding to m_pos, so a huge n from a damaged file
  // cannot wrap round.
  if (n > m_size - m_pos) {
    if (!m_bShort) NoteProblem(StrPrintf("file ends at byte %zu, %zu more bytes expected", m_size, n));
    SetShort();
    return false;
  }
  m_pos += n;
  return true;
}

// With stop the position jumps to the end, so nothing more is left to read. Without it the fault
// is recorded and reading goes on.
void cRecordFile::SetFault(const std::string& what, bool stop) {
  NoteProblem(what);
  m_bFault = true;
  if (stop) {
    m_bStop = true;
    m_pos = m_size;
  }
}

// Returns a file the caller must pass to CloseRecordFile, or null when it cannot be opened or
// read. An empty or null path becomes the name "err", and longer names are cut to 259 bytes.
cRecordFile* OpenRecordFile(const char* path) {
  std::string p = (path && *path) ? std::string(path) : std::string("err");
  if (p.size() >= 260) p.resize(259);
  std::string host = ResolvePath(p);
  FILE* fp = std::fopen(host.c_str(), "rb");
  if (!fp) return nullptr;
  // A folder opens for reading too, and its "size" is no size at all.
  struct stat st {};
  if (::fstat(::fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(fp);
    return nullptr;
  }
  auto* f = new cRecordFile();
  f->m_path = host;
  size_t have = 0;
  if (std::fseek(fp, 0, SEEK_END) == 0) {
    long size = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    if (size > 0) {
      // The size is known: one read straight into a buffer that is not filled
      // with zeros first. Whatever follows (a file that grew) is read below.
      f->m_buf = cCachedBuffer(static_cast<size_t>(size));
      have = std::fread(f->m_buf.get(), 1, static_cast<size_t>(size), fp);
    }
  }
  char buf[65536];
  size_t got;
  // Normally this reads nothing and the sized buffer is used as it is. If more data arrives, the
  // part already read moves to m_bytes first, so that the content stays in one piece.
  while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    if (f->m_buf) {
      f->m_bytes.assign(f->m_buf.get(), have);
      f->m_buf.reset();
    }
    f->m_bytes.append(buf, got);
  }
  // The read pointers are set once all data is in, because appending may move m_bytes.
  if (f->m_buf) f->UseBytes(f->m_buf.get(), have);
  else f->UseBytes(f->m_bytes.data(), f->m_bytes.size());
  bool err = std::ferror(fp) != 0;
  std::fclose(fp);
  if (err) {
    delete f;
    return nullptr;
  }
  uint32_t v = 0;
  if (!f->GetU32(v)) {
    f->NoteProblem("file shorter than its version word");
    v = 0;
  }
  g_dwFileVersion = v;
  return f;
}

// Opens a temporary file beside the target; the target stays as it was until CloseRecordFile
// renames the finished file over it.
cRecordFile* CreateRecordFile(const char* path) {
  if (!path || !*path) return nullptr;
  std::string host = ResolvePath(path);
  std::string temp = host + ".k4tmp";
  FILE* fp = std::fopen(temp.c_str(), "wb");
  if (!fp) return nullptr;
  auto* f = new cRecordFile();
  f->m_bWriting = true;
  f->m_path = host;
  f->m_tempPath = temp;
  f->m_pTemp = fp;
  f->PutU32(g_dwDataVersion);
  return f;
}

// Deletes the file object in all cases. For a file being written this is where the collected bytes
// reach the disk, so the result must be checked; for one being read it is just true.
bool CloseRecordFile(cRecordFile* file) {
  if (!file) return false;
  bool ok = true;
  if (file->m_pTemp) {
    ok = std::fwrite(file->m_bytes.data(), 1, file->m_bytes.size(), file->m_pTemp) == file->m_bytes.size();
    // ok stands last so that the flush and the close are carried out even after a failed write.
    ok = (std::fflush(file->m_pTemp) == 0) && ok;
    ok = (std::fclose(file->m_pTemp) == 0) && ok;
    // The rename happens after the close and when all went well; otherwise the temporary file is
    // removed and the old target survives.
    if (ok) ok = std::rename(file->m_tempPath.c_str(), file->m_path.c_str()) == 0;
    if (!ok) std::remove(file->m_tempPath.c_str());
  }
  delete file;
  return ok;
}

// ---------------------------------------------------------------------------
// cRecord

void cRecord::Setup(uint32_t version) {
  static const cRecordLayout empty{"cRecord", 0, {}, {}, {}, {}, {}};
  m_pLayout = &empty;
  m_wLayoutVersion = LayoutTag(version);
}

const cRecordLayout& cRecord::Layout() const {
  // A record not yet used has no layout; it gets the current version's on first demand.
  if (!m_pLayout) const_cast<cRecord*>(this)->Setup(g_dwDataVersion);
  return *m_pLayout;
}

void cRecord::Read(cRecordFile& file) {
  // The tables depend on the class and the version only: kept when already selected.
  if (!LayoutKept(g_dwFileVersion)) Setup(g_dwFileVersion);
  // Fields and strings are laid out as the file's version had them. EndBody then switches to the
  // current layout, and the tail is read through that one, where each step's dwSince tells whether
  // the file has it.
  ReadFields(file);
  ReadStrings(file);
  EndBody();
  ReadTail(file);
}

void cRecord::ReadFields(cRecordFile& file) {
  const cRecordLayout& L = *m_pLayout;
  uint32_t count = 0;
  if (file.GetU32(count) && count == L.fields.size() && file.Left() >= L.nFieldBytes) {
    // The common case: the file has exactly the registered entries.
    const char* src = file.Cursor();
    char* self = reinterpret_cast<char*>(this);
    // The file holds the fields packed, so src advances by the run lengths alone while each run
    // names its own place in the object. A different count or a short file takes the slower path
    // below, entry by entry.
    for (const cFieldRun& r : L.runs) {
      detail::CopyBytes(self + r.nOffset, src, r.nBytes);
      src += r.nBytes;
    }
    file.Advance(L.nFieldBytes);
    return;
  }
  if (file.Stopped()) return;
  ReadEntries(file, L.fields, count, L.szClass, "fields", [&](const RECFIELD& f) {
    file.Get(FieldData(f), static_cast<size_t>(f.nCount) * f.nSize);
    return true;
  });
}

void cRecord::ReadStrings(cRecordFile& file) {
  const cRecordLayout& L = *m_pLayout;
  uint32_t count = 0;
  if (!file.GetU32(count)) return;
  ReadEntries(file, L.strings, count, L.szClass, "strings",
              [&](const RECSTRING& s) { return detail::ReadString(file, StringRef(s), L.szClass); });
}

void cRecord::EndBody() {
  // Comes before the layout switch, since the strings just read are those listed for the file's
  // version.
  if (g_bStripCR)
    for (auto& s : m_pLayout->strings) StripCR(StringRef(s));
  if (g_dwDataVersion != g_dwFileVersion) Setup(g_dwDataVersion);
}

namespace detail {
void StringPastEnd(cRecordFile& file, const char* cls, uint32_t len) {
  file.NoteProblem(StrPrintf("%s: string of %u bytes, %zu left in the file", cls, len, file.Left()));
  file.SetShort();
}
}  // namespace detail

void cRecord::ReadTail(cRecordFile& file) {
  for (const cTailStep& s : m_pLayout->steps) {
    // An item newer than the file is not in it; the member keeps its value.
    if (g_dwFileVersion < s.dwSince) continue;
    if (file.Stopped()) return;
    s.read(*this, s, file);
  }
}

void cRecord::Write(cRecordFile& file) {
  // Records are written in the current version, whatever layout they were last read with.
  Setup(g_dwDataVersion);
  const cRecordLayout& L = *m_pLayout;
  file.PutU32(static_cast<uint32_t>(L.fields.size()));
  for (const RECFIELD& f : L.fields) file.Put(FieldData(f), static_cast<size_t>(f.nCount) * f.nSize);
  file.PutU32(static_cast<uint32_t>(L.strings.size()));
  for (const RECSTRING& s : L.strings) {
    const std::string& str = StringRef(s);
    // Stored up to the first NUL, as it reads back.
    size_t len = strnlen(str.data(), str.size());
    // The stored length counts the closing NUL: "aaa" gives 4 and then four bytes. An empty string
    // gives 1 with no byte after it.
    file.PutU32(static_cast<uint32_t>(len + 1));
    if (len) {
      file.Put(str.data(), len);
      file.Put("", 1);
    }
  }
  WriteTail(file);
}

void cRecord::WriteTail(cRecordFile& file) {
  for (const RECTAIL& t : m_pLayout->tails) {
    // As the reader: an item the version being written did not have is not in its files.
    if (g_dwDataVersion < t.dwSince) continue;
    void* m = TailData(t);
    switch (t.kind) {
      case eTailKind::Value:
        file.Put(m, static_cast<size_t>(t.nCount) * FieldTypeSize(t.type));
        break;
      case eTailKind::Constant:
        file.PutU32(t.dwConst);
        break;
      case eTailKind::PodList: {
        size_t n = t.ops->size(m);
        file.PutU32(static_cast<uint32_t>(n));
        if (n) file.Put(t.ops->data(m), n * FieldTypeSize(t.type));
        break;
      }
      case eTailKind::RecordList:
      case eTailKind::PrefixedList: {
        size_t n = t.ops->size(m);
        file.PutU32(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
          // Elements of this kind have a word of their own in front, written as 0.
          if (t.kind == eTailKind::PrefixedList) file.PutU32(0);
          t.ops->at(m, i)->Write(file);
        }
        break;
      }
      case eTailKind::Optional: {
        // A word of 1 or 0 tells the reader whether a record follows.
        cRecord* r = t.ops->size(m) ? t.ops->at(m, 0) : nullptr;
        file.PutU32(r ? 1 : 0);
        if (r) r->Write(file);
        break;
      }
      case eTailKind::Inline:
        t.ops->at(m, 0)->Write(file);
        break;
    }
  }
}

namespace detail {
void ListEndsEarly(cRecordFile& file, const char* cls, const char* name, uint32_t n, size_t read) {
  file.NoteProblem(StrPrintf("%s.%s: %u records, the file ends after %zu", cls, name, n, read));
  file.SetShort();
}

void NestedTooDeep(cRecordFile& file) {
  file.SetFault(StrPrintf("records nested deeper than %d levels", cRecordFile::kMaxDepth));
}
}  // namespace detail

int cRecord::LoadFromFile(const char* path) {
  if (!path || !*path) return 0;
  cRecordFile* f = OpenRecordFile(path);
  if (!f) return 0;
  // Reads straight into this object, so a failed load can leave it partly changed. Callers that
  // must keep their old values load into a fresh object first, as LoadOptions does.
  Read(*f);
  bool ok = !f->Failed();
  // The text belongs to the file object and has to be used before it is closed.
  if (!ok) ReportLog("%s : %s", path, f->Problem().c_str());
  CloseRecordFile(f);
  return ok ? 1 : 0;
}

int cRecord::SaveToFile(const char* path) {
  cRecordFile* f = CreateRecordFile(path);
  if (!f) return 0;
  Write(*f);
  return CloseRecordFile(f) ? 1 : 0;
}

bool cRecord::ReadFromBytes(std::string_view bytes, std::string* problem) {
  auto f = cRecordFile::FromBytes(bytes);
  if (!f->Stopped()) Read(*f);
  // Assigned on success too, so text from an earlier call does not remain.
  if (problem) *problem = f->Problem();
  return !f->Failed();
}

std::string cRecord::WriteToBytes() {
  auto f = cRecordFile::ForWriting();
  Write(*f);
  return std::string(f->Bytes());
}

// Sets the fields to zero, not to their member initialisers, and empties the strings; the tail
// items are left alone.
void cRecord::Reset() {
  Setup(g_dwDataVersion);
  for (const RECFIELD& f : m_pLayout->fields) std::memset(FieldData(f), 0, static_cast<size_t>(f.nCount) * f.nSize);
  for (const RECSTRING& s : m_pLayout->strings) StringRef(s).clear();
}

void cRecord::CopyFrom(const cRecord& other) {
  if (&other == this) return;
  Setup(g_dwDataVersion);
  const_cast<cRecord&>(other).Setup(g_dwDataVersion);
  const cRecordLayout& a = *m_pLayout;
  const cRecordLayout& b = *other.m_pLayout;
  // Fields pair up by position, not by name, and the shorter list and the smaller size decide how
  // much is copied. Members beyond that keep their values, and the tail is not copied.
  size_t nf = std::min(a.fields.size(), b.fields.size());
  for (size_t i = 0; i < nf; ++i) {
    size_t bytes = std::min(static_cast<size_t>(a.fields[i].nCount) * a.fields[i].nSize,
                            static_cast<size_t>(b.fields[i].nCount) * b.fields[i].nSize);
    std::memcpy(FieldData(a.fields[i]), other.FieldData(b.fields[i]), bytes);
  }
  size_t ns = std::min(a.strings.size(), b.strings.size());
  for (size_t i = 0; i < ns; ++i) StringRef(a.strings[i]) = other.StringRef(b.strings[i]);
}

// memcpy reads the value without requiring alignment. A double loses its fraction, so 2.9 gives 2
// and -2.9 gives -2; a U64 above the signed range comes out negative.
long long cRecord::GetInt(const void* data, eFieldType type, int elem) {
  const char* p = static_cast<const char*>(data) + static_cast<size_t>(elem) * FieldTypeSize(type);
  switch (type) {
    case eFieldType::I8: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case eFieldType::U8: { uint8_t v; std::memcpy(&v, p, 1); return v; }
    case eFieldType::I16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case eFieldType::U16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case eFieldType::I32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case eFieldType::U32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case eFieldType::I64: { int64_t v; std::memcpy(&v, p, 8); return v; }
    case eFieldType::U64: { uint64_t v; std::memcpy(&v, p, 8); return static_cast<long long>(v); }
    case eFieldType::F64: { double v; std::memcpy(&v, p, 8); return static_cast<long long>(v); }
  }
  return 0;
}

void cRecord::SetInt(void* data, eFieldType type, int elem, long long value) {
  char* p = static_cast<char*>(data) + static_cast<size_t>(elem) * FieldTypeSize(type);
  switch (type) {
    // Signed and unsigned types share a case because the stored bits are the same. Higher bits are
    // dropped without notice: 300 is stored as 44.
    case eFieldType::I8: case eFieldType::U8: { uint8_t v = static_cast<uint8_t>(value); std::memcpy(p, &v, 1); break; }
    case eFieldType::I16: case eFieldType::U16: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(p, &v, 2); break; }
    case eFieldType::I32: case eFieldType::U32: { uint32_t v = static_cast<uint32_t>(value); std::memcpy(p, &v, 4); break; }
    case eFieldType::I64: case eFieldType::U64: { uint64_t v = static_cast<uint64_t>(value); std::memcpy(p, &v, 8); break; }
    case eFieldType::F64: { double v = static_cast<double>(value); std::memcpy(p, &v, 8); break; }
  }
}

// For F64 data only: elements are taken as 8 bytes wide and no type is checked.
double cRecord::GetReal(const void* data, int elem) {
  double v;
  std::memcpy(&v, static_cast<const char*>(data) + static_cast<size_t>(elem) * 8, 8);
  return v;
}

void cRecord::SetReal(void* data, int elem, double value) {
  std::memcpy(static_cast<char*>(data) + static_cast<size_t>(elem) * 8, &value, 8);
}

}  // namespace k4
