/*
 * Builds a default world map, loads a stored one and answers lookups on its cells. A load runs the
 * base record read first and then fits the start cell and the stage points to the size that was
 * read. Cells lie in one flat array with a power-of-two row stride, and a lookup turns a
 * coordinate off the map into -1 instead of an index. Sizes, pitch and cell kinds are not repaired
 * here; the consistency check describes their faults as text.
 */
#include "data/world_map_data.h"

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

cWorldMap g_worldMap;

void cPointVariant::Read(cRecordFile& file) {
  cRecord::Read(file);
  // Older files do not carry this field, so it is set explicitly and a value from before the read
  // cannot survive.
  if (g_dwFileVersion < 209) nMinTotalScore = 0;
}

cWorldMap::cWorldMap() {
  szName = Utf8ToSjis("ワールド");
  // Kinds 0 to 4 block the hero and 5 to 9 let him pass. The cell fill below relies on this split
  // through its literal 5, so the two must change together.
  for (int k = 0; k < 10; ++k) {
    cCellKind c;
    c.nPicture = k;
    c.bImpassable = k < 5 ? 1 : 0;
    c.szName = Utf8ToSjis(k < 5 ? "通行不可" : "通行可");
    vCellKinds.push_back(c);
  }
  // A new map is open ground (the first passable kind) everywhere.
  vCells = cGuardedVector<int32_t>(static_cast<size_t>(nHeight) * nPitch, 5);
  cMapPoint layer;
  layer.szName = Utf8ToSjis("デフォルト");
  vLayers.push_back(layer);
  Setup(g_dwDataVersion);
}

void cWorldMap::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nWidth));
  b.Field(K4_F(nHeight));
  b.Field(K4_F(nPitch));
  b.Field(K4_F(nPitchShift));
  b.Field(K4_F(nStartX));
  b.Field(K4_F(nStartY));
  b.Field(K4_F(nFillColor));
  b.Field(K4_F(bBackground));
  b.String(K4_F(szName));
  b.String(K4_F(szBackgroundFile));
  b.RecordList(K4_F(vCellKinds));
  b.PodList(K4_F(vCells));
  b.RecordList(K4_F(vPoints));
  b.RecordList(K4_F(vLayers));
}

void cWorldMap::Read(cRecordFile& file) {
  cRecord::Read(file);
  // Must follow the base read, since the limits it applies are the width and height just loaded.
  ClampAfterRead();
}

void cWorldMap::ClampAfterRead() {
  // The start is kept inside the map; a map of no cells (or a damaged size) has
  // no cell to start on either, and gets 0. (No "size - 1" of a size that may be
  // the smallest integer.)
  if (nStartX >= nWidth) nStartX = nWidth > 0 ? nWidth - 1 : 0;
  if (nStartY >= nHeight) nStartY = nHeight > 0 ? nHeight - 1 : 0;
  if (nStartX < 0) nStartX = 0;
  if (nStartY < 0) nStartY = 0;
  auto& pts = vPoints.raw();
  // Walks backwards because erasing shifts the later elements down, and those have already been
  // checked. The test before the decrement also ends the unsigned index at 0 without wrapping.
  for (size_t i = pts.size(); i-- > 0;)
    if (pts[i].nX >= nWidth || pts[i].nY >= nHeight) pts.erase(pts.begin() + static_cast<long>(i));
}

long long cWorldMap::CellIndex(int x, int y) const {
  if (!InMap(x, y)) return -1;
  // Shifting by a negative or too large count is undefined. With at most 30, even the largest int
  // row still fits in 64 bits.
  if (nPitchShift < 0 || nPitchShift > 30) return -1;
  return static_cast<long long>(x) + (static_cast<long long>(y) << nPitchShift);
}

int cWorldMap::CellKindAt(int x, int y) const {
  long long i = CellIndex(x, y);
  if (i < 0) return -1;
  // The index was checked against the map size, not against the number of stored cells, so the
  // read uses the guarded operator and not raw().
  return vCells[i];
}

std::vector<std::string> cWorldMap::Problems() const {
  std::vector<std::string> out;
  if (nWidth <= 0 || nHeight <= 0) out.push_back(StrPrintf("map size %d x %d is empty", nWidth, nHeight));
  // The pitch must equal 1 << shift, so shift 5 demands 32. The width is compared only once that
  // holds.
  if (nPitchShift < 0 || nPitchShift > 30 || (1LL << (nPitchShift < 0 || nPitchShift > 30 ? 0 : nPitchShift)) != nPitch)
    out.push_back(StrPrintf("pitch %d does not match pitch shift %d", nPitch, nPitchShift));
  else if (nPitch < nWidth)
    out.push_back(StrPrintf("pitch %d is smaller than the width %d", nPitch, nWidth));
  long long need = static_cast<long long>(nHeight > 0 ? nHeight : 0) * (nPitch > 0 ? nPitch : 0);
  if (vCells.size() != need)
    out.push_back(StrPrintf("%d cells stored, height x pitch is %lld", vCells.size(), need));
  // Walk the stored cells (never more than the file held), not the map area.
  if (nPitchShift >= 0 && nPitchShift <= 30) {
    const long long pitchMask = (1LL << nPitchShift) - 1;
    int reported = 0;
    for (long long i = 0; i < vCells.size() && reported < 20; ++i) {
      // Undoes CellIndex: with shift 5, element 67 is x = 67 & 31 = 3 and y = 67 >> 5 = 2.
      const long long x = i & pitchMask, y = i >> nPitchShift;
      // Padding columns are not map cells: at width 20 and pitch 32, x from 20 to 31 is passed
      // over.
      if (x >= nWidth || y >= nHeight) continue;
      int k = vCells.raw()[static_cast<size_t>(i)];
      if (k < 0 || k >= vCellKinds.size()) {
        out.push_back(StrPrintf("cell (%lld, %lld): kind %d, %d kinds", x, y, k, vCellKinds.size()));
        ++reported;
      }
    }
  }
  for (int p = 0; p < vPoints.size(); ++p) {
    const cMapPoint& pt = vPoints.raw()[static_cast<size_t>(p)];
    if (pt.nX < 0 || pt.nY < 0) out.push_back(StrPrintf("point %d at (%d, %d) lies outside the map", p, pt.nX, pt.nY));
    for (int v = 0; v < pt.vVariants.size(); ++v) {
      const cPointVariant& pv = pt.vVariants.raw()[static_cast<size_t>(v)];
      if (pv.nStageNo < 0 || pv.nStageNo > 999)
        out.push_back(StrPrintf("point %d variant %d: stage number %d outside 0..999", p, v, pv.nStageNo));
      // Only the upper limit is tested, because zero or less means that no clear flag is needed.
      if (pv.nNeedsCleared > 999)
        out.push_back(StrPrintf("point %d variant %d: needed clear flag %d outside 0..999", p, v, pv.nNeedsCleared));
      if (pv.nVariable < 0 || pv.nVariable > 255)
        out.push_back(StrPrintf("point %d variant %d: game variable %d outside 0..255", p, v, pv.nVariable));
    }
  }
  return out;
}

bool LoadWorldMap(const char* path) { return g_worldMap.LoadFromFile(path) != 0; }

}  // namespace k4
