// Summons: blocks, charas and items created at run time by the summon
// commands, placed by the same formations as shots (formation.h). Each
// position of a volley receives one summoned object.
//
// The summon settings of a command's shot record (cEdShot) besides the
// formation fields: nS53 block mode (0 summon, 1 erase, 2 toggle), nS54 /
// nS55 refuse a block over the hero / over a chara, nS56 the list (1 the
// stage's, 0 the common one), nS57 the definition index, nS58 the force of a
// summoned chara (0 its own, 1 the firer's, 2 nS23), nS59 no score for
// defeating it, nS60 reverse the firer's direction; nS36 / nS35 the lifetime
// (on, tenths of a second) of summoned charas and items.
#pragma once
#include <vector>

#include "data/flow_records.h"
#include "data/stage.h"
#include "stage/formation.h"

namespace k4 {

class cStage;
class cChara;
class cItem;
class cStageChara;

enum eBlockSummonMode : int { BLOCK_SUMMON_PUT = 0, BLOCK_SUMMON_ERASE = 1, BLOCK_SUMMON_TOGGLE = 2 };

// The positions of every volley of a summon command fired by `firer`, for
// objects of size objSize; startDir is the direction held when the flow started.
void SummonSlots(cStage& s, const cChara& firer, const cEdShot& e, int startDir, double objSize,
                 std::vector<cFormationSlot>& out);

// The block, chara or item definition a summon names (nullptr: none, or an index
// outside its list; entry 0 is the "none" definition and names nothing).
const cBlockData* SummonBlockDefinition(const cStage& s, const cEdShot& e);
const cCharaData* SummonCharaDefinition(const cStage& s, const cEdShot& e);
const cItemData* SummonItemDefinition(const cStage& s, const cEdShot& e);

// The grid cell of a block summoned at grid pixel (x, y); false outside the grid.
bool SummonCell(const cStage& s, double x, double y, int& cx, int& cy);
// A block summon at grid pixel (x, y). toggled: the cells this execution has
// toggled (mode 2). True when the cell changed.
bool SummonBlockAt(cStage& s, const cBlockData* def, double x, double y, int mode, bool refuseHero,
                   bool refuseChara, std::vector<int>& toggled);
// A chara summon at grid pixel (x, y): every copy of the definition's
// repetition that fits. Returns the number of charas kept.
int SummonCharaAt(cStage& s, const cChara& firer, const cCharaData& def, const cEdShot& e, double x, double y);
// An item summon at grid pixel (x, y); nullptr when it lies outside the grid.
cItem* SummonItemAt(cStage& s, const cItemData& def, const cEdShot& e, double x, double y);

// Summon commands (kinds 13, 14, 15) fired by `firer`: one act of the command.
void SummonBlocks(cStage& s, const cChara& firer, const cEdShot& e, int startDir);
void SummonCharas(cStage& s, const cChara& firer, const cEdShot& e, int startDir);
void SummonItems(cStage& s, const cChara& firer, const cEdShot& e, int startDir);

}  // namespace k4
