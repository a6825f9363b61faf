// The replay file: stage, input log and the game record of the attempt.
#include <gtest/gtest.h>

#include "data/replay_file.h"
#include "sys_bytes.h"

using k4systest::cBytes;
using namespace k4;

namespace {

std::string LogBody() {
  // Right held for 100 frames, button 1 pressed twice.
  return cBytes()
      .u32(1).u32(0xDEADBEEF).u32(0)
      .u32(2).i16(0).i16(2)
      .u32(5).i16(0).i16(1).i16(0).i16(1).i16(0)
      .u32(2).i32(10).i32(100)
      .u32(5).i32(20).i32(5).i32(30).i32(5).i32(50);
}

std::string HeaderBody() {
  cBytes b;
  b.u32(32);
  for (int i = 0; i < 32; ++i) b.i32(i == 8 ? 3 : 0);  // nLives = 3
  b.u32(2).str("data\\stg4\\r.").str("aaa");
  for (int i = 0; i < 8; ++i) b.i16(0);
  b.u32(0).u32(0).u32(0).u32(0).u32(1).i32(1).u32(0);
  return b;
}

std::string StageBody() {
  cStageData stage;
  stage.nWidth = 30;
  stage.nHeight = 20;
  // As the player holds a stage: read once (palette entry 0 "none").
  cStageData held;
  held.ReadFromBytes(stage.WriteToBytes());
  return held.WriteToBytes().substr(4);
}

TEST(ReplayFile, ReadsStageLogAndHeaderAndWritesTheSameBytes) {
  const std::string file = cBytes().u32(722).raw(StageBody()).raw(LogBody()).raw(HeaderBody());
  cReplayFile r;
  std::string problem;
  ASSERT_TRUE(r.ReadFromBytes(file, &problem)) << problem;
  EXPECT_EQ(r.stage.nWidth, 30);
  EXPECT_EQ(r.log.dwSeed, 0xDEADBEEFu);
  EXPECT_EQ(r.log.vDirValues.raw(), (std::vector<int16_t>{0, 2}));
  EXPECT_EQ(r.log.vButtonValues.size(), 5);
  EXPECT_EQ(r.log.vDirRuns.raw(), (std::vector<int32_t>{10, 100}));
  EXPECT_EQ(r.log.vButtonRuns[4], 50);
  EXPECT_TRUE(r.log.Problems().empty());
  EXPECT_TRUE(r.bHasHeader);
  EXPECT_EQ(r.header.nLives, 3);
  EXPECT_EQ(r.header.szStagePath, "data\\stg4\\r.");
  EXPECT_EQ(r.WriteToBytes(), file);
  EXPECT_EQ(ReplayExtension(), "rpl4_722");
}

TEST(ReplayFile, Version172HasNoHeader) {
  // The stage body of an old replay is read with that version's layout; an
  // empty-bodied stage keeps its defaults.
  cBytes b;
  b.u32(172).u32(0).u32(0).u32(0);
  for (int i = 0; i < 5; ++i) b.u32(0).u32(0);
  for (int i = 0; i < 8; ++i) b.u32(0);
  b.raw(LogBody());
  cReplayFile r;
  r.header.nLives = 42;
  std::string problem;
  ASSERT_TRUE(r.ReadFromBytes(b, &problem)) << problem;
  EXPECT_FALSE(r.bHasHeader);
  EXPECT_EQ(r.header.nLives, 42);
  EXPECT_EQ(r.log.dwSeed, 0xDEADBEEFu);
  EXPECT_EQ(r.log.vButtonRuns.size(), 5);
}

TEST(ReplayFile, DamagedLogs) {
  // A count far beyond the file, and streams whose lengths disagree.
  const std::string huge = cBytes().u32(722).raw(StageBody())
                               .u32(1).u32(1).u32(0).u32(0x7FFFFFFF).i16(1).i16(2);
  cReplayFile r;
  std::string problem;
  EXPECT_FALSE(r.ReadFromBytes(huge, &problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_LE(r.log.vDirValues.size(), 2);

  cReplayLog log;
  log.vDirValues = {1, 2};
  log.vDirRuns = {5};
  log.vButtonValues = {0};
  log.vButtonRuns = {0};
  EXPECT_EQ(log.Problems().size(), 2u);
}

}  // namespace
