// Commands on the chara itself: turn, target, status operations, graphic,
// animation set and animation.
#include <climits>
#include <cstdlib>

#include "flow/cmd_internal.h"
#include "flow/expr.h"

namespace k4 {

namespace {

// Carries out the commands that turn a chara, choose its target, do arithmetic on statuses and
// variables, and change its graphic and animation. Each executor reads its settings from the
// command's numbered parameters, applies them at once through the chara or g_pFlowWorld, and
// returns 0. The target stored by ExecTarget is the chara that subject 1 stands for in the status
// commands and that turning modes 2 and 3 look at. Status arithmetic is done in 64 bits and
// clamped before it is narrowed and stored.
long long RoundHalfAway(long long num, long long den) {
  if (den == 0) return 0;
  // Half the divisor is added to the absolute values and the sign put back afterwards: -150 / 100
  // becomes -((150 + 50) / 100) = -2, the mirror of 150 / 100 = 2.
  if ((num < 0) != (den < 0)) return -((std::llabs(num) + std::llabs(den) / 2) / std::llabs(den));
  return (std::llabs(num) + std::llabs(den) / 2) / std::llabs(den);
}

// The result is null for a missing target and for any subject other than 0 and 1, so callers must
// check it. They handle subject 2, the system values, before calling.
cFlowChara* Subject(cFlowChara& c, int subject) {
  if (subject == 0) return &c;
  if (subject == 1) return c.Target();
  return nullptr;
}

// Reads a status of a subject for an operand: time reads 0 without a time
// limit, infinite lives read 0.
bool ReadOperandStatus(cFlowChara& c, int subject, int status, int varIndex, int32_t& out) {
  if (subject == 2) {
    // False makes ExecStatus stop with its destination unchanged, whereas the 0 given below is a
    // real operand that still enters the arithmetic.
    if (!g_pFlowWorld || status < 0 || status >= SY_COUNT) return false;
    if ((status == SY_TIME && !g_pFlowWorld->HasTimeLimit()) || (status == SY_LIFE && g_pFlowWorld->InfiniteLives())) {
      out = 0;
      return true;
    }
    out = g_pFlowWorld->SystemValue(status);
    return true;
  }
  cFlowChara* s = Subject(c, subject);
  if (!s || status < 0 || status >= ST_COUNT) return false;
  out = s->Status(status, varIndex);
  return true;
}

}  // namespace

int ExecTurn(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  // The gate comes before the facing check because each call advances its count; sound and turn
  // then happen once per tenth of a second.
  if (!RepeatGate(e)) return 0;
  if (!c.FacingFixed()) return 0;
  c.PlaySound(e.pCmd->nSound);
  cFlowChara* t = c.Target();
  switch (e.Param(0)) {
    case 0: c.SetFacing(0); break;
    case 1: c.SetFacing(1); break;
    case 2:
      // Facing 1 is towards larger x. With equal centres this mode gives 0 and the opposite mode
      // below gives 1.
      if (t) c.SetFacing(t->CentreX() > c.CentreX() ? 1 : 0);
      break;
    case 3:
      if (t) c.SetFacing(t->CentreX() > c.CentreX() ? 0 : 1);
      break;
    case 4:
      // A negative side means there is none to use, so the facing stays as it is.
      if (c.LastBlockSide() >= 0) c.SetFacing(c.LastBlockSide());
      break;
    case 5:
      if (c.LastBlockSide() >= 0) c.SetFacing(1 - c.LastBlockSide());
      break;
    default: break;
  }
  return 0;
}

int ExecTarget(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (!g_pFlowWorld) return 0;
  cFlowWorld& w = *g_pFlowWorld;
  int choice = e.Param(0);
  cFlowChara* found = nullptr;
  // The filter for choices 2 and 3; the hero and the chara itself are taken without it. A dying
  // chara never passes, the other tests are switched on by their parameters, and the wanted CID is
  // cut to its low byte.
  auto passes = [&](cFlowChara* o) {
    if (!o || o->IsDying()) return false;
    if (e.Param(4) && o == &c) return false;
    if (e.Param(5) && o->DefField(DF_INVINCIBLE) == 1) return false;
    if (e.Param(6) && o->DefField(DF_INVINCIBLE) == 2) return false;
    if (e.Param(7) && o->IsBlockChara()) return false;
    if (e.Param(8) && o->Status(ST_CID, 0) != (e.Param(9) & 0xFF)) return false;
    return true;
  };
  int firstForce = e.Param(2) ? 0 : e.Param(1);
  int lastForce = e.Param(2) ? 7 : e.Param(1);
  if (choice == 0) {
    found = w.Hero();
  } else if (choice == 1) {
    found = &c;
  } else if (choice == 2) {
    long long best = LLONG_MAX;
    for (int f = firstForce; f <= lastForce; ++f) {
      // range 0: charas on the screen first; 1 all; 2 on the screen only.
      cFlowChara* nearest = nullptr;
      long long nearestD = LLONG_MAX;
      // With range 0 the second pass, which drops the screen test, runs only if this force had no
      // match on the screen. The preference therefore holds within one force; the winners of the
      // forces are then compared by distance alone.
      for (int pass = 0; pass < 2 && !nearest; ++pass) {
        int range = e.Param(3);
        if (pass == 1 && range != 0) break;
        for (int i = 0; i < w.ForceCount(f); ++i) {
          cFlowChara* o = w.ForceChara(f, i);
          if (!passes(o) || !o->IsActive()) continue;
          bool screenOnly = (range == 0 && pass == 0) || range == 2;
          if (screenOnly && !o->IsOnScreen()) continue;
          // Distance is the sum of both axis differences, so 30 across and 40 down count as 70.
          // Widening before the subtraction keeps far-apart positions from overflowing.
          long long d = std::llabs(static_cast<long long>(o->CentreX()) - c.CentreX()) +
                        std::llabs(static_cast<long long>(o->CentreY()) - c.CentreY());
          if (d < nearestD) {
            nearestD = d;
            nearest = o;
          }
        }
      }
      // Strict comparison keeps the lower force number on a tie, as the loop above keeps the
      // earlier chara.
      if (nearest && nearestD < best) {
        best = nearestD;
        found = nearest;
      }
    }
  } else if (choice == 3) {
    for (int f = firstForce; f <= lastForce && !found; ++f) {
      for (int i = 0; i < w.ForceCount(f); ++i) {
        cFlowChara* o = w.ForceChara(f, i);
        if (passes(o)) {
          found = o;
          break;
        }
      }
    }
  }
  // Stored even when null: a search without a match clears the previous target.
  c.SetTarget(found);
  return 0;
}

// Resolves the destination, builds the operand, applies the operator, clamps, then stores. Each
// early return comes before the store, so a command that can't be completed changes nothing at its
// destination.
int ExecStatus(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (!g_pFlowWorld) return 0;
  cFlowWorld& w = *g_pFlowWorld;
  // The destination.
  int destKind = e.Param(0);
  cFlowChara* s = nullptr;
  int status = e.Param(4);
  int varIndex = e.Param(2);
  int32_t current = 0;
  cStatusRange range{-999999, 999999};
  if (destKind == 1) {
    current = e.Param(1) == 0 ? w.CommonVar(varIndex) : w.StageVar(varIndex);
  } else {
    int subject = e.Param(3);
    if (subject == 2) {
      if (status < 0 || status >= SY_COUNT) return 0;
      if (status == SY_LIFE && w.InfiniteLives()) return 0;  // never changed
      current = w.SystemValue(status);
      // Infinite lives have already returned above, so the ordinary range applies here.
      range = SystemStatusRange(status, false);
    } else {
      s = Subject(c, subject);
      if (!s || status < 0 || status >= ST_COUNT) return 0;
      if (e.Param(17) && s->IsProtected()) return 0;
      current = s->Status(status, varIndex);
      // Only hp and sp are limited by a maximum read from the chara; for the other statuses the 0
      // passed here has no effect on the range.
      int32_t maxValue = status == ST_HP ? s->Status(ST_MHP, 0) : (status == ST_SP ? s->Status(ST_MSP, 0) : 0);
      range = CharaStatusRange(status, maxValue);
    }
  }
  // The operand.
  long long operand = 0;
  switch (e.Param(6)) {
    case 0: operand = e.Param(7); break;
    case 1: operand = RandomBetween(w, e.Param(8), e.Param(9)); break;
    case 2: {
      int32_t v = 0;
      if (!ReadOperandStatus(c, e.Param(12), e.Param(13), e.Param(11), v)) return 0;
      operand = v;
      break;
    }
    case 3: operand = e.Param(10) == 0 ? w.CommonVar(e.Param(11)) : w.StageVar(e.Param(11)); break;
    default: return 0;
  }
  // The operand becomes a percentage of the current value: 30 with a current 50 gives 15, which
  // operator 1 then adds to make 65.
  if (e.Param(14)) operand = RoundHalfAway(operand * current, 100);
  // s is null for variables and system values, so this second percentage applies to a chara's hp
  // and sp alone. With 25 and a maximum of 200 the operand becomes 50.
  if (s && (status == ST_HP || status == ST_SP)) {
    if (e.Param(15) == 1) operand = RoundHalfAway(operand * s->Status(status == ST_HP ? ST_MHP : ST_MSP, 0), 100);
    else if (e.Param(15) == 2) operand = RoundHalfAway(operand * current, 100);
  }
  long long r = current;
  switch (e.Param(5)) {
    case 0: r = operand; break;
    case 1: r = static_cast<long long>(current) + operand; break;
    case 2: r = static_cast<long long>(current) - operand; break;
    case 3: r = static_cast<long long>(current) * operand; break;  // 64 bits: the clamp gives the limit
    case 4:
      if (operand == 0) return 0;
      // Division drops the fraction towards zero and the remainder takes the sign of the current
      // value: -7 by 2 gives -3 and -1.
      r = current / operand;
      break;
    case 5:
      if (operand == 0) return 0;
      r = current % operand;
      break;
    case 6: r = RoundHalfAway(operand * current, 100); break;
    default: return 0;
  }
  // Clamping must precede the cast, since a product such as 999999 * 999999 doesn't fit in 32
  // bits.
  if (r < range.nMin) r = range.nMin;
  if (r > range.nMax) r = range.nMax;
  int32_t v = static_cast<int32_t>(r);
  if (destKind == 1) {
    (e.Param(1) == 0 ? w.CommonVar(varIndex) : w.StageVar(varIndex)) = v;
    return 0;
  }
  // Variables have returned already, so a null s can only mean a system value.
  if (!s) {
    w.SetSystemValue(status, v);
    return 0;
  }
  switch (status) {
    case ST_HP:
      // ChangeHP is given the difference, taken after clamping: from 30, a result of -20 is held
      // at 0 and passes -30.
      s->ChangeHP(v - current, e.Param(16));
      if (s != &c && s->Status(ST_HP, 0) <= 0) w.NotifyDeath(s);
      break;
    case ST_SP: s->ChangeSP(v - current); break;
    default:
      s->StoreStatus(status, varIndex, v);
      // Lowering a maximum pulls the current value down with it: hp 80 under a new maximum of 60
      // becomes 60.
      if (status == ST_MHP && s->Status(ST_HP, 0) > v) s->StoreStatus(ST_HP, 0, v);
      if (status == ST_MSP && s->Status(ST_SP, 0) > v) s->StoreStatus(ST_SP, 0, v);
      if (status == ST_SIGHT && !s->IsHero()) s->SightChanged();
      break;
  }
  return 0;
}

int ExecStatus2(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  int subject = e.Param(0), item = e.Param(1), value = e.Param(2);
  if (subject == 2) {
    if (g_pFlowWorld && (item == 0 || item == 1)) g_pFlowWorld->SetAutoScroll(item, value);
    return 0;
  }
  cFlowChara* s = Subject(c, subject);
  if (!s) return 0;
  switch (item) {
    case 0:  // "消滅"
      // A player-operated chara loses all its hp instead of being marked as vanished.
      if (s->IsPlayerOperated()) s->ChangeHP(-s->Status(ST_HP, 0), 1);
      else s->MarkVanished();
      if (s != &c && g_pFlowWorld) g_pFlowWorld->RequestRemovalPass();
      break;
    case 1: s->SetDefField(DF_TRANSPARENT, value); break;
    case 2: s->SetDefField(DF_FIXED_FACING, value); break;
    case 3:
      if (s->IsPlayerOperated()) s->SetFlyingHero(value);
      break;
    case 4: s->SetDefField(DF_INVINCIBLE, value); break;
    case 5:
      s->Rescale(value);
      s->SetDefField(DF_GIANT, value);
      if (s->IsPlayerOperated() && g_pFlowWorld) g_pFlowWorld->RefreshHero();
      break;
    case 6:
      s->SetDefField(DF_SCROLL_SYNC, value);
      s->SetScrollSync(value);
      break;
    default: break;
  }
  return 0;
}

int ExecGraphic(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  // The masks keep the low 8 and 16 bits, so -1 in the second parameter becomes 65535.
  c.SetGraphic(e.Param(0) & 0xFF, e.Param(1) & 0xFFFF, e.Param(2) & 0xFFFF);
  return 0;
}

int ExecAnimeSet(cFlowChara& c, cFlowRun*, cCmdRun& e) {
  if (e.Param(0) != c.AnimeSet()) c.SetAnimeSet(e.Param(0));
  return 0;
}

int ExecAnime(cFlowChara& c, cFlowRun* q, cCmdRun& e) {
  // Without a flow run, as when RunItemEffects executes the command, the overlay gets -1 in place
  // of a run's serial.
  c.AddOverlay(e.Param(0), q ? q->nSerial : -1);
  return 0;
}

}  // namespace k4
