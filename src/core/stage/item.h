// Items at run time: pick-ups placed in the stage or summoned, the items that
// charas carry, blocks hold and shots deliver, and giving an item to the hero.
//
// An item's settings (cItemData, named for the data tool's JSON):
//   nCondMode, bCondLatch   appearance conditions (as for charas)
//   nOffsetX, nOffsetY      pixels added to the item's place on its cell
//   nZ                      drawing layer 0..7
//   nGetKind                0 taken once, 1 taken again after the hero has left
//                           it, 2 cannot be taken
//   bNotice                 show the pick-up notice over the hero
//   nSound                  sound played when taken (0 none)
//   vEffects                the commands run on the hero when taken
// The item's box is the stage's item hit size (nItemHitW × nItemHitH, 32 when
// not set) times its scale, centred in its cell of 32 × scale pixels.
#pragma once
#include <memory>
#include <vector>

#include "data/stage.h"
#include "stage/chara.h"

namespace k4 {

class cStage;
class cHero;
struct cBlockCell;

enum eItemGetKind : int { ITEM_GET_ONCE = 0, ITEM_GET_AGAIN = 1, ITEM_GET_NEVER = 2 };
// Item lists an item reference names.
enum eItemList : int { ITEM_LIST_NONE = 0, ITEM_LIST_COMMON = 1, ITEM_LIST_STAGE = 2 };

class cItem : public cObject {
 public:
  cItemData def;               // copy of the definition
  int serial = 0;              // creation number within the stage
  int layer = 0;
  int lifetime = LIFETIME_INFINITE;  // sub-steps left
  int getKind = ITEM_GET_ONCE;
  int noticeOn = 0;
  int sound = 0;
  int scale = 1;
  int removed = 0;
  int condLatched = 0;
  double graphicOffsetX = 0, graphicOffsetY = 0;  // box corner to picture corner
};

// The stage's items in list order (removed ones are swept at the end of a frame).
struct cItemList {
  std::vector<std::unique_ptr<cItem>> items;
  int sweepPending = 0;
};

// The definition an item reference names: list 1 the common list, 2 the
// stage's list; nullptr for list 0, an unknown list or an index outside it.
const cItemData* ItemDefinition(const cStage& s, int list, int index);

// Creates an item of definition d on stage cell (cx, cy) plus (dx, dy) pixels
// and the definition's offsets; nullptr (nothing created) when its box is not
// inside the grid. The item is appended and takes the next serial.
cItem* CreateItem(cStage& s, const cItemData& d, int cx, int cy, double dx = 0, double dy = 0);
// The same at grid pixel (x, y) (the corner of its cell box): summons.
cItem* CreateItemAt(cStage& s, const cItemData& d, double x, double y);

// SetStage: empties the list and creates every placed item no chara carries.
void PlaceItems(cStage& s);
// Per sub-step: appearance conditions and the on-screen flag (activation).
void ActivateItems(cStage& s);
// Per sub-step: lifetimes count down; an item below 0 is removed.
void CountDownItems(cStage& s);
// First sub-step of a frame: items outside the item deletion range are removed.
void RangeDeleteItems(cStage& s);
// Erases removed items from the list.
void SweepItems(cStage& s);

// Gives an item to the hero: notice, sound, then its commands. Result as
// eStageResult: 0, 1 a clear was requested, 2 the hero has no HP left. An item
// of get kind 2 or one that is not active gives nothing.
int GiveItemToHero(cStage& s, const cItemData& d, bool active = true);
// The pick-up pass (after the collisions); ends at the first non-zero result.
int PickUpItems(cStage& s);
// A killed chara's carried item goes to the hero.
int GiveCarriedItem(cStage& s, cChara& c);
// The item of the block under the hero.
int GiveBlockItem(cStage& s, cHero& h, const cBlockCell& cell);

// The hero's item rectangle in grid pixels.
cRect HeroItemRect(const cHero& h);

// Installs the item parts into the stage's hooks (pick-up, block and carried
// items, drawing). Call once at start-up; calling it again is harmless.
void InstallStageItems();

}  // namespace k4
