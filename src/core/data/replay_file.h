// The replay file ("user_data\rpl4\*.rpl4_722"): the stage as stored, the input
// log of the attempt (seed and two run-length coded streams) and the game record
// at the start of the attempt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/record.h"
#include "data/stage.h"
#include "data/game_record.h"

namespace k4 {

// Input log of one attempt. Only the seed is a field; the four streams follow
// the body as counted lists.
class cReplayLog : public cRecordOf<cReplayLog> {
 public:
  static constexpr const char* kClassName = "cReplayLog";
  uint32_t dwSeed = 0;
  cGuardedVector<int16_t> vDirValues;     // run values of the direction stream
  cGuardedVector<int16_t> vButtonValues;  // run values of the button stream
  cGuardedVector<int32_t> vDirRuns;       // run lengths in frames
  cGuardedVector<int32_t> vButtonRuns;
  // Playback position (not stored): run index and frames consumed, per stream.
  int nDirRun = 0, nDirFrames = 0, nButtonRun = 0, nButtonFrames = 0;

  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(dwSeed));
    b.PodList(K4_F(vDirValues));
    b.PodList(K4_F(vButtonValues));
    b.PodList(K4_F(vDirRuns));
    b.PodList(K4_F(vButtonRuns));
  }
  // Problems a player would meet (data tool's check): a value without a run
  // length, a run length below 1.
  std::vector<std::string> Problems() const;
};

// The whole replay file. It has no body of its own: the stage body, the log body
// and (from version 173) the header body follow the version word directly.
class cReplayFile : public cRecordOf<cReplayFile> {
 public:
  static constexpr const char* kClassName = "cReplayFile";
  cStageData stage;
  cReplayLog log;
  cReplayHeader header;
  bool bHasHeader = true;  // false when the file predates the header (version 172 or older)

  void Describe(cLayoutBuilder&) {}
  void Read(cRecordFile& file) override;
  void Write(cRecordFile& file) override;
};

// Extension of replay files of this build: "rpl4_722".
std::string ReplayExtension();

}  // namespace k4
