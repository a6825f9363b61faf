// Items at run time: creation, activation, lifetimes, range deletion, the
// pick-up pass and giving an item to the hero.
#include "stage/item.h"

#include <algorithm>
#include <cmath>

#include "data/common_palette.h"
#include "gfx/dd.h"
#include "stage/flow_bridge.h"
#include "stage/map.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"
#include "stage/stage_hud.h"

namespace k4 {

namespace {

void Fire(cChara& c, int kind) {
  if (g_flowBridge.fireTrigger) g_flowBridge.fireTrigger(c, kind, nullptr);
}

// Only marks the item; the object stays in the list, so loops over the list and references to the
// item stay valid until SweepItems erases it.
void RemoveItem(cStage& s, cItem& it) {
  it.removed = 1;
  it.active = 0;
  s.itemList.sweepPending = 1;
}

// Side of an item's box: the stage's item hit size (32 when not set) times the scale.
double ItemSide(int32_t hit, int scale) { return (hit > 0 ? std::min(hit, 32 * 64) : 32) * static_cast<double>(scale); }

// With layersOn false, z is ignored and one call draws the items of every layer.
void DrawItems(cStage& s, int z, bool layersOn) {
  const double camX = std::trunc(s.scrollX.pos), camY = std::trunc(s.scrollY.pos);
  for (const auto& up : s.itemList.items) {
    const cItem& it = *up;
    if (it.removed || !it.active) continue;
    if (layersOn && std::clamp(it.layer, 0, 7) != z) continue;
    const int side = 32 * it.scale;
    // left is the corner of the hit box, so taking the graphic offset off gives the corner of the
    // picture. With a hit width of 16 and scale 2 the box is 32 wide, the picture 64 and the
    // offset 16.
    const int x = static_cast<int>(std::trunc(it.left - it.graphicOffsetX - camX));
    const int y = static_cast<int>(std::trunc(it.top - it.graphicOffsetY - camY));
    if (x + side <= 0 || x >= 640 || y + side <= 0 || y >= 480) continue;
    const cCellPicture p = ItemGraphic(s, it.def.nGraphic, it.def.nGraphicKind, it.def.nGraphicOption);
    if (p.Valid()) DrawCellBlended(s, DDBackBuffer(), p, x, y, side, side, false, it.def.nBlend);
  }
}

}  // namespace

// The pointer leads into the palette itself, so it holds only as long as that list is not rebuilt;
// callers that run commands afterwards should keep this in mind.
const cItemData* ItemDefinition(const cStage& s, int list, int index) {
  const cGuardedVector<cItemData>* v = nullptr;
  if (list == ITEM_LIST_COMMON) v = &g_commonPalette.vItems;
  else if (list == ITEM_LIST_STAGE) v = &s.data.vItemPalette;
  // Entry 0 of a list is the "none" definition.
  if (!v || index <= 0 || index >= v->size()) return nullptr;
  return &(*v)[index];
}

// The item is built completely before the bounds test. A refused item is freed by its unique_ptr
// and uses up no serial. The returned pointer does not own the item and dangles once SweepItems
// has erased it.
cItem* CreateItemAt(cStage& s, const cItemData& d, double x, double y) {
  auto up = std::make_unique<cItem>();
  cItem& it = *up;
  it.def = d;
  it.scale = std::clamp<int>(d.nScale, 1, 64);
  it.width = ItemSide(s.data.nItemHitW, it.scale);
  it.height = ItemSide(s.data.nItemHitH, it.scale);
  it.graphicOffsetX = (32.0 * it.scale - it.width) / 2;
  it.graphicOffsetY = (32.0 * it.scale - it.height) / 2;
  it.left = x + it.graphicOffsetX + d.nOffsetX;
  it.top = y + it.graphicOffsetY + d.nOffsetY;
  it.RefreshEdges();
  // The whole box must lie within the padded grid, margins included. The definition's pixel
  // offsets are already part of it, so they alone can cause a refusal.
  if (!(it.left >= 0 && it.top >= 0 && it.right <= s.scrollX.gridExtent - 1 && it.bottom <= s.scrollY.gridExtent - 1))
    return nullptr;
  // Only the upper end is limited here; DrawItems clamps again and so brings a negative layer to
  // 0.
  it.layer = std::min<int>(d.nZ, 7);
  it.getKind = d.nGetKind <= ITEM_GET_NEVER ? d.nGetKind : static_cast<int>(ITEM_GET_NEVER);
  it.noticeOn = d.bNotice ? 1 : 0;
  it.sound = d.nSound;
  it.serial = ++s.placedItemCount;
  it.onScreen = s.OnScreen(it) ? 1 : 0;
  // An item with conditions starts inactive and cannot be drawn or taken until ActivateItems has
  // found that they hold.
  it.active = d.vConds.empty() ? 1 : 0;
  // The move hands over ownership but leaves the object where it is on the heap, so the reference
  // remains good for the return.
  s.itemList.items.push_back(std::move(up));
  return &it;
}

cItem* CreateItem(cStage& s, const cItemData& d, int cx, int cy, double dx, double dy) {
  // Stage cell 0 lies behind the margin of 10 cells, so it starts at grid pixel 320.
  return CreateItemAt(s, d, (cx + GRID_MARGIN) * 32.0 + dx, (cy + GRID_MARGIN) * 32.0 + dy);
}

void PlaceItems(cStage& s) {
  s.itemList.items.clear();
  s.itemList.sweepPending = 0;
  // The heroes remember items by serial; those marks mean nothing once the list has been emptied.
  for (auto& h : s.heroes) h.touchingItems.clear();
  const int placed = s.data.vItems.size();
  std::vector<char> carried(static_cast<size_t>(placed), 0);
  // nCarriedItem counts from 1, with 0 for none: a value of 3 marks entry 2, which the loop below
  // then leaves out. Values beyond the list are ignored.
  for (const cCharaData& c : s.data.vCharas)
    if (c.nOperator != 0 && c.nCarriedItem >= 1 && c.nCarriedItem <= placed)
      carried[static_cast<size_t>(c.nCarriedItem - 1)] = 1;
  for (int i = 0; i < placed; ++i) {
    if (carried[static_cast<size_t>(i)]) continue;
    const cItemData& d = s.data.vItems[i];
    CreateItem(s, d, d.nX, d.nY);
  }
}

void ActivateItems(cStage& s) {
  if (s.heroes.empty()) return;
  cHero& hero = s.Hero();
  for (const auto& up : s.itemList.items) {
    cItem& it = *up;
    if (it.removed) continue;
    bool holds = true;
    if (!it.def.vConds.empty()) {
      // A latched item that has held once skips the evaluation from then on. Without bCondLatch,
      // condLatched is still set but does not keep the item active.
      if (it.def.bCondLatch && it.condLatched) {
        holds = true;
      } else if (g_flowBridge.evalConditions) {
        // The evaluator works on a local copy; the stored latch changes only through the
        // assignment below.
        int8_t latch = static_cast<int8_t>(it.condLatched);
        holds = g_flowBridge.evalConditions(it.def.vConds, it.def.nCondMode, it.def.bCondLatch, latch, &hero);
      } else {
        // With no evaluator installed, modes 0 and 1 count as holding and higher modes as failing,
        // the same fallback as in BlockConditionsHold.
        holds = it.def.nCondMode <= 1;
      }
      if (holds) it.condLatched = 1;
    }
    it.active = holds ? 1 : 0;
    it.onScreen = s.OnScreen(it) ? 1 : 0;
  }
}

void CountDownItems(cStage& s) {
  for (const auto& up : s.itemList.items) {
    cItem& it = *up;
    if (it.removed || it.lifetime == LIFETIME_INFINITE) continue;
    // The test is for below zero, so a lifetime of 2 goes 1, 0, -1 and the item is removed on the
    // third pass.
    if (--it.lifetime < 0) RemoveItem(s, it);
  }
}

void RangeDeleteItems(cStage& s) {
  if (!s.itemRangeDelete) return;
  for (const auto& up : s.itemList.items) {
    cItem& it = *up;
    if (!it.removed && s.OutOfRange(it, s.data.rItemDelete)) RemoveItem(s, it);
  }
}

void SweepItems(cStage& s) {
  cItemList& l = s.itemList;
  if (!l.sweepPending) return;
  l.sweepPending = 0;
  auto& v = l.items;
  // This destroys the objects, so no reference to a removed item may be kept across a sweep. It
  // must come before the hero's marks are filtered, because they are checked against the items
  // that remain.
  v.erase(std::remove_if(v.begin(), v.end(), [](const std::unique_ptr<cItem>& p) { return p->removed != 0; }),
          v.end());
  // The hero forgets the items that are gone.
  for (auto& h : s.heroes) {
    auto& t = h.touchingItems;
    t.erase(std::remove_if(t.begin(), t.end(),
                           [&](int serial) {
                             return std::none_of(v.begin(), v.end(),
                                                 [&](const std::unique_ptr<cItem>& p) { return p->serial == serial; });
                           }),
            t.end());
  }
}

// The effects may remove or move whatever holds d, so callers whose source could vanish pass a
// copy. Without an effect runner the notice and sound still happen and the result is RESULT_NONE.
int GiveItemToHero(cStage& s, const cItemData& d, bool active) {
  if (!active || d.nGetKind == ITEM_GET_NEVER || s.heroes.empty()) return RESULT_NONE;
  if (d.bNotice) HudPushNotice(s, NOTICE_PICKUP, d.nGraphic, d.nGraphicKind, d.nGraphicOption);
  s.PlayDataSound(d.nSound);
  cHero& h = s.Hero();
  int r = RESULT_NONE;
  if (g_flowBridge.runItemEffects) r = g_flowBridge.runItemEffects(h, d.vEffects);
  return r;
}

cRect HeroItemRect(const cHero& h) { return h.HitRect(HITRECT_ITEM); }

int PickUpItems(cStage& s) {
  if (s.heroes.empty()) return RESULT_NONE;
  cHero& h = s.Hero();
  auto& touching = h.touchingItems;
  auto& items = s.itemList.items;
  // By index: the commands of an item may summon more items.
  for (size_t i = 0; i < items.size(); ++i) {
    // This reference survives growth of the vector, since only the unique_ptrs are moved, not the
    // items.
    cItem& it = *items[i];
    if (it.removed || it.getKind == ITEM_GET_NEVER) continue;
    // An inactive item counts as not touched, which clears its mark below: if it becomes active
    // again under the hero, it can be taken again. The hero's rectangle is read anew for each item
    // because earlier effects may have moved the hero.
    const bool over = it.active && RectsOverlap(HeroItemRect(h), it.Box());
    const auto mark = std::find(touching.begin(), touching.end(), it.serial);
    if (!over) {
      if (mark != touching.end()) touching.erase(mark);
      continue;
    }
    // The trigger fires on each pass while the boxes overlap, even for a repeatable item that is
    // already marked as taken.
    Fire(h, TRIG_ITEM_HIT);
    if (it.removed) continue;
    if (it.getKind == ITEM_GET_AGAIN) {
      // Searched again rather than using the earlier iterator, which would be invalid if the
      // trigger changed the list.
      if (std::find(touching.begin(), touching.end(), it.serial) != touching.end()) continue;
      touching.push_back(it.serial);
    }
    // The item may go while its commands run: they work on its own copy.
    const cItemData def = it.def;
    const int kind = it.getKind;
    // Removed before its effects run, so a pick-up pass started from those commands would skip it.
    if (kind == ITEM_GET_ONCE) RemoveItem(s, it);
    const int r = GiveItemToHero(s, def, true);
    // Items further down the list are left for the next pass.
    if (r != RESULT_NONE) return r;
  }
  return RESULT_NONE;
}

int GiveCarriedItem(cStage& s, cChara& c) {
  const int index = c.item - 1;
  // Cleared before anything else, so a second call for the same chara computes index -1 and gives
  // nothing.
  c.item = 0;  // given once
  if (index < 0 || index >= s.data.vItems.size()) return RESULT_NONE;
  const cItemData def = s.data.vItems[index];
  // A carried item takes a number from the serial counter although it never enters the item list.
  ++s.placedItemCount;
  return GiveItemToHero(s, def, true);
}

int GiveBlockItem(cStage& s, cHero&, const cBlockCell& cell) {
  const cItemData* d = ItemDefinition(s, cell.itemTable, cell.itemIndex);
  return d ? GiveItemToHero(s, *d, true) : RESULT_NONE;
}

void InstallStageItems() {
  g_stageHooks.itemPickup = PickUpItems;
  g_stageHooks.giveBlockItem = GiveBlockItem;
  // The kill routine asks for a clear through the end request.
  g_stageHooks.dropCarriedItem = [](cStage& s, cChara& c) {
    // A clear overwrites any end request already set, while the hero's death is recorded only when
    // none is pending.
    const int r = GiveCarriedItem(s, c);
    if (r == RESULT_CLEAR) s.endRequest = 1;
    else if (r == RESULT_HERO_DIED && s.endRequest == 0) s.endRequest = 2;
    return r;
  };
  g_stageDrawHooks.items = DrawItems;
}

}  // namespace k4
