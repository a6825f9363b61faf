// Conditions of flows and placements: variables, statuses, states and distances.
#include <cmath>
#include <cstdlib>

#include "flow/expr.h"
#include "flow/flow_run.h"
#include "data/game_record.h"

namespace k4 {

// Evaluates the conditions attached to flows. EvalConditions combines a list, EvalCondition picks
// a handler by nKind, and the handlers boil chara, target or world data down to a number or a
// yes/no. Numeric tests end in CompareValues, while facing, standing, screen and distance tests
// know only plain or negated. A condition whose subject, world or code is missing is false rather
// than an error, and that holds for negated conditions too.
bool CompareValues(int op, int32_t x, int32_t v) {
  switch (op) {
    case 0: return x == v;
    case 1: return x != v;
    case 2: return x >= v;
    case 3: return x <= v;
    case 4: return x > v;
    case 5: return x < v;
    // Multiple-of test on magnitudes, so x = -6 with v = 3 passes. The zero check must come first
    // to avoid dividing by zero; operator 7 fails there, which keeps the two exact opposites. The
    // 64-bit widening lets the lowest int32 value have a magnitude.
    case 6: return v == 0 || std::llabs(static_cast<long long>(x)) % std::llabs(static_cast<long long>(v)) == 0;
    case 7: return v != 0 && std::llabs(static_cast<long long>(x)) % std::llabs(static_cast<long long>(v)) != 0;
    default: return false;
  }
}

namespace {

int32_t RoundPercent(long long value, long long scale) {
  long long p = value * scale;
  // Rounds halves away from zero: 50 percent of 25 gives 1250, then 13, and -50 gives -13.
  // Negative products are mirrored because integer division truncates towards zero.
  long long q = p >= 0 ? (p + 50) / 100 : -((-p + 50) / 100);
  if (q > 999999) q = 999999;
  if (q < -999999) q = -999999;
  return static_cast<int32_t>(q);
}

// Uses g_pFlowWorld unchecked, so callers test it first. Any table other than 0 means the stage
// variables.
int32_t& Variable(int table, int index) {
  return table == 0 ? g_pFlowWorld->CommonVar(index) : g_pFlowWorld->StageVar(index);
}

// A status of a subject (0 the chara, 1 its target, 2 the system). asOperand:
// infinite lives read 0 instead of failing. False when the value does not exist.
bool ReadStatus(cFlowChara* c, int subject, int item, int varIndex, bool asOperand, int32_t& out) {
  if (subject == 2) {
    if (!g_pFlowWorld) return false;
    if (item == SY_TIME && !g_pFlowWorld->HasTimeLimit()) {
      out = 0;
      return true;
    }
    if (item == SY_LIFE && g_pFlowWorld->InfiniteLives()) {
      if (!asOperand) return false;
      out = 0;
      return true;
    }
    if (item < 0 || item >= SY_COUNT) return false;
    out = g_pFlowWorld->SystemValue(item);
    return true;
  }
  cFlowChara* s = subject == 0 ? c : (c ? c->Target() : nullptr);
  if (!s || item < 0 || item >= ST_COUNT) return false;
  // The sight of a player-operated chara cannot be tested, but it can still serve as the value
  // compared against.
  if (item == ST_SIGHT && s->IsPlayerOperated() && !asOperand) return false;
  out = s->Status(item, varIndex);
  return true;
}

bool StatusCondition(cFlowChara* c, const cFlowCond& k) {
  if (!g_pFlowWorld) return false;
  int32_t x = 0;
  int destStatus = -1;
  int32_t destMax = 0;
  if (k.nDestKind == 1) {
    x = Variable(k.nVarTable, k.nIndex);
  } else {
    if (!ReadStatus(c, k.nSubject, k.nItem, k.nIndex, false, x)) return false;
    if (k.nSubject != 2) {
      destStatus = k.nItem;
      // No null check is needed: ReadStatus has already failed for a missing chara or target.
      cFlowChara* s = k.nSubject == 0 ? c : c->Target();
      if (destStatus == ST_HP) destMax = s->Status(ST_MHP, 0);
      if (destStatus == ST_SP) destMax = s->Status(ST_MSP, 0);
    }
  }
  int32_t v = 0;
  switch (k.nOpSource) {
    case 0: v = k.nValue; break;
    case 1: v = RandomBetween(*g_pFlowWorld, k.nRandLow, k.nRandHigh); break;
    case 2:
      if (!ReadStatus(c, k.nOpSubject, k.nOpItem, k.nOpIndex, true, v)) return false;
      break;
    case 3: v = Variable(k.nOpTable, k.nOpIndex); break;
    default: return false;
  }
  // Percentages have a base only for HP and SP: 50 with a maximum of 30 becomes 15. Elsewhere the
  // operand becomes 0. Chara statuses then get their range applied; variables and system values
  // keep destStatus at -1 and skip it.
  if (k.bPercent) {
    if (destStatus == ST_HP || destStatus == ST_SP) {
      v = RoundPercent(v, destMax);
    } else {
      v = 0;
    }
    if (destStatus >= 0) {
      cStatusRange r = CharaStatusRange(destStatus, destMax);
      if (v < r.nMin) v = r.nMin;
      if (v > r.nMax) v = r.nMax;
    }
  }
  return CompareValues(k.nOperator, x, v);
}

bool StateCondition(cFlowChara* c, const cFlowCond& k) {
  int32_t x = 0;
  if (k.nSubject == 2) {
    if (!g_pFlowWorld || k.nItem > 1) return false;
    x = g_pFlowWorld->AutoScrollOn(k.nItem);
  } else {
    cFlowChara* s = k.nSubject == 0 ? c : (c ? c->Target() : nullptr);
    if (!s) return false;
    static const int kFields[7] = {0, DF_TRANSPARENT, DF_FIXED_FACING, DF_FLYING, DF_INVINCIBLE, DF_GIANT, DF_SCROLL_SYNC};
    // Slot 0 of the table is a filler that keeps item numbers equal to indices, so item 0 is
    // refused.
    if (k.nItem == 0 || k.nItem > 6) return false;
    x = s->DefField(kFields[k.nItem]);
  }
  // The value compared against comes from nIndex here, not nValue.
  return CompareValues(k.nOperator, x, k.nIndex);
}

bool State3Condition(cFlowChara* c, const cFlowCond& k) {
  cFlowChara* s = k.nSubject == 0 ? c : (c ? c->Target() : nullptr);
  if (!s) return false;
  bool r = false;
  switch (k.nItem) {
    case 0: r = s->Facing() == 0; break;
    case 1: r = s->Facing() == 1; break;
    case 2: r = !s->Flying() && s->StandingOnBlock(); break;
    case 3: r = s->IsOnScreen(); break;
    default: return false;
  }
  return k.nOperator == 1 ? !r : r;
}

bool DistanceCondition(cFlowChara* c, const cFlowCond& k) {
  if (!c) return false;
  // Subject 0 means the hero here, unlike the other handlers, where it is the chara itself.
  cFlowChara* o = k.nSubject == 0 ? (g_pFlowWorld ? g_pFlowWorld->Hero() : nullptr) : c->Target();
  if (!o) return false;
  // nValue counts units of 16 pixels and nOpIndex adds single pixels: 3 and 5 give 53.
  long long range = static_cast<long long>(k.nValue) * 16 + k.nOpIndex;
  long long dx = static_cast<long long>(o->CentreX()) - c->CentreX();
  long long dy = static_cast<long long>(o->CentreY()) - c->CentreY();
  int sx = c->Facing() == 1 ? 1 : -1;  // in front: +x when facing right
  int sy = c->Facing() == 1 ? 1 : -1;  // "前Y": down when facing right
  bool inside = false;
  switch (k.nShape) {
    case 0: inside = std::llabs(dx) <= range; break;
    // Multiplying by sx turns the offset into a forward distance: facing left with the other chara
    // at dx = -40 gives 40. An offset of 0 counts as both in front and behind.
    case 1: inside = dx * sx >= 0 && dx * sx <= range; break;
    case 2: inside = -dx * sx >= 0 && -dx * sx <= range; break;
    case 3: inside = std::llabs(dy) <= range; break;
    case 4: inside = dy * sy >= 0 && dy * sy <= range; break;
    case 5: inside = -dy * sy >= 0 && -dy * sy <= range; break;
    // Compares squares to avoid a root: 30 and 40 are just inside 50. The sign check is needed
    // because squaring would make a negative range positive.
    case 6: inside = range >= 0 && dx * dx + dy * dy <= range * range; break;
    default: return false;
  }
  return k.nOperator == 1 ? !inside : inside;
}

}  // namespace

bool EvalCondition(cFlowChara* c, const cFlowCond& k) {
  switch (k.nKind) {
    case 1: return g_pFlowWorld && CompareValues(k.nOperator, g_pFlowWorld->CommonVar(k.nIndex), k.nValue);
    case 2: return g_pFlowWorld && CompareValues(k.nOperator, g_pFlowWorld->StageVar(k.nIndex), k.nValue);
    case 3: return c && CompareValues(k.nOperator, c->Status(ST_VARIABLE, k.nIndex), k.nValue);
    case 4: return StatusCondition(c, k);
    case 5: return StateCondition(c, k);
    case 6: return State3Condition(c, k);
    case 7: return DistanceCondition(c, k);
    default: return false;
  }
}

bool EvalConditions(cFlowChara* c, const cGuardedVector<cFlowCond>& conds, int mode) {
  // An empty list holds in every mode, even the any-of mode 1. Otherwise evaluation stops at the
  // first deciding entry, so random operands of later conditions are not drawn.
  if (conds.empty()) return true;
  if (mode == 0) {
    for (const cFlowCond& k : conds)
      if (!EvalCondition(c, k)) return false;
    return true;
  }
  if (mode == 1) {
    for (const cFlowCond& k : conds)
      if (EvalCondition(c, k)) return true;
    return false;
  }
  return false;
}

}  // namespace k4
