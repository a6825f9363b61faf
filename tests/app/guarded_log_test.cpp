// Guarded containers and the report log.
#include <filesystem>
#include <vector>

#include "base/guarded.h"
#include "base/sjis.h"
#include "fixture.h"

using namespace k4;

namespace {

// The size matters more than the fields: 4 + 72 bytes make 76, the element size that the guarded
// containers print in their error lines.
struct cRecord76 {
  int32_t nValue;
  char pad[72];
};
static_assert(sizeof(cRecord76) == 76);

class GuardLogTest : public k4test::ShellTest {};

TEST_F(GuardLogTest, BadIndexLogsFallsBackToElementZeroAndRequestsClose) {
  cGuardedVector<cRecord76> v(3);
  for (int i = 0; i < 3; ++i) v[i].nValue = 10 + i;
  // Index 5 is past the three elements, so the access lands on element 0, which the loop set to 10
  // + 0. A negative index takes the same way, and the valid v[2] still gives 12.
  EXPECT_EQ(v[5].nValue, 10);
  EXPECT_EQ(v[-1].nValue, 10);
  EXPECT_EQ(v[2].nValue, 12);
  const std::string report = Report();
  // The line names the index, then the element count and the element size in bytes. The index is
  // printed signed, so -1 stays readable.
  EXPECT_NE(report.find("err V[5] ( 3 , 76 )\n"), std::string::npos);
  EXPECT_NE(report.find("err V[-1] ( 3 , 76 )\n"), std::string::npos);
  // DrainFor empties the whole main queue, so a second check would need a new close request.
  EXPECT_TRUE(DrainFor(WM_CLOSE));
}

TEST_F(GuardLogTest, EmptyArrayReportsThenRaisesInsteadOfFaulting) {
  cGuardedVector<int> v;
  // With no element 0 to fall back to, the access has nothing to return a reference to and throws
  // after logging.
  EXPECT_THROW((void)v[0], cGuardError);
  EXPECT_NE(Report().find("err V[0] ( 0 , 4 )\n"), std::string::npos);
  EXPECT_TRUE(DrainFor(WM_CLOSE));
  try {
    (void)v[1];
  } catch (const cGuardError& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

TEST_F(GuardLogTest, ListBadIndexGivesAZeroFilledSpare) {
  cGuardedList<cRecord76> l;
  cRecord76 r{};
  r.nValue = 7;
  l.push_back(r);
  EXPECT_EQ(l[0].nValue, 7);
  // The list holds one record, so index 4 is bad; unlike the vector, the list answers with a spare
  // and not with its first element.
  cRecord76& spare = l[4];
  EXPECT_EQ(spare.nValue, 0);
  spare.nValue = 99;           // scribbling on the spare does no harm
  EXPECT_EQ(l[4].nValue, 0);   // and it is zero again next time
  EXPECT_EQ(l[0].nValue, 7);
  // Lists log with L where vectors log with V; the rest of the line has the same form.
  EXPECT_NE(Report().find("err L[4] ( 1 , 76 )\n"), std::string::npos);
}

// A std::vector gets the same operations as the small vector and serves as the model. With an
// inline capacity of 4, sizes 0 and 3 lie below it, 4 fills it, and 5 and 19 go past it.
TEST(SmallVectorTest, InlineAndHeldOnTheHeapBehaveAlike) {
  using cSmall = cSmallVector<int32_t, 4>;
  // Sizes below, at and above the inline capacity.
  for (size_t n : {0u, 3u, 4u, 5u, 19u}) {
    SCOPED_TRACE(n);
    cSmall v;
    std::vector<int32_t> expect;
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<int32_t>(i)), expect.push_back(static_cast<int32_t>(i));
    ASSERT_EQ(std::vector<int32_t>(v.begin(), v.end()), expect);

    cSmall copy(v);
    // The targets start with one element and with six, so assignment has to replace old contents
    // both within the inline capacity and beyond it.
    cSmall assigned{99};
    assigned = v;
    cSmall moved(std::move(copy));
    cSmall moveAssigned{7, 7, 7, 7, 7, 7};
    moveAssigned = std::move(assigned);
    for (const cSmall* w : {&moved, &moveAssigned}) EXPECT_EQ(std::vector<int32_t>(w->begin(), w->end()), expect);
    // A moved-from vector must be empty at the inline sizes too, where there is no heap block to
    // hand over.
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(moved == v);

    // The copies own their elements: changing one leaves the others alone.
    if (n) {
      moved[0] = -1;
      EXPECT_EQ(v[0], 0);
      EXPECT_EQ(moveAssigned[0], 0);
    }
    // Inserting in front and growing by an element of the vector itself.
    v.insert(v.begin(), 42);
    // The argument refers to an element of v itself, so its value must survive a reallocation. For
    // n = 3 the insert fills the four inline places, and this push_back is the step that leaves
    // them.
    v.push_back(v[0]);
    v.resize(v.size() + 2, v[0]);
    expect.insert(expect.begin(), 42);
    expect.push_back(42);
    expect.resize(expect.size() + 2, 42);
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), expect);
    // The vector now holds n + 4 elements: 42, the numbers 0 to n - 1, then three times 42.
    // Erasing all but the first and last leaves two, for n = 0 as well.
    v.erase(v.begin() + 1, v.end() - 1);
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), (std::vector<int32_t>{42, 42}));
  }
}

TEST(SmallVectorTest, SizesBeyondItsCountAreRefusedAndLeaveItAsItWas) {
  // Counts are kept in four bytes: a larger size is refused before anything is
  // allocated, and the vector keeps what it held.
  cSmallVector<uint8_t, 4> v{1, 2, 3};
  // Cut down to four bytes this size would be 1, which looks valid, so the check has to come
  // before any narrowing.
  const size_t huge = size_t{UINT32_MAX} + 2;
  EXPECT_THROW(v.resize(huge), std::length_error);
  EXPECT_THROW(v.reserve(huge), std::length_error);
  EXPECT_THROW(v.resize_for_overwrite(huge), std::length_error);
  EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.end()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(GuardLogTest, SmallGuardedVectorReportsBadIndicesLikeTheOthers) {
  cGuardedSmallVector<uint8_t, 8> v(3, 5);
  v[1] = 6;
  // Index 7 would fit the inline capacity of 8, but the guard goes by the current size of 3.
  EXPECT_EQ(v[7], 5) << "falls back to element 0";
  EXPECT_NE(Report().find("err V[7] ( 3 , 1 )\n"), std::string::npos);
  EXPECT_TRUE(DrainFor(WM_CLOSE));
  // raw() reaches the vector inside the guard, so the insert shows up in v: 5, 6, 5 becomes 5, 9,
  // 6, 5.
  v.raw().insert(v.raw().begin() + 1, 9);
  EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.end()), (std::vector<uint8_t>{5, 9, 6, 5}));
}

TEST_F(GuardLogTest, ReportIsTruncatedAtCreationAndAppendedLineByLine) {
  ReportLog("first %d", 1);
  // SetUp has already created this report, so creating it again must drop the "first 1" line.
  ASSERT_TRUE(ReportCreate((m_dir / "Report_Game.txt").c_str()));
  ReportLog("App : ver %s", "722");
  ReportLog("%s", SJ("DDInit成功"));
  EXPECT_EQ(Report(), std::string("App : ver 722\n") + SJ("DDInit成功") + "\n");
  EXPECT_EQ(ReportPath(), (m_dir / "Report_Game.txt").string());
}

TEST_F(GuardLogTest, ReportPathIsMadeAbsolute) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_dir);
  ASSERT_TRUE(ReportCreate("Report_Game.txt"));
  std::filesystem::current_path(cwd);
  EXPECT_EQ(ReportPath(), (m_dir / "Report_Game.txt").string());
  // The folder does not exist, and ReportCreate fails rather than making it.
  EXPECT_FALSE(ReportCreate((m_dir / "missing" / "Report_Game.txt").c_str()));
}

TEST_F(GuardLogTest, TraceChannelOffNeverCreatesItsFile) {
  const auto trace = m_dir / "EC_Game.txt";
  TraceConfigure(trace.c_str(), false);
  Trace("x %d", 1);
  TraceText("y");
  ReportLogTrace("z");
  TraceAndClose("w");
  EXPECT_FALSE(std::filesystem::exists(trace));
  // The switched-off channel silences only the writing; TraceAndClose still asks for the close.
  EXPECT_TRUE(DrainFor(WM_CLOSE));
  TraceConfigure(trace.c_str(), true);
  Trace("one");
  Trace("two");
  EXPECT_EQ(k4test::ReadFile(trace), "one\ntwo\n");
  TraceConfigure(trace.c_str(), true);  // a new run truncates at its first write
  Trace("three");
  EXPECT_EQ(k4test::ReadFile(trace), "three\n");
}

// Answers each box at once with IDOK and keeps its last text, caption and style, so no test waits
// for a player.
class cRecordingHost : public cHost {
 public:
  int MessageBox(const char* text, const char* caption, uint32_t style) override {
    m_text = text;
    m_caption = caption;
    m_style = style;
    return IDOK;
  }
  bool IsFullscreen() override { return m_fullscreen; }
  std::string m_text, m_caption;
  uint32_t m_style = 0;
  bool m_fullscreen = false;
};

TEST_F(GuardLogTest, ErrorBoxesUseTheErrorCaptionAndFullScreenRouting) {
  cRecordingHost host;
  SetHost(&host);
  ReportError("bad %s", "thing");
  EXPECT_EQ(host.m_text, "bad thing");
  EXPECT_EQ(host.m_caption, SJ("エラー"));
  EXPECT_NE(Report().find("bad thing\n"), std::string::npos);

  OutOfMemory();
  EXPECT_EQ(host.m_text, SJ("メモリが不足しています！"));
  EXPECT_TRUE(DrainFor(WM_CLOSE));

  // In full screen, once the engine runs, the engine's own box is used.
  static std::string s_engineText;
  // A static local needs no capture, so the hook keeps no reference to this function's stack
  // frame.
  g_pfnFullscreenBox = [](const char* text, const char*, uint32_t) {
    s_engineText = text;
    return IDOK;
  };
  host.m_fullscreen = true;
  host.m_text.clear();
  ErrorBox("before engine");
  // Full screen alone does not change the routing; the engine must have started as well.
  EXPECT_EQ(host.m_text, "before engine");
  g_bEngineStarted = true;
  ErrorBox("over the game");
  EXPECT_EQ(s_engineText, "over the game");
  // The host still holds the earlier text, so the second box went to the engine alone.
  EXPECT_EQ(host.m_text, "before engine");
  // The host is a local object, so the global pointer must be cleared before it goes out of scope.
  SetHost(nullptr);
}

TEST_F(GuardLogTest, ShiftJisConvertsBothWaysAndKeepsBackslash) {
  const std::string sj = Utf8ToSjis("ゲーム\\data");
  EXPECT_EQ(sj, std::string("\x83\x51\x81\x5B\x83\x80\\data"));
  EXPECT_EQ(SjisToUtf8(sj), "ゲーム\\data");
  // 0x82 begins a two-byte character but the string ends there, so one question mark takes its
  // place.
  EXPECT_EQ(SjisToUtf8(std::string("A\x82")), "A?");  // a lone lead byte
}

}  // namespace
