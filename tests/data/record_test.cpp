// The record base: byte format, version rules, copy safety, bounded reads.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/file_replace.h"
#include "base/log.h"
#include "base/shell.h"
#include "bytes.h"
#include "data/record.h"

using k4test::cBytes;
using namespace k4;

namespace {

class cEmpty : public cRecordOf<cEmpty> {
 public:
  static constexpr const char* kClassName = "cEmpty";
  void Describe(cLayoutBuilder&) {}
};

class cChild : public cRecordOf<cChild> {
 public:
  static constexpr const char* kClassName = "cChild";
  int32_t nValue = 7;
  void Describe(cLayoutBuilder& b) { b.Field(K4_F(nValue)); }
};

class cSample : public cRecordOf<cSample> {
 public:
  static constexpr const char* kClassName = "cSample";
  int32_t nA = 0;
  int16_t nB = 0;
  uint8_t bNew = 9;            // from version 200
  double dReal = 0.5;
  int16_t aTriple[3] = {0, 0, 0};
  std::string szName;
  std::string szLate;          // from version 300
  int16_t nX = 0;
  cGuardedVector<uint8_t> vFlags;
  cGuardedVector<cChild> vChildren;
  std::shared_ptr<cChild> pOpt;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nA));
    b.Field(K4_F(nB));
    b.Field(K4_F(bNew), 200);
    b.Field(K4_F(dReal));
    b.Field(K4_F(aTriple));
    b.String(K4_F(szName));
    b.String(K4_F(szLate), 300);
    b.Value(K4_F(nX));
    b.PodList(K4_F(vFlags));
    b.RecordList(K4_F(vChildren));
    b.Optional(K4_F(pOpt));
  }
};

// A list of samples, to read many records of one class from one file.
class cHolder : public cRecordOf<cHolder> {
 public:
  static constexpr const char* kClassName = "cHolder";
  cGuardedVector<cSample> vSamples;
  void Describe(cLayoutBuilder& b) { b.RecordList(K4_F(vSamples)); }
};

std::string Header(uint32_t version) { return cBytes().u32(version); }

// The body of a cSample at the current version, spelled out.
cBytes SampleBody(int32_t a, int16_t b, uint8_t n, double d, const std::string& name) {
  cBytes x;
  x.u32(5).i32(a).i16(b).u8(n).f64(d).i16(1).i16(2).i16(3);
  x.u32(2).str(name).str("");
  x.i16(-5);                       // nX
  x.u32(2).bytes({1, 0});          // flags
  x.u32(1).u32(1).i32(42).u32(0);  // one child
  x.u32(0);                        // no optional record
  return x;
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLog();
    g_dwDataVersion = 722;
    g_bStripCR = 0;
  }
};

TEST_F(RecordTest, EmptyRecordWritesTwoZeroCounts) {
  cEmpty e;
  EXPECT_EQ(e.WriteToBytes(), Header(722) + std::string(cBytes().u32(0).u32(0)));
}

TEST_F(RecordTest, StringsAreStoredWithTheirNul) {
  cSample s;
  s.szName = "abc";
  std::string bytes = s.WriteToBytes();
  // version, F, 4+2+1+8+6 field bytes, S, then the first string
  size_t at = 4 + 4 + 21 + 4;
  EXPECT_EQ(bytes.substr(at, 8), std::string(cBytes().u32(4).raw("abc").u8(0)));
  EXPECT_EQ(bytes.substr(at + 8, 4), std::string(cBytes().u32(1)));  // empty string: length 1 only
}

TEST_F(RecordTest, ReadsEveryPartAndWritesTheSameBytes) {
  std::string file = Header(722) + std::string(SampleBody(-3, 300, 4, 2.25, "name"));
  cSample s;
  ASSERT_TRUE(s.ReadFromBytes(file));
  EXPECT_EQ(s.nA, -3);
  EXPECT_EQ(s.nB, 300);
  EXPECT_EQ(s.bNew, 4);
  EXPECT_EQ(s.dReal, 2.25);
  EXPECT_EQ(s.aTriple[2], 3);
  EXPECT_EQ(s.szName, "name");
  EXPECT_EQ(s.nX, -5);
  ASSERT_EQ(s.vFlags.size(), 2);
  EXPECT_EQ(s.vFlags[0], 1);
  ASSERT_EQ(s.vChildren.size(), 1);
  EXPECT_EQ(s.vChildren[0].nValue, 42);
  EXPECT_FALSE(s.pOpt);
  EXPECT_EQ(s.WriteToBytes(), file);
}

TEST_F(RecordTest, OlderVersionReadsItsLayoutAndWritesTheCurrentOne) {
  // Version 150: no bNew field, no late string.
  cBytes old;
  old.u32(150).u32(4).i32(1).i16(2).f64(1.5).i16(0).i16(0).i16(0);
  old.u32(1).str("x").i16(0).u32(0).u32(0).u32(0);
  cSample s;
  ASSERT_TRUE(s.ReadFromBytes(old));
  EXPECT_EQ(s.bNew, 9) << "a field the file predates keeps its default";
  EXPECT_EQ(s.dReal, 1.5);
  EXPECT_EQ(s.szName, "x");
  EXPECT_EQ(s.Layout().fields.size(), 5u) << "tables are back in the current layout";
  cSample fresh;
  fresh.nA = 1, fresh.nB = 2, fresh.dReal = 1.5, fresh.szName = "x";
  EXPECT_EQ(s.WriteToBytes(), fresh.WriteToBytes());
}

TEST_F(RecordTest, FewerFieldsInTheFileKeepTheDefaults) {
  cBytes f;
  f.u32(722).u32(1).i32(11).u32(0).i16(0).u32(0).u32(0).u32(0);
  cSample s;
  ASSERT_TRUE(s.ReadFromBytes(f));
  EXPECT_EQ(s.nA, 11);
  EXPECT_EQ(s.bNew, 9);
  EXPECT_EQ(s.dReal, 0.5);
}

TEST_F(RecordTest, CarriageReturnsAreStrippedWhenAsked) {
  g_bStripCR = 1;
  cBytes f;
  f.u32(722).u32(0).u32(1).str("A\r\nB").i16(0).u32(0).u32(0).u32(0);
  cSample s;
  ASSERT_TRUE(s.ReadFromBytes(f));
  EXPECT_EQ(s.szName, "A\nB");
  g_bStripCR = 0;
}

TEST_F(RecordTest, CopiesKeepTheirOwnTables) {
  cSample a;
  a.nA = 5;
  a.szName = "a";
  a.vChildren.resize(2);
  cSample b = a;
  b.nA = 6;
  b.szName = "b";
  a.Reset();
  EXPECT_EQ(b.nA, 6) << "reset of the original must not reach the copy";
  EXPECT_EQ(b.szName, "b");
  cSample c;
  c.CopyFrom(b);
  EXPECT_EQ(c.nA, 6);
  EXPECT_EQ(c.szName, "b");
  EXPECT_EQ(c.vChildren.size(), 0) << "CopyFrom copies only the tables";
  cSample moved = std::move(b);
  moved.nB = 77;
  EXPECT_EQ(moved.WriteToBytes().size(), c.WriteToBytes().size() + 2 * 12);
}

TEST_F(RecordTest, ShortFilesAreReportedAndKeepWhatWasRead) {
  std::string full = Header(722) + std::string(SampleBody(1, 2, 3, 4.0, "n"));
  for (size_t cut : {size_t(0), size_t(2), size_t(6), size_t(10), full.size() - 1}) {
    cSample s;
    std::string problem;
    EXPECT_FALSE(s.ReadFromBytes(full.substr(0, cut), &problem)) << cut;
    EXPECT_FALSE(problem.empty()) << cut;
  }
  cSample s;
  s.ReadFromBytes(full.substr(0, 12));  // version, count and nA
  EXPECT_EQ(s.nA, 1);
  EXPECT_EQ(s.nB, 0) << "members past the end stay as they were";
}

// Values after the body that lie back to back (read in one go when the file
// holds them all).
class cPoint : public cRecordOf<cPoint> {
 public:
  static constexpr const char* kClassName = "cPoint";
  int16_t nX = -1, nY = -1;
  int32_t nZ = -1;
  void Describe(cLayoutBuilder& b) {
    b.Value(K4_F(nX));
    b.Value(K4_F(nY));
    b.Value(K4_F(nZ));
  }
};

TEST_F(RecordTest, ValuesCutByTheEndOfTheFileKeepTheOnesThatAreWhole) {
  const std::string full = cBytes().u32(722).u32(0).u32(0).i16(3).i16(4).i32(5);
  struct Case { size_t cut; int x, y, z; };
  const Case cases[] = {
      {full.size(), 3, 4, 5},
      {full.size() - 1, 3, 4, -1},
      {full.size() - 4, 3, 4, -1},
      {full.size() - 5, 3, -1, -1},
      {full.size() - 7, -1, -1, -1},
  };
  for (const Case& c : cases) {
    cPoint p;
    std::string problem;
    EXPECT_EQ(p.ReadFromBytes(full.substr(0, c.cut), &problem), c.cut == full.size()) << c.cut;
    EXPECT_EQ(problem.empty(), c.cut == full.size()) << c.cut;
    EXPECT_EQ(p.nX, c.x) << c.cut;
    EXPECT_EQ(p.nY, c.y) << c.cut;
    EXPECT_EQ(p.nZ, c.z) << c.cut;
  }
}

TEST_F(RecordTest, HugeCountsDoNotAllocate) {
  struct Case { const char* what; cBytes bytes; };
  Case cases[] = {
      {"pod list", cBytes().u32(722).u32(0).u32(0).i16(0).u32(0xFFFFFFFF)},
      {"record list", cBytes().u32(722).u32(0).u32(0).i16(0).u32(0).u32(0xFFFFFFF0).u32(0).u32(0)},
      {"string length", cBytes().u32(722).u32(0).u32(1).u32(0xFFFFFFFF).raw("abc")},
  };
  for (auto& c : cases) {
    cSample s;
    EXPECT_FALSE(s.ReadFromBytes(c.bytes)) << c.what;
    EXPECT_LE(s.vFlags.size(), 8) << c.what;
    EXPECT_LE(s.vChildren.size(), 1) << c.what;
  }
}

TEST_F(RecordTest, TooManyFieldsIsAGuardedFault) {
  auto dir = std::filesystem::temp_directory_path() / ("k4_record_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  ReportCreate((dir / "Report_Game.txt").c_str());
  cBytes f;
  f.u32(722).u32(6).i32(1).i16(2).u8(3).f64(4).i16(5).i16(6).i16(7).i32(99).u32(0).i16(0).u32(0).u32(0).u32(0);
  cChild c;
  cSample s;
  EXPECT_FALSE(s.ReadFromBytes(f));
  EXPECT_EQ(s.nA, 99) << "the extra entry falls back to entry 0";
  std::ifstream in(dir / "Report_Game.txt");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("err V[5] ( 5 , "), std::string::npos) << log;
  // A class without fields cannot fall back: the read stops there.
  cEmpty e;
  EXPECT_FALSE(e.ReadFromBytes(cBytes().u32(722).u32(1).i32(0).u32(0)));
  ResetLog();
}

TEST_F(RecordTest, OptionalSubRecordFollowsItsFlag) {
  cBytes f = cBytes().u32(722).u32(0).u32(0).i16(0).u32(0).u32(0).u32(1).u32(1).i32(-8).u32(0);
  cSample s;
  ASSERT_TRUE(s.ReadFromBytes(f));
  ASSERT_TRUE(s.pOpt);
  EXPECT_EQ(s.pOpt->nValue, -8);
  // Writing at 722 adds the fields the old file lacked, in the current layout.
  cSample t;
  ASSERT_TRUE(t.ReadFromBytes(s.WriteToBytes()));
  EXPECT_EQ(t.pOpt->nValue, -8);
}

TEST_F(RecordTest, EveryElementOfAnOldListReadsTheOldLayout) {
  // Version 150 bodies (4 fields, 1 string): each element must pick the file's
  // tables, not the current ones its neighbour went back to after its read.
  cBytes f;
  f.u32(150).u32(0).u32(0).u32(3);
  for (int i = 0; i < 3; ++i)
    f.u32(4).i32(10 + i).i16(i).f64(0.25 * i).i16(i).i16(0).i16(0).u32(1).str("s").i16(0).u32(0).u32(0).u32(0);
  cHolder h;
  ASSERT_TRUE(h.ReadFromBytes(f));
  ASSERT_EQ(h.vSamples.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const cSample& s = h.vSamples[i];
    EXPECT_EQ(s.nA, 10 + i);
    EXPECT_EQ(s.bNew, 9);
    EXPECT_EQ(s.dReal, 0.25 * i);
    EXPECT_EQ(s.aTriple[0], i);
    EXPECT_EQ(s.szName, "s");
  }
}

TEST_F(RecordTest, SubRecordsOutliveTheFileAndTheirListAndStayShared) {
  // Enough sub-records to need more than one block of the file's pool.
  constexpr int kCount = 3000;
  cBytes f;
  f.u32(722).u32(0).u32(0).u32(kCount);
  for (int i = 0; i < kCount; ++i) {
    f.u32(5).i32(i).i16(0).u8(0).f64(0).i16(0).i16(0).i16(0).u32(2).str("").str("");
    f.i16(0).u32(0).u32(0);          // nX, no flags, no children
    f.u32(1).u32(1).i32(i).u32(0);   // the optional child
  }
  std::vector<cSample> kept;
  {
    cHolder h;
    ASSERT_TRUE(h.ReadFromBytes(f));
    ASSERT_EQ(h.vSamples.size(), kCount);
    kept = {h.vSamples[0], h.vSamples[kCount / 2], h.vSamples[kCount - 1]};
    EXPECT_EQ(kept[1].pOpt.get(), h.vSamples[kCount / 2].pOpt.get()) << "copies share the sub-record";
  }
  ASSERT_TRUE(kept[0].pOpt && kept[1].pOpt && kept[2].pOpt);
  EXPECT_EQ(kept[0].pOpt->nValue, 0);
  EXPECT_EQ(kept[1].pOpt->nValue, kCount / 2);
  EXPECT_EQ(kept[2].pOpt->nValue, kCount - 1);
  cSample again;
  ASSERT_TRUE(again.ReadFromBytes(kept[2].WriteToBytes()));
  EXPECT_EQ(again.pOpt->nValue, kCount - 1);
}

// A record whose list of children takes its memory from the file's pool.
class cPooledSample : public cRecordOf<cPooledSample> {
 public:
  static constexpr const char* kClassName = "cPooledSample";
  using cChildren = cGuardedVector<cChild, std::vector<cChild, cListAllocator<cChild>>>;
  int32_t nA = 0;
  cChildren vChildren;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nA));
    b.RecordList(K4_F(vChildren));
  }
};

class cPooledHolder : public cRecordOf<cPooledHolder> {
 public:
  static constexpr const char* kClassName = "cPooledHolder";
  cGuardedVector<cPooledSample> vSamples;
  void Describe(cLayoutBuilder& b) { b.RecordList(K4_F(vSamples)); }
};

// count samples, sample i with nA = i and i % 5 + 1 children valued i * 10 + k.
cBytes PooledFile(int count) {
  cBytes f;
  f.u32(722).u32(0).u32(0).u32(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    f.u32(1).i32(i).u32(0).u32(static_cast<uint32_t>(i % 5 + 1));
    for (int k = 0; k <= i % 5; ++k) f.u32(1).i32(i * 10 + k).u32(0);
  }
  return f;
}

std::vector<int> Values(const cPooledSample::cChildren& v) {
  std::vector<int> out;
  for (const cChild& c : v) out.push_back(c.nValue);
  return out;
}

TEST_F(RecordTest, PooledListsOutliveTheFileThroughCopiesMovesAndGrowth) {
  // Enough lists to need several blocks of the file's pool, the later ones of
  // the large kind.
  constexpr int kCount = 20000;
  const cBytes file = PooledFile(kCount);
  {
    cPooledHolder h;
    ASSERT_TRUE(h.ReadFromBytes(file));
    ASSERT_EQ(h.vSamples.size(), kCount);
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
      const auto& v = h.vSamples[i].vChildren;
      ASSERT_EQ(v.size(), i % 5 + 1) << i;
      EXPECT_NE(v.raw().get_allocator().Pool(), nullptr) << "read into the file's pool";
      EXPECT_EQ(v[i % 5].nValue, i * 10 + i % 5);
    }
  }
  using cList = cPooledSample::cChildren;
  struct Case {
    const char* what;
    // Makes the list to check from a list read from the file (then dropped with its file).
    cList (*make)(cList& read);
    bool heap;        // the result's allocator is the heap's (copies never refer to the pool)
    int added;        // children appended after the read
  };
  const Case cases[] = {
      {"copy", [](cList& r) { return cList(r); }, true, 0},
      {"copy assigned", [](cList& r) { cList c; c = r; return c; }, true, 0},
      {"moved", [](cList& r) { return cList(std::move(r)); }, false, 0},
      {"move assigned", [](cList& r) { cList c; c.push_back(cChild()); c = std::move(r); return c; }, false, 0},
      {"swapped", [](cList& r) { cList c; c.raw().swap(r.raw()); return c; }, false, 0},
      {"grown after the read", [](cList& r) { r.push_back(cChild()); r.push_back(cChild()); return cList(std::move(r)); }, false, 2},
      {"record copied", [](cList& r) { cPooledSample s; s.vChildren = std::move(r); cPooledSample t(s); return cList(std::move(t.vChildren)); }, true, 0},
  };
  for (const Case& c : cases) {
    for (int i : {3, kCount - 1}) {
      cList result;
      std::vector<int> expected;
      {
        cPooledHolder h;
        ASSERT_TRUE(h.ReadFromBytes(file)) << c.what;
        expected = Values(h.vSamples[i].vChildren);
        result = c.make(h.vSamples[i].vChildren);
      }
      // The file and every other record of it are gone.
      for (int k = 0; k < c.added; ++k) expected.push_back(7);
      EXPECT_EQ(Values(result), expected) << c.what << " " << i;
      EXPECT_EQ(result.raw().get_allocator().Pool() == nullptr, c.heap) << c.what << " " << i;
      // Still a working list: it grows and is written like any other.
      result.push_back(cChild());
      cPooledSample s;
      s.vChildren = std::move(result);
      cPooledSample back;
      ASSERT_TRUE(back.ReadFromBytes(s.WriteToBytes())) << c.what;
      EXPECT_EQ(back.vChildren.size(), static_cast<int>(expected.size()) + 1) << c.what;
    }
  }
}

// Freed blocks go back to the next user of about their size, up to the limit.
TEST_F(RecordTest, KeptBlocksGoToTheNextUserOfTheirSize) {
  cBlockCache::Release();
  size_t size = 0;
  char* a = cBlockCache::TakeOrNew(100000, size);
  EXPECT_EQ(size, 100000u);
  cBlockCache::Give(a, size);
  EXPECT_EQ(cBlockCache::KeptBytes(), 100000u);
  EXPECT_EQ(cBlockCache::Take(100001, size), nullptr) << "too small";
  EXPECT_EQ(cBlockCache::Take(49999, size), nullptr) << "over twice the size asked for";
  EXPECT_EQ(cBlockCache::Take(60000, size), a);
  EXPECT_EQ(size, 100000u);
  EXPECT_EQ(cBlockCache::KeptBytes(), 0u);
  // The limit: a block that would pass it is freed instead.
  char* big = cBlockCache::TakeOrNew(cBlockCache::kMaxBytes, size);
  cBlockCache::Give(big, size);
  cBlockCache::Give(a, 100000);
  EXPECT_EQ(cBlockCache::KeptBytes(), cBlockCache::kMaxBytes);
  cBlockCache::Release();
  EXPECT_EQ(cBlockCache::KeptBytes(), 0u);
  // Small blocks are left to the heap.
  char* small = cBlockCache::TakeOrNew(cBlockCache::kMinBlock - 1, size);
  cBlockCache::Give(small, size);
  EXPECT_EQ(cBlockCache::KeptBytes(), 0u);
  // A file read twice: the second read takes the first one's buffer and pool.
  cPooledSample t;
  t.vChildren.resize(3);
  std::string bytes = t.WriteToBytes();
  std::string path = (std::filesystem::temp_directory_path() / ("k4_kept_" + std::to_string(getpid()))).string();
  ASSERT_TRUE(t.SaveToFile(path.c_str()));
  {
    cPooledSample r;
    ASSERT_TRUE(r.LoadFromFile(path.c_str()));
  }
  size_t kept = cBlockCache::KeptBytes();
  EXPECT_GE(kept, cBlockCache::kMinBlock) << "the pool's block is kept";
  {
    cPooledSample r;
    ASSERT_TRUE(r.LoadFromFile(path.c_str()));
    EXPECT_LT(cBlockCache::KeptBytes(), kept) << "and taken again";
    EXPECT_EQ(r.WriteToBytes(), bytes);
  }
  EXPECT_EQ(cBlockCache::KeptBytes(), kept);
  std::filesystem::remove(path);
  cBlockCache::Release();
}

TEST_F(RecordTest, LoadAndSaveThroughFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("k4_record_files_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Data");
  std::string path = (dir / "Data" / "Thing.dat").string();
  cSample s;
  s.nA = 123;
  ASSERT_EQ(s.SaveToFile(path.c_str()), 1);
  // Written with backslashes and another letter case, as a Windows project would.
  std::string windowsStyle = (dir / "data").string() + "\\THING.DAT";
  cSample r;
  ASSERT_EQ(r.LoadFromFile(windowsStyle.c_str()), 1);
  EXPECT_EQ(r.nA, 123);
  EXPECT_EQ(r.LoadFromFile(""), 0);
  EXPECT_EQ(r.LoadFromFile(nullptr), 0);
  EXPECT_EQ(r.nA, 123) << "a failed load leaves the record alone";
  // Saving into a folder that does not exist fails and leaves nothing behind.
  EXPECT_EQ(s.SaveToFile((dir / "none" / "x.dat").c_str()), 0);
  std::filesystem::remove_all(dir);
}

// Replacing a file whole: every failure keeps the old file and leaves no
// temporary file, and says which step failed.
TEST_F(RecordTest, ReplacingAFileKeepsTheOldOneOnEveryFailure) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("k4_replace_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const std::string file = (dir / "a.dat").string();
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::ofstream(file, std::ios::binary) << "old";
  struct {
    const char* what;
    std::string target, temp;
    bool ok;
    const char* reason;  // start of the error
  } cases[] = {
      {"replaced", file, file + ".k4tmp", true, ""},
      {"temporary file in a missing folder", file, (dir / "none" / "a.tmp").string(), false, "cannot create"},
      {"target is a folder", (dir / "folder").string(), (dir / "folder.k4tmp").string(), false, "cannot replace"},
      {"temporary file is the target", file, file, false, "no temporary file"},
  };
  for (auto& c : cases) {
    std::ofstream(file, std::ios::binary) << "old";
    std::string error;
    EXPECT_EQ(ReplaceFileDurably(c.target, c.temp, "new bytes", &error), c.ok) << c.what;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
    EXPECT_FALSE(c.temp != c.target && fs::exists(c.temp)) << c.what << ": the temporary file is left";
    if (c.target == file) {
      EXPECT_EQ(read(file), c.ok ? "new bytes" : "old") << c.what;
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(SyncFolder(dir.string()));
  EXPECT_FALSE(SyncFolder((dir / "none").string()));
  fs::remove_all(dir);
}

}  // namespace
