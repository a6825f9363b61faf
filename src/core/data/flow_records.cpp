/*
 * Lays out flows, their conditions, keys and commands for the record reader, and moves values from
 * older files to the current numbering. Describe hands a record's fields to a builder; a number
 * beside a field is the first file version that has it. Read loads the record through ReadDirect
 * and, where needed, patches it by g_dwFileVersion, which must hold the version of the file being
 * read. Patches run from oldest to newest, because later ones expect numbers that earlier ones
 * have moved. Debug flows and flow names are dropped whatever the version.
 */
#include "data/flow_records.h"

#include <algorithm>
#include <cstdint>

#include "data/record_direct.h"

namespace k4 {

// Both switches are consulted during loading, so setting one later brings back nothing already
// dropped.
int g_bKeepDebugFlows = 0;
int g_bKeepFlowNames = 0;

namespace {
// Strict: a file of version 160 is not before 160 and skips that patch.
bool Before(uint32_t v) { return g_dwFileVersion < v; }
}  // namespace

// --- cFlowCond ---------------------------------------------------------------

template <class B>
void cFlowCond::Describe(B& b) {
  b.Field(K4_F(nKind));
  b.Field(K4_F(nValue));
  b.Field(K4_F(nRandLow), 110);
  b.Field(K4_F(nRandHigh), 110);
  b.Field(K4_F(nSubject), 110);
  b.Field(K4_F(nItem), 110);
  b.Field(K4_F(nDestKind), 110);
  b.Field(K4_F(nVarTable), 110);
  b.Field(K4_F(nIndex), 110);
  b.Field(K4_F(nOpSource), 110);
  b.Field(K4_F(nOpSubject), 110);
  b.Field(K4_F(nOpItem), 110);
  b.Field(K4_F(nOpTable), 110);
  b.Field(K4_F(nOpIndex), 110);
  b.Field(K4_F(nOperator));
  b.Field(K4_F(bPercent), 110);
  b.Field(K4_F(nShape));
}
// Explicit instantiation: the template body lives in this .cpp, so other translation units link
// against this copy.
template void cFlowCond::Describe(cLayoutBuilder&);

void cFlowCond::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  if (g_dwFileVersion >= DATA_VERSION) return;
  // An old kind 5 becomes 7. This must come first, because the tests below use the new numbers: an
  // old 5 has to reach the nKind == 7 line, not the nKind == 5 one.
  if (Before(160) && nKind >= 5) nKind = static_cast<uint8_t>(nKind + 2);
  // The shift above leaves no kind 6 in files older than 160, so this swap of operators 0 and 1
  // affects version 160 alone.
  if (Before(161) && nKind == 6 && nItem == 2) nOperator = nOperator == 0 ? 1 : (nOperator == 1 ? 0 : nOperator);
  // Status numbers moved up when statuses were added (10, then 5).
  auto shiftStatuses = [this](int threshold) {
    if (nKind != 4) return;
    if (nDestKind == 0 && nSubject != 2 && nItem >= threshold) ++nItem;
    if (nOpSource == 2 && nOpSubject != 2 && nOpItem >= threshold) ++nOpItem;
  };
  // Threshold 10 must go before 5. In a version 150 file status 9 stays, then becomes 10, while 10
  // becomes 11, then 12. The other way round, 9 would end as 11.
  if (Before(168)) shiftStatuses(10);
  if (Before(203)) shiftStatuses(5);
  if (Before(210) && nKind == 5 && nSubject != 2 && nItem >= 6) ++nItem;
  if (Before(657) && nKind == 7) nSubject = 0;
}

// --- cFlowKey ----------------------------------------------------------------

template <class B>
void cFlowKey::Describe(B& b) {
  b.Field(K4_F(bRelative));
  b.Field(K4_F(nMinFrames));
  b.Field(K4_F(nMaxFrames));
  b.Field(K4_F(bAnyDuration));
  b.Field(K4_F(nLogic));
  b.PodList(K4_F(vKeys));
}
template void cFlowKey::Describe(cLayoutBuilder&);

void cFlowKey::Read(cRecordFile& file) { ReadDirect(*this, file); }

// --- cEdMove -----------------------------------------------------------------

template <class B>
void cEdMove::Describe(B& b) {
  b.Field(K4_F(nPosMode));
  b.Field(K4_F(nDirection));
  b.Field(K4_F(nAngleBase));
  b.Field(K4_F(nAngleFactor));
  b.Field(K4_F(bMirrorAngle), 158);
  b.Field(K4_F(bMoveX));
  b.Field(K4_F(bMoveY));
  b.Field(K4_F(nCellX));
  b.Field(K4_F(nCellY));
  b.Field(K4_F(nDotX));
  b.Field(K4_F(nDotY));
  b.Field(K4_F(nCoordSystem));
  b.Field(K4_F(bEndOnArrival));
  b.Field(K4_F(bKeepX));
  b.Field(K4_F(bKeepY));
  b.Field(K4_F(bMirrorX));
  b.Field(K4_F(bMirrorY));
  b.Field(K4_F(bTurnWithChara));
  b.Field(K4_F(bStopOnArrival));
  b.Field(K4_F(bKeepFacing), 162);
  b.Field(K4_F(nTimingMode));
  b.Field(K4_F(nSpeedBase));
  b.Field(K4_F(nSpeedFactor));
  b.Field(K4_F(nDistanceBase));
  b.Field(K4_F(nDistanceFactor));
  b.Field(K4_F(nDistanceUnit), 159);
  b.Field(K4_F(nRadiusBase));
  b.Field(K4_F(nRadiusFactor));
  b.Field(K4_F(bInertia));
  b.Field(K4_F(nInertiaLimit));
  b.Field(K4_F(dBraking));
  b.Field(K4_F(bKeepAnime), 162);
}
template void cEdMove::Describe(cLayoutBuilder&);

void cEdMove::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  if (g_dwFileVersion >= DATA_VERSION) return;
  // A new cEdMove starts with bMirrorAngle at 1, but older files mean 0, so the default must not
  // survive here.
  if (Before(158)) bMirrorAngle = 0;
  if (Before(159)) nDistanceUnit = 0;
  if (Before(162)) bKeepFacing = 0, bKeepAnime = 0;
}

// --- cEdShot -----------------------------------------------------------------

template <class B>
void cEdShot::Describe(B& b) {
  b.Field(K4_F(nS01));
  b.Field(K4_F(nS02));
  b.Field(K4_F(nS03));
  // Version numbers need not rise along the list: this newer field sits between older ones.
  b.Field(K4_F(nS04), 671);
  b.Field(K4_F(nS05));
  b.Field(K4_F(nS06));
  b.Field(K4_F(nS07));
  b.Field(K4_F(nS08));
  b.Field(K4_F(nS09), 158);
  b.Field(K4_F(nS10));
  b.Field(K4_F(nS11));
  b.Field(K4_F(nS12));
  b.Field(K4_F(nS13));
  b.Field(K4_F(nS14));
  b.Field(K4_F(nS15));
  b.Field(K4_F(nS16));
  b.Field(K4_F(nS17));
  b.Field(K4_F(nS18));
  b.Field(K4_F(nS19));
  b.Field(K4_F(nBlend));
  b.Field(K4_F(nS21));
  b.Field(K4_F(nS22));
  b.Field(K4_F(nS23));
  b.Field(K4_F(nS24));
  b.Field(K4_F(nS25));
  b.Field(K4_F(nS26));
  b.Field(K4_F(nS27));
  b.Field(K4_F(nS28));
  b.Field(K4_F(nS29), 211);
  b.Field(K4_F(nS30));
  b.Field(K4_F(nS31));
  b.Field(K4_F(nS32), 213);
  b.Field(K4_F(nS33), 213);
  b.Field(K4_F(nS34), 213);
  b.Field(K4_F(nS35));
  b.Field(K4_F(nS36));
  b.Field(K4_F(nS37));
  b.Field(K4_F(nS38));
  b.Field(K4_F(nS39));
  b.Field(K4_F(nS40));
  b.Field(K4_F(nS41));
  b.Field(K4_F(nS42));
  b.Field(K4_F(nS43));
  b.Field(K4_F(nS44), 636);
  b.Field(K4_F(nS45));
  b.Field(K4_F(nS46));
  b.Field(K4_F(nS47));
  b.Field(K4_F(nAnime));
  b.Field(K4_F(nS49));
  b.Field(K4_F(nS50));
  b.Field(K4_F(nS51));
  b.Field(K4_F(nS52));
  b.Field(K4_F(nS53));
  b.Field(K4_F(nS54));
  b.Field(K4_F(nS55), 197);
  b.Field(K4_F(nS56));
  b.Field(K4_F(nS57));
  b.Field(K4_F(nS58));
  b.Field(K4_F(nS59));
  b.Field(K4_F(nS60));
}
template void cEdShot::Describe(cLayoutBuilder&);

void cEdShot::Read(cRecordFile& file) { ReadDirect(*this, file); }

// --- cCommand ----------------------------------------------------------------

cCommand::cCommand(const cCommand&) = default;
// Like the copy constructor, this shares pMove and pShot with the source: a change made through
// one command shows in the other.
cCommand& cCommand::operator=(const cCommand&) = default;
cCommand::cCommand(cCommand&&) noexcept = default;
cCommand& cCommand::operator=(cCommand&&) noexcept = default;
cCommand::~cCommand() = default;

template <class B>
void cCommand::Describe(B& b) {
  b.Field(K4_F(bItemFlag));
  b.Field(K4_F(nKind));
  b.Field(K4_F(nDurationBase));
  b.Field(K4_F(nDurationFactor));
  b.Field(K4_F(nWaitMode));
  b.Field(K4_F(nSound));
  b.Field(K4_F(bSoundOnScreen));
  b.Field(K4_F(nAnime));
  b.String(K4_F(szText));
  b.Optional(K4_F(pMove));
  b.Optional(K4_F(pShot));
  b.RecordList(K4_F(vFlows));
  b.PodList(K4_F(vParams));
}
template void cCommand::Describe(cLayoutBuilder&);

namespace {

// Inserts parameters with value `value` at `at` until the list has `count` entries.
void GrowParams(cCommandParams& p, size_t at, size_t count, int32_t value = 0) {
  // Inserting at a fixed index pushes later entries right. A list that already has `count` entries
  // is left alone, never cut.
  auto& v = p.raw();
  if (at > v.size()) at = v.size();
  while (v.size() < count) v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), value);
}

// Appends zeros: 7 parameters grown to 9 gain two.
void Grow(cCommandParams& p, size_t count) { GrowParams(p, p.raw().size(), count); }

// Status numbers of a status operation moved up when statuses were added.
void ShiftStatusOperation(cCommandParams& p, int threshold) {
  auto& v = p.raw();
  // Sizes are tested before indexing, since a list may be shorter. The INT32_MAX test keeps ++
  // from overflowing.
  if (v.size() > 4 && v[0] == 0 && v[3] != 2 && v[4] >= threshold && v[4] < INT32_MAX) ++v[4];
  if (v.size() > 13 && v[6] == 2 && v[12] != 2 && v[13] >= threshold && v[13] < INT32_MAX) ++v[13];
}

}  // namespace

void cCommand::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  // Stands before the version return so that current files lose their debug flows too.
  if (!vFlows.empty()) RemoveDebugFlows(vFlows);
  if (g_dwFileVersion >= DATA_VERSION) return;
  // Refers to the container, not its elements, so it stays valid when Grow reallocates.
  auto& v = vParams.raw();
  // FlowKind lets item effects share these cases: an item effect stored as kind 7 is handled as
  // 22.
  switch (FlowKind()) {
    case 17:
      if (Before(145)) Grow(vParams, 9);
      break;
    case 35:
      if (Before(166)) {
        Grow(vParams, 2);
        // Index 1 is sure to exist only after Grow; any value the file held there is replaced.
        v[1] = 1;
      }
      break;
    case 22:
      // Same order as in cFlowCond::Read, for the same reason: 10 first, then 5.
      if (Before(168)) ShiftStatusOperation(vParams, 10);
      if (Before(203)) ShiftStatusOperation(vParams, 5);
      if (Before(203)) Grow(vParams, 18);
      break;
    case 21:
      if (Before(189)) Grow(vParams, 10);
      break;
    case 31:
      if (Before(194)) {
        Grow(vParams, 14);
        v[6] = 1;
      }
      break;
    case 29:
    case 30:
      if (Before(195)) Grow(vParams, 3);
      break;
    case 19:
      if (Before(556)) {
        Grow(vParams, 17);
        v[16] = 1;
      }
      break;
    case 3:
      // Applies to any file older than DATA_VERSION: 0 and 1 stay, 2 becomes 3.
      if (!v.empty() && v[0] > 1 && v[0] < INT32_MAX) ++v[0];
      break;
    default:
      break;
  }
}

// --- cFlow -------------------------------------------------------------------

template <class B>
void cFlow::Describe(B& b) {
  b.Field(K4_F(nID));
  b.Field(K4_F(nGroup));
  b.Field(K4_F(bDebug));
  b.Field(K4_F(nCondMode));
  b.Field(K4_F(bCondLatch));
  b.Field(K4_F(nTrigger));
  b.Field(K4_F(nKeyGap));
  b.Field(K4_F(bKeyRepeat));
  b.String(K4_F(szName), 676);
  b.RecordList(K4_F(vConds));
  b.RecordList(K4_F(vKeys));
  b.RecordList(K4_F(vCommands));
}
template void cFlow::Describe(cLayoutBuilder&);

void cFlow::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  if (g_dwFileVersion < DATA_VERSION) {
    // 11 becomes 12 here and 14 below. With the two shifts swapped, 9 would become 11 and then
    // wrongly 12.
    if (Before(132) && nTrigger > 10) ++nTrigger;
    if (Before(163) && nTrigger != 0) nGroup = 0;
    if (Before(164) && nTrigger > 4) nTrigger = static_cast<uint8_t>(nTrigger + 2);
  }
  if (!g_bKeepFlowNames) szName.clear();
}

void RemoveDebugFlows(cGuardedVector<cFlow>& flows) {
  if (g_bKeepDebugFlows || flows.empty()) return;
  auto& v = flows.raw();
  // remove_if keeps the remaining flows in order; erase then cuts the leftover tail.
  v.erase(std::remove_if(v.begin(), v.end(), [](const cFlow& f) { return f.bDebug != 0; }), v.end());
}

}  // namespace k4
