// Ranking files ("<stage base name>.rkg" in the play mode's user-data folder):
// five genres of twenty entries each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/record.h"

namespace k4 {

inline constexpr int RANK_GENRES = 5;
inline constexpr int RANK_ENTRIES = 20;

class cRankEntry : public cRecordOf<cRankEntry> {
 public:
  static constexpr const char* kClassName = "cRankEntry";
  int32_t bUsed = 0;   // 1 = a real entry
  int32_t nValue = 0;
  std::string szName;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bUsed));
    b.Field(K4_F(nValue));
    b.String(K4_F(szName));
  }
};

class cRankGenre : public cRecordOf<cRankGenre> {
 public:
  static constexpr const char* kClassName = "cRankGenre";
  int32_t bHigherBetter = 1;
  cGuardedVector<cRankEntry> vEntries = cGuardedVector<cRankEntry>(RANK_ENTRIES);
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bHigherBetter));
    b.RecordList(K4_F(vEntries));
  }
};

class cRanking : public cRecordOf<cRanking> {
 public:
  static constexpr const char* kClassName = "cRanking";
  cGuardedVector<cRankGenre> vGenres;

  cRanking();
  void Describe(cLayoutBuilder& b) { b.RecordList(K4_F(vGenres)); }
  void Read(cRecordFile& file) override;
  // Five empty genres: score, time left, clear time (lower is better), HP, SP.
  void SetDefaults();
  std::vector<std::string> Problems() const;
};

// Folder of the ranking files of play mode 0-2 (story, challenge, free); null otherwise.
const char* RankingFolder(int playMode);
// "%s%s%s": folder, the file name of the stored stage path without its folders, "rkg".
// Empty for modes without a ranking file.
std::string RankingPath(int playMode, const std::string& stagePath);

}  // namespace k4
