/*
 * Builds, reads and checks the ranking tables and works out where their files lie. A new cRanking
 * already holds its default genres; reading a file goes through the general record reader and then
 * brings older files up to the present number of genres. Problems reports a table of the wrong
 * shape but does not change it.
 */
#include "data/ranking.h"

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

namespace {
// The 0 at index 2 marks the genre where the lower value ranks first.
const int32_t kGenreOrder[RANK_GENRES] = {1, 1, 0, 1, 1};
}

cRanking::cRanking() {
  SetDefaults();
  Setup(g_dwDataVersion);
}

void cRanking::SetDefaults() {
  vGenres.clear();
  for (int g = 0; g < RANK_GENRES; ++g) {
    cRankGenre genre;
    genre.bHigherBetter = kGenreOrder[g];
    vGenres.push_back(genre);
  }
}

void cRanking::Read(cRecordFile& file) {
  cRecord::Read(file);
  // g_dwFileVersion still holds the version of the file just read. Padding comes first, so that
  // indexes 3 and 4 exist when they are set.
  if (g_dwFileVersion <= 180) {
    // Genres 3 and 4 (remaining HP and SP) came later.
    while (vGenres.size() < RANK_GENRES) vGenres.push_back(cRankGenre());
    vGenres[3].bHigherBetter = 1;
    vGenres[4].bHigherBetter = 1;
  }
}

std::vector<std::string> cRanking::Problems() const {
  std::vector<std::string> out;
  if (vGenres.size() != RANK_GENRES) out.push_back(StrPrintf("%d genres, expected %d", vGenres.size(), RANK_GENRES));
  for (int g = 0; g < vGenres.size(); ++g) {
    const cRankGenre& genre = vGenres.raw()[static_cast<size_t>(g)];
    if (genre.vEntries.size() != RANK_ENTRIES)
      out.push_back(StrPrintf("genre %d: %d entries, expected %d", g, genre.vEntries.size(), RANK_ENTRIES));
    if (genre.bHigherBetter != 0 && genre.bHigherBetter != 1)
      out.push_back(StrPrintf("genre %d: order %d is neither 0 nor 1", g, genre.bHigherBetter));
  }
  return out;
}

const char* RankingFolder(int playMode) {
  switch (playMode) {
    case 0: return "user_data\\story\\";
    case 1: return "user_data\\challenge\\";
    case 2: return "user_data\\free\\";
    default: return nullptr;
  }
}

std::string RankingPath(int playMode, const std::string& stagePath) {
  const char* folder = RankingFolder(playMode);
  if (!folder) return std::string();
  // The last separator that is a character of its own, not the second byte of a
  // double-byte character.
  size_t start = 0;
  for (size_t i = 0; i < stagePath.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(stagePath[i]);
    if (IsSjisLead(c)) { ++i; continue; }
    // In "data\stg4\c01-1" the separators at 4 and 9 leave start at 10; without a separator the
    // whole path is the name.
    if (c == '\\' || c == '/') start = i + 1;
  }
  std::string name = stagePath.substr(start);
  return StrPrintf("%s%s%s", folder, name.c_str(), "rkg");
}

}  // namespace k4
