// "data\WorldMap.dat": the story world map: its grid of cell kinds, the stage
// points with their variants, and the map layers the player carries unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/record.h"

namespace k4 {

// A kind of map cell: its picture and whether the hero may enter it.
class cCellKind : public cRecordOf<cCellKind> {
 public:
  static constexpr const char* kClassName = "cCellKind";
  int32_t nField0 = 0;      // not interpreted by the player
  int32_t bImpassable = 0;
  int32_t nPicture = 0;     // cell (k mod 5 x 32, k div 5 x 32) of the world-map chip picture
  std::string szString0;    // not interpreted by the player
  std::string szName;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nField0));
    b.Field(K4_F(bImpassable));
    b.Field(K4_F(nPicture));
    b.String(K4_F(szString0));
    b.String(K4_F(szName));
  }
};

// One variant of a stage point; the first visible one in list order is shown.
class cPointVariant : public cRecordOf<cPointVariant> {
 public:
  static constexpr const char* kClassName = "cPointVariant";
  int32_t nKind = 0;            // 0 stage, 2 impassable
  int32_t nPicture = 0;         // row of the stage-point picture
  int32_t nStageNo = 0;         // stage-clear flag 0-999
  int32_t bConfirmOnly = 0;
  int32_t bReplayable = 0;
  int32_t nAfterClear = 0;      // 0 back to the map, 1 next loop, 2 to the title
  int32_t nNeedsCleared = 0;    // > 0: visible only with that clear flag set
  int32_t nVariable = 0;        // != 0: visible only when that game variable passes
  int32_t nValue = 0;
  int32_t nComparison = 0;      // 0 =, 1 !=, 2 >=, 3 <=, 4 >, 5 <, 6 multiple, 7 not multiple
  int32_t nMinTotalScore = 0;   // from 209
  std::string szTitle;
  std::string szStageFile;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nKind));
    b.Field(K4_F(nPicture));
    b.Field(K4_F(nStageNo));
    b.Field(K4_F(bConfirmOnly));
    b.Field(K4_F(bReplayable));
    b.Field(K4_F(nAfterClear));
    b.Field(K4_F(nNeedsCleared));
    b.Field(K4_F(nVariable));
    b.Field(K4_F(nValue));
    b.Field(K4_F(nComparison));
    b.Field(K4_F(nMinTotalScore), 209);
    b.String(K4_F(szTitle));
    b.String(K4_F(szStageFile));
  }
  void Read(cRecordFile& file) override;
};

// A stage point (also the class of the map layers).
class cMapPoint : public cRecordOf<cMapPoint> {
 public:
  static constexpr const char* kClassName = "cMapPoint";
  int32_t nX = 0;
  int32_t nY = 0;
  std::string szName;
  cGuardedVector<cPointVariant> vVariants;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nX));
    b.Field(K4_F(nY));
    b.String(K4_F(szName));
    b.RecordList(K4_F(vVariants));
  }
};

class cWorldMap : public cRecordOf<cWorldMap> {
 public:
  static constexpr const char* kClassName = "cWorldMap";
  int32_t nWidth = 20;
  int32_t nHeight = 15;
  int32_t nPitch = 32;        // row stride of the cells: smallest power of two >= width
  int32_t nPitchShift = 5;    // log2 of the pitch
  int32_t nStartX = 9;
  int32_t nStartY = 7;
  int32_t nFillColor = 16;    // palette colour behind the map
  int32_t bBackground = 0;    // draw the background picture under the cells
  std::string szName;
  std::string szBackgroundFile;
  cGuardedVector<cCellKind> vCellKinds;
  cGuardedVector<int32_t> vCells;      // cell (x, y) is element x + (y << pitch shift)
  cGuardedVector<cMapPoint> vPoints;
  cGuardedVector<cMapPoint> vLayers;   // carried, not used by the player

  cWorldMap();
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;

  // Start cell kept on the map, points outside the map dropped.
  void ClampAfterRead();
  bool InMap(int x, int y) const { return x >= 0 && y >= 0 && x < nWidth && y < nHeight; }
  // Index of cell (x, y) in vCells (-1 outside the map or when the pitch shift is unusable).
  long long CellIndex(int x, int y) const;
  // Kind index of a cell (guarded access; outside the map: -1).
  int CellKindAt(int x, int y) const;
  // Problems a reader would meet (data tool's check).
  std::vector<std::string> Problems() const;
};

extern cWorldMap g_worldMap;
// Start-up: false when the file cannot be read (the caller shows "%s のロードに失敗！").
bool LoadWorldMap(const char* path);

}  // namespace k4
