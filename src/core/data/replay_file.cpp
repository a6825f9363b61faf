/*
 * Checks, reads and writes replays: the stage, log and header bodies run one after another, so
 * Read and Write keep the same order. Read works under the file's own version, Write under
 * g_dwDataVersion.
 */
#include "data/replay_file.h"

#include "base/log.h"

namespace k4 {

std::vector<std::string> cReplayLog::Problems() const {
  std::vector<std::string> out;
  if (vDirValues.size() != vDirRuns.size())
    out.push_back(StrPrintf("%d direction values but %d run lengths", vDirValues.size(), vDirRuns.size()));
  if (vButtonValues.size() != vButtonRuns.size())
    out.push_back(StrPrintf("%d button values but %d run lengths", vButtonValues.size(), vButtonRuns.size()));
  for (int i = 0; i < vDirRuns.size(); ++i)
    if (vDirRuns.raw()[static_cast<size_t>(i)] < 1) {
      // Only the first bad run of a stream is listed; the break keeps a damaged log from filling
      // the report.
      out.push_back(StrPrintf("direction run %d has length %d", i, vDirRuns.raw()[static_cast<size_t>(i)]));
      break;
    }
  for (int i = 0; i < vButtonRuns.size(); ++i)
    if (vButtonRuns.raw()[static_cast<size_t>(i)] < 1) {
      out.push_back(StrPrintf("button run %d has length %d", i, vButtonRuns.raw()[static_cast<size_t>(i)]));
      break;
    }
  return out;
}

void cReplayFile::Read(cRecordFile& file) {
  Setup(g_dwFileVersion);
  const uint32_t version = g_dwFileVersion;
  stage.Read(file);
  if (file.Stopped()) return;
  log.Read(file);
  // Version 172 gives false and leaves the header unread, 173 reads it.
  bHasHeader = version > 172;
  if (bHasHeader && !file.Stopped()) header.Read(file);
  Setup(g_dwDataVersion);
}

void cReplayFile::Write(cRecordFile& file) {
  Setup(g_dwDataVersion);
  stage.Write(file);
  log.Write(file);
  header.Write(file);
}

std::string ReplayExtension() { return StrPrintf("rpl4_%u", g_dwDataVersion); }

}  // namespace k4
