// Flow and command records: flows with their conditions and key conditions,
// commands with their movement and shot sub-records. They nest inside the
// block, chara and item records of stages and of the common palette, and a
// command nests flows in turn.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "data/record.h"

namespace k4 {

class cFlowCond;
class cFlowKey;
class cCommand;
class cFlow;

// The lists of flows, commands and conditions nested in a record read from a
// file take their memory from the file's pool (see cListAllocator).
template <class T>
struct cPooledStorage {
  using type = std::vector<T, cListAllocator<T>>;
};
template <> struct cGuardedStorage<cFlowCond> : cPooledStorage<cFlowCond> {};
template <> struct cGuardedStorage<cFlowKey> : cPooledStorage<cFlowKey> {};
template <> struct cGuardedStorage<cCommand> : cPooledStorage<cCommand> {};
template <> struct cGuardedStorage<cFlow> : cPooledStorage<cFlow> {};

// Reading rules of the player. Debug flows (flow field "debug" = 1) are dropped
// from every list read unless this is set: started by the editor for test play,
// or System settings field 7 on. Set it before stage files are loaded.
extern int g_bKeepDebugFlows;
// The player empties flow names after reading (it never shows them). Tools that
// must write back what they read set this.
extern int g_bKeepFlowNames;

// A condition of a flow or of a placed block, chara or item.
class cFlowCond : public cRecordOf<cFlowCond> {
 public:
  static constexpr const char* kClassName = "cFlowCond";
  uint8_t nKind = 0;          // 0 none, 1..7 (common/stage/chara variable, status 1-3, distance)
  int32_t nValue = 0;
  int32_t nRandLow = 0;
  int32_t nRandHigh = 0;
  uint8_t nSubject = 0;
  uint8_t nItem = 0;
  uint8_t nDestKind = 0;
  uint8_t nVarTable = 0;
  int16_t nIndex = 0;
  uint8_t nOpSource = 0;
  uint8_t nOpSubject = 0;
  uint8_t nOpItem = 0;
  uint8_t nOpTable = 0;
  int16_t nOpIndex = 0;
  uint8_t nOperator = 0;
  uint8_t bPercent = 0;
  uint8_t nShape = 0;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

// A key condition of a flow.
class cFlowKey : public cRecordOf<cFlowKey> {
 public:
  static constexpr const char* kClassName = "cFlowKey";
  uint8_t bRelative = 0;
  int16_t nMinFrames = 0;
  int16_t nMaxFrames = 0;
  uint8_t bAnyDuration = 0;
  uint8_t nLogic = 0;                 // 0 all, 1 one or more, 2 exactly one
  cGuardedSmallVector<uint8_t, 24> vKeys;  // per key: 0 not examined, 1 held, 2 released

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

// Movement sub-record of a command.
class cEdMove : public cRecordOf<cEdMove> {
 public:
  static constexpr const char* kClassName = "cEdMove";
  uint8_t nPosMode = 0;
  uint8_t nDirection = 0;
  int16_t nAngleBase = 0;
  int16_t nAngleFactor = 0;
  uint8_t bMirrorAngle = 1;     // from 158
  uint8_t bMoveX = 1;
  uint8_t bMoveY = 1;
  int16_t nCellX = 0;
  int16_t nCellY = 0;
  int16_t nDotX = 0;
  int16_t nDotY = 0;
  uint8_t nCoordSystem = 0;
  uint8_t bEndOnArrival = 1;
  uint8_t bKeepX = 0;
  uint8_t bKeepY = 0;
  uint8_t bMirrorX = 1;
  uint8_t bMirrorY = 0;
  uint8_t bTurnWithChara = 1;
  uint8_t bStopOnArrival = 0;
  uint8_t bKeepFacing = 0;      // from 162
  uint8_t nTimingMode = 0;
  int16_t nSpeedBase = 10;
  int16_t nSpeedFactor = 0;
  int16_t nDistanceBase = 0;
  int16_t nDistanceFactor = 0;
  uint8_t nDistanceUnit = 0;    // from 159
  int16_t nRadiusBase = 0;
  int16_t nRadiusFactor = 0;
  uint8_t bInertia = 0;
  int16_t nInertiaLimit = 0;
  double dBraking = 1.0;
  uint8_t bKeepAnime = 0;       // from 162

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

// Shot, sword and summons sub-record of a command: 61 fields whose meaning
// belongs to the shots, swords and summons. Named by position (nS01..nS61).
class cEdShot : public cRecordOf<cEdShot> {
 public:
  static constexpr const char* kClassName = "cEdShot";
  uint8_t nS01 = 0, nS02 = 0;
  int16_t nS03[3] = {0, 0, 0};
  uint8_t nS04 = 0, nS05 = 0, nS06 = 0;
  int16_t nS07 = 0, nS08 = 0;
  uint8_t nS09 = 0;
  int16_t nS10 = 0;
  uint8_t nS11 = 0, nS12 = 0;
  int16_t nS13 = 0, nS14 = 0, nS15 = 0, nS16 = 0;
  uint8_t nS17 = 0, nS18 = 0;
  int16_t nS19 = 0;
  uint8_t nBlend = 0;            // 20: drawing: 0 keyed copy, 1 translucent
  uint8_t nS21 = 0, nS22 = 0, nS23 = 0, nS24 = 0, nS25 = 0, nS26 = 0, nS27 = 0;
  int16_t nS28[3] = {0, 0, 0};
  uint8_t nS29 = 0;
  int16_t nS30 = 0, nS31 = 0;
  uint8_t nS32 = 0;
  int16_t nS33 = 0, nS34 = 0, nS35 = 0;
  uint8_t nS36 = 0;
  int16_t nS37 = 0;
  uint8_t nS38 = 0, nS39 = 0;
  int16_t nS40 = 0, nS41 = 0;
  uint8_t nS42 = 0, nS43 = 0, nS44 = 0, nS45 = 0, nS46 = 0;
  int32_t nS47 = 0;
  int16_t nAnime = 0;            // 48: animation of the Anime database (0: the still graphic 19)
  uint8_t nS49 = 0;
  int16_t nS50 = 0;
  uint8_t nS51 = 0;
  int16_t nS52 = 0;
  uint8_t nS53 = 0, nS54 = 0, nS55 = 0, nS56 = 0;
  int16_t nS57 = 0;
  uint8_t nS58 = 0, nS59 = 0, nS60 = 0;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

// The parameters of a command; the common kinds need no more than the ones held
// inside the command.
using cCommandParams = cGuardedSmallVector<int32_t, 10>;

// A command of a flow, or an effect of an item (bItemFlag 1: kind stored minus 15).
class cCommand : public cRecordOf<cCommand> {
 public:
  static constexpr const char* kClassName = "cCommand";
  uint8_t bItemFlag = 0;
  uint8_t nKind = 0;
  int16_t nDurationBase = 0;
  int16_t nDurationFactor = 0;
  uint8_t nWaitMode = 0;
  int16_t nSound = 0;
  uint8_t bSoundOnScreen = 0;
  int16_t nAnime = 0;
  std::string szText;
  std::shared_ptr<cEdMove> pMove;
  std::shared_ptr<cEdShot> pShot;
  cGuardedVector<cFlow> vFlows;
  cCommandParams vParams;

  // The kind in the numbering of flow commands (item effects add 15).
  int FlowKind() const { return bItemFlag ? nKind + 15 : nKind; }

  cCommand();
  cCommand(const cCommand&);
  cCommand& operator=(const cCommand&);
  cCommand(cCommand&&) noexcept;
  cCommand& operator=(cCommand&&) noexcept;
  ~cCommand() override;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

class cFlow : public cRecordOf<cFlow> {
 public:
  static constexpr const char* kClassName = "cFlow";
  uint8_t nID = 0;
  uint8_t nGroup = 0;
  uint8_t bDebug = 0;
  uint8_t nCondMode = 0;
  uint8_t bCondLatch = 0;
  uint8_t nTrigger = 0;
  uint8_t nKeyGap = 0;
  uint8_t bKeyRepeat = 0;
  std::string szName;           // from 676
  cGuardedVector<cFlowCond> vConds;
  cGuardedVector<cFlowKey> vKeys;
  cGuardedVector<cCommand> vCommands;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
};

// Here, where cFlow is complete: a command is made for every one read.
inline cCommand::cCommand() = default;

// Drops the debug flows of a list just read (unless g_bKeepDebugFlows).
void RemoveDebugFlows(cGuardedVector<cFlow>& flows);

}  // namespace k4
