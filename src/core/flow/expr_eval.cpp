// The expression language: substitution of parentheses and function calls,
// then the flat evaluation by operator levels.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "base/sjis.h"
#include "flow/expr.h"
#include "flow/flow_host.h"

namespace k4 {

cFlowWorld* g_pFlowWorld = nullptr;

cStatusRange CharaStatusRange(int status, int32_t maxValue) {
  switch (status) {
    case ST_VARIABLE: return {-999999, 999999};
    case ST_HP:
    case ST_SP: return {0, maxValue < 0 ? 0 : maxValue};
    case ST_MHP:
    case ST_MSP: return {1, 999999};
    case ST_CID: return {0, 99};
    case ST_Z: return {0, 7};
    case ST_MARK: return {0, 119};
    case ST_SIGHT: return {0, 40};
    case ST_POWER: return {-999999, 999999};
    case ST_IMP: return {-20, 20};
    case ST_DEF: return {0, 999999};
    case ST_IMPD: return {0, 20};
    case ST_STOP: return {0, 200};
    case ST_GETSC: return {-999999, 999999};
    default: return {0, 0};
  }
}

cStatusRange SystemStatusRange(int status, bool infiniteLives) {
  switch (status) {
    case SY_TIME: return {0, 999};
    case SY_SCROLLX:
    case SY_SCROLLY: return {-480, 480};
    case SY_SCORE: return {0, 999999};
    case SY_LIFE: return infiniteLives ? cStatusRange{INFINITE_LIVES, INFINITE_LIVES} : cStatusRange{0, 99};
    default: return {0, 0};
  }
}

int RandomBetween(cFlowWorld& world, int a, int b) {
  long long lo = a < b ? a : b;
  long long hi = a < b ? b : a;
  long long r = world.Rand();
  // Computed in 64 bits: the span of two far-apart ints does not fit 32.
  return static_cast<int>(lo + r % (hi - lo + 1));
}

namespace {

// String-to-integer as the C library converts: leading digits, 0 when there are
// none; values beyond int are held at its limits.
int32_t ToInt(std::string_view s) {
  size_t i = 0;
  // Leading white space as the C library skips it.
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Beyond int the value is held at its limit; stop growing long before long long ends.
    if (v <= 1000000000000LL) v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(v);
}

int32_t Wrap(long long v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v))); }

enum eObject { OBJ_MY = 0, OBJ_TG = 1, OBJ_PL = 2, OBJ_SYS = 3 };
enum eTokKind { TK_NUMBER, TK_OPERATOR, TK_COMMON, TK_STAGE, TK_CHARA, TK_SYSTEM };

struct cToken {
  eTokKind kind = TK_NUMBER;
  char op = 0;
  int32_t value = 0;
  int index = 0;   // variable index, chara variable index
  int status = 0;  // ST_* / SY_*
  cFlowChara* chara = nullptr;
};

struct cNamedValue {
  std::string_view name;
  int status;
  int varIndex;
};

constexpr cNamedValue kCharaValues[] = {
    {"v1", ST_VARIABLE, 0}, {"v2", ST_VARIABLE, 1}, {"v3", ST_VARIABLE, 2}, {"v4", ST_VARIABLE, 3},
    {"v5", ST_VARIABLE, 4}, {"v6", ST_VARIABLE, 5}, {"v7", ST_VARIABLE, 6}, {"v8", ST_VARIABLE, 7},
    {"hp", ST_HP, 0},       {"sp", ST_SP, 0},       {"mhp", ST_MHP, 0},     {"msp", ST_MSP, 0},
    {"cid", ST_CID, 0},     {"z", ST_Z, 0},         {"mark", ST_MARK, 0},   {"sight", ST_SIGHT, 0},
    {"power", ST_POWER, 0}, {"imp", ST_IMP, 0},     {"def", ST_DEF, 0},     {"impd", ST_IMPD, 0},
    {"stop", ST_STOP, 0},   {"getsc", ST_GETSC, 0},
};

constexpr cNamedValue kSystemValues[] = {
    {"time", SY_TIME, 0}, {"scrlx", SY_SCROLLX, 0}, {"scrly", SY_SCROLLY, 0}, {"score", SY_SCORE, 0}, {"life", SY_LIFE, 0},
};

int OperatorLevel(char op) {
  switch (op) {
    case '*': case '/': case '%': return 0;
    case '+': case '-': return 1;
    case '=': return 2;
    default: return -1;
  }
}

// The parsed form of a line of code. Each text that Evaluate would run (the
// line itself, the inside of a parenthesis, an argument of "rand") becomes a
// cPlanText: its parts in the order stage 1 replaces them, and the tokens of
// the flat text with the value of each part standing in for it.
struct cPlanToken {
  eTokKind kind = TK_NUMBER;
  uint8_t object = OBJ_MY;
  char op = 0;
  int32_t value = 0;
  int slot = -1;   // number: the value of part `slot` (-1: `value`)
  int chara = -1;  // the chara looked up for "tg" or "pl" (-1: "my")
  int index = 0;
  int status = 0;
};

struct cPlanPart {
  int text = -1;                 // a parenthesis: the text inside
  int randA = -1, randB = -1;    // "rand": the texts of its two arguments
};

// An operation of the flat evaluation; an operand >= 0 is a token, -k-1 the
// result of operation k.
struct cPlanOp {
  char op = 0;
  int left = 0, right = 0;
};

struct cPlanText {
  std::vector<cPlanPart> parts;
  std::vector<cPlanToken> tokens;
  // The flat text with kPartMark for each part (for the text of an error).
  std::string flat;
  // The operations, when the operators stand between operands so that no
  // operator error can arise; otherwise the levels run as on the text.
  bool scheduled = false;
  std::vector<cPlanOp> ops;
  // The results that hold the values of the parts (set with the steps).
  std::vector<int> partResults;
};

// A step of the program a parsed line runs as: the parts, the look-ups of
// "tg" and "pl" and the operations of all its texts, in the order Evaluate
// takes them. Operands: >= 0 a token of the plan, -k-1 result k.
struct cPlanStep {
  enum eCode : uint8_t { LOOK_UP, OPERATE, RAND, VALUE, LEVELS };
  eCode code = OPERATE;
  char op = 0;
  uint8_t object = OBJ_MY;  // LOOK_UP: OBJ_TG or OBJ_PL
  int a = 0, b = 0;
  int out = 0;              // the result (LOOK_UP: the chara)
  int text = 0;             // the text (the text of an error; LEVELS: the text run by levels)
};

// Stands for a part's value in the flat text: no text of the code holds it.
constexpr char kPartMark = '\x01';

}  // namespace

struct cCodePlan {
  std::string source;
  bool parsed = false;            // false: run the text itself
  std::vector<cPlanText> texts;   // texts[0]: the line
  std::vector<cPlanStep> steps;
  std::vector<cPlanToken> tokens; // the operands of the steps
  int results = 0;                // results and charas the steps use
  int charas = 0;
  int value = 0;                  // the result that is the value of the line
  // A status that drives a gauge (hp, sp and their maximums) may be assigned.
  bool gauges = true;
};

namespace {

class cEvaluator {
 public:
  cEvaluator(cFlowChara* my, cFlowWorld* world) : m_my(my), m_world(world) {}

  bool m_error = false;

  int Evaluate(const std::string& input) {
    if (m_error) return 0;
    if (++m_depth > CODE_MAX_NESTING) {
      ReportError("%s", SJ("括弧の入れ子が深すぎます！"));
      m_error = true;
      --m_depth;
      return 0;
    }
    int result;
    if (input.find('(') == std::string::npos) {
      result = Flat(input);  // nothing to substitute
    } else {
      std::string text = input;
      result = Substitute(text) ? Flat(text) : 0;
    }
    --m_depth;
    return m_error ? 0 : result;
  }

 private:
  cFlowChara* m_my;
  cFlowWorld* m_world;
  int m_depth = 0;

  void Fail() { m_error = true; }

  // Stage 1: every parenthesis and function call becomes its decimal value.
  // The text before the first "(" holds none, so after a replacement the scan
  // goes on from there: `out` is the finished part, `pos` the rest of the text.
  bool Substitute(std::string& text) {
    std::string out;
    size_t pos = 0;
    for (;;) {
      size_t open = text.find('(', pos);
      if (open == std::string::npos) {
        out.append(text, pos, std::string::npos);
        text.swap(out);
        return true;
      }
      out.append(text, pos, open - pos);
      size_t wordStart = out.rfind(' ');
      wordStart = wordStart == std::string::npos ? 0 : wordStart + 1;
      // Matching ")" by nesting.
      size_t close = std::string::npos;
      int depth = 0;
      for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') {
          ++depth;
        } else if (text[i] == ')') {
          if (--depth == 0) {
            close = i;
            break;
          }
        }
      }
      if (wordStart == out.size()) {
        if (close == std::string::npos) {
          ReportError("%s", SJ("\")\"が見つかりません！"));
          Fail();
          return false;
        }
        int v = Evaluate(text.substr(open + 1, close - open - 1));
        if (m_error) return false;
        out += std::to_string(v);
      } else {
        std::string name = out.substr(wordStart);
        if (close == std::string::npos) {
          ReportError(SJ("関数 %s で\")\"が見つかりません！"), name.c_str());
          Fail();
          return false;
        }
        std::vector<std::string> args;
        int d = 0;
        size_t partStart = open + 1;
        for (size_t i = open + 1; i < close; ++i) {
          if (text[i] == '(') ++d;
          else if (text[i] == ')') --d;
          else if (text[i] == ',' && d == 0) {
            args.push_back(text.substr(partStart, i - partStart));
            partStart = i + 1;
          }
        }
        args.push_back(text.substr(partStart, close - partStart));
        if (name != "rand" || args.size() != 2) {
          ReportError(SJ("関数 %s の引数が不正です！"), name.c_str());
          Fail();
          return false;
        }
        int a = Evaluate(args[0]);
        if (m_error) return false;
        int b = Evaluate(args[1]);
        if (m_error) return false;
        if (!m_world) {
          Fail();
          return false;
        }
        out.resize(wordStart);
        out += std::to_string(RandomBetween(*m_world, a, b));
      }
      pos = close + 1;
    }
  }

  static int ObjectOf(std::string_view name) {
    if (name == "my") return OBJ_MY;
    if (name == "tg") return OBJ_TG;
    if (name == "pl") return OBJ_PL;
    if (name == "sys") return OBJ_SYS;
    return -1;
  }

  // Stage 2, steps 1 and 2: tokens with their object and their storage.
  // The characters gathered since the last space or "." always stand together
  // in the text, so a token is the view [start, i).
  bool Tokenise(const std::string& text, std::vector<cToken>& out) {
    const std::string_view all(text);
    size_t start = 0;
    int object = OBJ_MY;
    int tokensSincePrefix = 0;
    auto finish = [&](size_t end) -> bool {
      if (end == start) return true;
      cToken t;
      bool ok = Classify(all.substr(start, end - start), object, t);
      object = OBJ_MY;
      ++tokensSincePrefix;
      if (!ok) return false;
      out.push_back(t);
      return true;
    };
    for (size_t i = 0; i < all.size(); ++i) {
      const char ch = all[i];
      if (ch == ' ') {
        if (!finish(i)) return false;
        start = i + 1;
      } else if (ch == '.') {
        const std::string_view acc = all.substr(start, i - start);
        int obj = ObjectOf(acc);
        if (obj >= 0) {
          object = obj;
          tokensSincePrefix = 0;
        } else if (tokensSincePrefix == 0) {
          ReportError(SJ("オブジェクト \"%s.\" が認識できません！"), std::string(acc).c_str());
          Fail();
          return false;
        }
        start = i + 1;
      }
    }
    return finish(all.size());
  }

  bool Classify(std::string_view s, int object, cToken& t) {
    if (s.size() == 1 && OperatorLevel(s[0]) >= 0) {
      t.kind = TK_OPERATOR;
      t.op = s[0];
      return true;
    }
    cFlowChara* chara = nullptr;
    switch (object) {
      case OBJ_MY: chara = m_my; break;
      case OBJ_TG:
        chara = m_my ? m_my->Target() : nullptr;
        if (!chara) {  // no target: the run ends without a report
          Fail();
          return false;
        }
        break;
      case OBJ_PL:
        chara = m_world ? m_world->Hero() : nullptr;
        if (!chara) {
          Fail();
          return false;
        }
        break;
      case OBJ_SYS: break;
      default:
        ReportError("%s", SJ("オブジェクトの設定エラー!"));
        Fail();
        return false;
    }
    if (!s.empty() && (s[0] == 'C' || s[0] == 'S')) {
      if (!m_world) {
        ReportError("%s", SJ("変数の識別エラー（未定義？）"));
        Fail();
        return false;
      }
      t.kind = s[0] == 'C' ? TK_COMMON : TK_STAGE;
      t.index = ToInt(s.substr(1));
      return true;
    }
    const std::string_view sv = s;
    // Every value name starts with a lower-case letter; anything else is a number.
    const bool named = !sv.empty() && sv[0] >= 'a' && sv[0] <= 'z';
    if (named) for (const cNamedValue& v : kCharaValues) {
      if (sv == v.name) {
        if (!chara) {
          ReportError("%s", SJ("ステータスの識別エラー（未定義？）"));
          Fail();
          return false;
        }
        t.kind = TK_CHARA;
        t.status = v.status;
        t.index = v.varIndex;
        t.chara = chara;
        return true;
      }
    }
    if (named) for (const cNamedValue& v : kSystemValues) {
      if (sv == v.name) {
        if (!m_world) {
          ReportError("%s", SJ("ステータスの識別エラー（未定義？）"));
          Fail();
          return false;
        }
        t.kind = TK_SYSTEM;
        t.status = v.status;
        return true;
      }
    }
    t.kind = TK_NUMBER;
    t.value = ToInt(s);
    return true;
  }

  int32_t Read(const cToken& t) { return ReadValue(t.kind, t.value, t.index, t.status, t.chara); }

  int32_t ReadValue(eTokKind kind, int32_t value, int index, int status, cFlowChara* chara) {
    switch (kind) {
      case TK_NUMBER: return value;
      case TK_COMMON: return m_world->CommonVar(index);
      case TK_STAGE: return m_world->StageVar(index);
      case TK_CHARA: return chara->Status(status, index);
      case TK_SYSTEM:
        if (status == SY_LIFE && m_world->InfiniteLives()) return 0;
        return m_world->SystemValue(status);
      default: return 0;
    }
  }

  static int32_t Clamp(int32_t v, cStatusRange r) { return v < r.nMin ? r.nMin : (v > r.nMax ? r.nMax : v); }

  bool Assign(const cToken& left, int32_t v, int32_t& stored) {
    switch (left.kind) {
      case TK_COMMON:
      case TK_STAGE: {
        stored = Clamp(v, {-999999, 999999});
        (left.kind == TK_COMMON ? m_world->CommonVar(left.index) : m_world->StageVar(left.index)) = stored;
        return true;
      }
      case TK_CHARA: {
        cFlowChara* c = left.chara;
        int32_t maxValue = 0;
        if (left.status == ST_HP) maxValue = c->Status(ST_MHP, 0);
        if (left.status == ST_SP) maxValue = c->Status(ST_MSP, 0);
        stored = Clamp(v, CharaStatusRange(left.status, maxValue));
        c->StoreStatus(left.status, left.index, stored);
        switch (left.status) {
          case ST_HP:
            if (c != m_my && stored < 1 && m_world) m_world->NotifyDeath(c);
            break;
          case ST_MHP:
            if (c->Status(ST_HP, 0) > stored) c->StoreStatus(ST_HP, 0, stored);
            break;
          case ST_MSP:
            if (c->Status(ST_SP, 0) > stored) c->StoreStatus(ST_SP, 0, stored);
            break;
          case ST_SIGHT:
            if (!c->IsHero()) c->SightChanged();
            break;
          default: break;
        }
        return true;
      }
      case TK_SYSTEM:
        stored = Clamp(v, SystemStatusRange(left.status, left.status == SY_LIFE && m_world->InfiniteLives()));
        m_world->SetSystemValue(left.status, stored);
        return true;
      default:
        // A number (or an operator) has no storage behind it.
        ReportError("%s", SJ("変数の識別エラー（未定義？）"));
        Fail();
        return false;
    }
  }

  // Stage 2, step 3: the flat evaluation by levels.
  int Flat(const std::string& text) {
    // Flat never runs inside another Flat (substitution is finished before it),
    // so the token list can keep its storage from run to run.
    static thread_local std::vector<cToken> s_tokens;
    s_tokens.clear();
    if (!Tokenise(text, s_tokens)) return 0;
    return Reduce(s_tokens, cErrorText{&text, nullptr, nullptr, nullptr});
  }

  // The text a division by zero reports: the flat text of the run.
  struct cErrorText {
    const std::string* text;      // the text itself, or
    const cPlanText* plan;        // the parsed text with
    const int32_t* values;        // the values of its parts (or null:
    const int32_t* results;       // the results of the program that hold them)
    std::string Make() const;
  };

  // Each level reduces its operators from the left: the result replaces the
  // operator and its two neighbours, and the scan goes on after it.
  int Reduce(std::vector<cToken>& tokens, const cErrorText& errorText) {
    static thread_local std::vector<cToken> s_next;
    bool operated = false;
    int32_t last = 0;
    for (int level = 0; level <= 2; ++level) {
      std::vector<cToken>& next = s_next;
      next.clear();
      for (size_t i = 0; i < tokens.size(); ++i) {
        const cToken& t = tokens[i];
        if (!(t.kind == TK_OPERATOR && OperatorLevel(t.op) == level)) {
          next.push_back(t);
          continue;
        }
        if (next.empty() || i + 1 >= tokens.size() || next.back().kind == TK_OPERATOR ||
            tokens[i + 1].kind == TK_OPERATOR) {
          ReportError("%s", SJ("演算子のエラー（未定義？）"));
          Fail();
          return 0;
        }
        int32_t r = 0;
        if (!Operate(t.op, next.back(), tokens[i + 1], errorText, r)) return 0;
        cToken number;
        number.kind = TK_NUMBER;
        number.value = r;
        next.back() = number;
        ++i;  // the right neighbour is used
        operated = true;
        last = r;
      }
      tokens.swap(next);
    }
    if (operated) return last;
    if (tokens.empty()) return 0;
    return Read(tokens.back());
  }

  // One operation of two neighbours; false when it failed (reported).
  bool Operate(char op, const cToken& left, const cToken& right, const cErrorText& errorText, int32_t& r) {
    int32_t a = Read(left);
    int32_t b = Read(right);
    r = 0;
    if (op == '=') return Assign(left, b, r);
    return Arithmetic(op, a, b, [&errorText] { return errorText.Make(); }, r);
  }

  // An operation other than the assignment on the values of its neighbours.
  // textOfError gives the text a division by zero reports.
  template <class TextOfError>
  bool Arithmetic(char op, int32_t a, int32_t b, const TextOfError& textOfError, int32_t& r) {
    switch (op) {
      case '+': r = Wrap(static_cast<long long>(a) + b); break;
      case '-': r = Wrap(static_cast<long long>(a) - b); break;
      case '*': r = Wrap(static_cast<long long>(a) * b); break;
      case '/':
      case '%':
        if (b == 0) {
          ReportError(SJ("0除算が行われました！(%s)"), textOfError().c_str());
          Fail();
          return false;
        }
        // INT_MIN / -1 overflows the processor's division: taken as wrapping.
        if (op == '/') r = Wrap(static_cast<long long>(a) / b);
        else r = static_cast<int32_t>(static_cast<long long>(a) % b);
        break;
      default:
        ReportError("%s", SJ("演算子のエラー（未定義？）"));
        Fail();
        return false;
    }
    return true;
  }

 public:
  // --- the parsed form ---------------------------------------------------
  // Parses text as Evaluate would read it. False when the text holds anything
  // that reports an error or depends on the values of its parts (a value
  // glued to other characters, an unknown function, a missing ")"...): such
  // a text is run by Evaluate on the text itself.
  static bool ParseText(std::string_view text, int depth, cCodePlan& plan, int& index);

  // Runs the program of a parsed line (as Evaluate runs the text itself).
  int RunProgram(const cCodePlan& plan) {
    constexpr int kLocal = 32;
    int32_t localResults[kLocal];
    cFlowChara* localCharas[kLocal];
    std::vector<int32_t> moreResults;
    std::vector<cFlowChara*> moreCharas;
    int32_t* results = localResults;
    cFlowChara** charas = localCharas;
    if (plan.results > kLocal) {
      moreResults.resize(static_cast<size_t>(plan.results));
      results = moreResults.data();
    }
    if (plan.charas > kLocal) {
      moreCharas.resize(static_cast<size_t>(plan.charas));
      charas = moreCharas.data();
    }
    auto operand = [&](int ref) -> int32_t {
      if (ref < 0) return results[-ref - 1];
      const cPlanToken& p = plan.tokens[static_cast<size_t>(ref)];
      return ReadValue(p.kind, p.value, p.index, p.status, p.chara >= 0 ? charas[p.chara] : m_my);
    };
    for (const cPlanStep& step : plan.steps) {
      switch (step.code) {
        case cPlanStep::LOOK_UP: {
          cFlowChara* c = step.object == OBJ_TG ? m_my->Target() : m_world->Hero();
          if (!c) {  // no target (no hero): the run ends without a report
            Fail();
            return 0;
          }
          charas[step.out] = c;
          break;
        }
        case cPlanStep::OPERATE: {
          int32_t a = operand(step.a);
          int32_t b = operand(step.b);
          int32_t r = 0;
          if (step.op == '=') {
            if (step.a >= 0) {
              // A common or stage variable: stored as Assign stores it.
              const cPlanToken& p = plan.tokens[static_cast<size_t>(step.a)];
              if (p.kind == TK_COMMON || p.kind == TK_STAGE) {
                r = Clamp(b, {-999999, 999999});
                (p.kind == TK_COMMON ? m_world->CommonVar(p.index) : m_world->StageVar(p.index)) = r;
                results[step.out] = r;
                break;
              }
            }
            cToken left;  // a result is a number: no storage
            left.value = a;
            if (step.a >= 0) {
              const cPlanToken& p = plan.tokens[static_cast<size_t>(step.a)];
              left.kind = p.kind;
              left.index = p.index;
              left.status = p.status;
              left.chara = p.chara >= 0 ? charas[p.chara] : m_my;
            }
            if (!Assign(left, b, r)) return 0;
          } else if (!Arithmetic(step.op, a, b,
                                 [&] {
                                   return cErrorText{nullptr, &plan.texts[static_cast<size_t>(step.text)], nullptr,
                                                     results}
                                       .Make();
                                 },
                                 r)) {
            return 0;
          }
          results[step.out] = r;
          break;
        }
        case cPlanStep::RAND: {
          int32_t a = operand(step.a);
          int32_t b = operand(step.b);
          results[step.out] = RandomBetween(*m_world, a, b);
          break;
        }
        case cPlanStep::VALUE: results[step.out] = operand(step.a); break;
        case cPlanStep::LEVELS: {
          const cPlanText& t = plan.texts[static_cast<size_t>(step.text)];
          std::vector<int32_t> values(t.partResults.size());
          for (size_t k = 0; k < values.size(); ++k) values[k] = operand(t.partResults[k]);
          static thread_local std::vector<cToken> s_tokens;
          s_tokens.resize(t.tokens.size());
          if (!Resolve(t, values.data(), s_tokens.data())) return 0;
          int32_t v = Reduce(s_tokens, cErrorText{nullptr, &t, values.data(), nullptr});
          if (m_error) return 0;
          results[step.out] = v;
          break;
        }
      }
    }
    return operand(plan.value);
  }

 private:
  // The tokens of a parsed text with their storage; false when "tg" or "pl"
  // has none (the run ends silently).
  bool Resolve(const cPlanText& t, const int32_t* values, cToken* tokens) {
    for (size_t i = 0; i < t.tokens.size(); ++i) {
      const cPlanToken& p = t.tokens[i];
      cToken& k = tokens[i];
      k.kind = p.kind;
      k.op = p.op;
      k.value = p.slot >= 0 ? values[p.slot] : p.value;
      k.index = p.index;
      k.status = p.status;
      k.chara = m_my;
      if (p.object == OBJ_TG) {
        k.chara = m_my->Target();
        if (!k.chara) {
          Fail();
          return false;
        }
      } else if (p.object == OBJ_PL) {
        k.chara = m_world->Hero();
        if (!k.chara) {
          Fail();
          return false;
        }
      }
    }
    return true;
  }
};

}  // namespace

std::string cEvaluator::cErrorText::Make() const {
  if (text) return *text;
  std::string out;
  size_t k = 0;
  for (char ch : plan->flat) {
    if (ch != kPartMark) {
      out += ch;
      continue;
    }
    out += std::to_string(values ? values[k] : results[-plan->partResults[k] - 1]);
    ++k;
  }
  return out;
}

namespace {

// Classify of a token without its storage: false where Classify reports an
// error whatever the chara (a value of a chara under "sys.").
bool ClassifyForPlan(std::string_view s, int object, int slot, cPlanToken& t) {
  if (s.size() == 1 && OperatorLevel(s[0]) >= 0) {
    t.kind = TK_OPERATOR;
    t.op = s[0];
    t.object = OBJ_MY;  // an operator looks at no object
    return true;
  }
  t.object = static_cast<uint8_t>(object);
  if (slot >= 0) {  // a decimal number in the text
    t.kind = TK_NUMBER;
    t.slot = slot;
    return true;
  }
  if (!s.empty() && (s[0] == 'C' || s[0] == 'S')) {
    t.kind = s[0] == 'C' ? TK_COMMON : TK_STAGE;
    t.index = ToInt(s.substr(1));
    return true;
  }
  const bool named = !s.empty() && s[0] >= 'a' && s[0] <= 'z';
  if (named) for (const cNamedValue& v : kCharaValues) {
    if (s == v.name) {
      if (object == OBJ_SYS) return false;
      t.kind = TK_CHARA;
      t.status = v.status;
      t.index = v.varIndex;
      return true;
    }
  }
  if (named) for (const cNamedValue& v : kSystemValues) {
    if (s == v.name) {
      t.kind = TK_SYSTEM;
      t.status = v.status;
      return true;
    }
  }
  t.kind = TK_NUMBER;
  t.value = ToInt(s);
  return true;
}

// Tokenise on the flat text with part marks; every mark must stand alone as a token.
bool TokeniseForPlan(std::string_view all, std::vector<cPlanToken>& out) {
  size_t start = 0;
  int object = OBJ_MY;
  int tokensSincePrefix = 0;
  int marks = 0;
  auto finish = [&](size_t end) -> bool {
    if (end == start) return true;
    const std::string_view s = all.substr(start, end - start);
    int slot = -1;
    if (s.find(kPartMark) != std::string_view::npos) {
      if (s.size() != 1) return false;  // the value glued to other characters
      slot = marks++;
    }
    cPlanToken t;
    bool ok = ClassifyForPlan(s, object, slot, t);
    object = OBJ_MY;
    ++tokensSincePrefix;
    if (!ok) return false;
    out.push_back(t);
    return true;
  };
  for (size_t i = 0; i < all.size(); ++i) {
    const char ch = all[i];
    if (ch == ' ') {
      if (!finish(i)) return false;
      start = i + 1;
    } else if (ch == '.') {
      const std::string_view acc = all.substr(start, i - start);
      if (acc.find(kPartMark) != std::string_view::npos) return false;
      int obj = acc == "my" ? OBJ_MY : acc == "tg" ? OBJ_TG : acc == "pl" ? OBJ_PL : acc == "sys" ? OBJ_SYS : -1;
      if (obj >= 0) {
        object = obj;
        tokensSincePrefix = 0;
      } else if (tokensSincePrefix == 0) {
        return false;  // an unknown object is reported
      }
      start = i + 1;
    }
  }
  return finish(all.size());
}

// The operations of the levels over the token kinds; false when an operator
// error would arise (the levels then run as on the text).
bool Schedule(const std::vector<cPlanToken>& tokens, std::vector<cPlanOp>& ops) {
  struct cItem {
    bool isOperator;
    char op;
    int ref;
  };
  std::vector<cItem> items, next;
  for (size_t i = 0; i < tokens.size(); ++i)
    items.push_back({tokens[i].kind == TK_OPERATOR, tokens[i].op, static_cast<int>(i)});
  for (int level = 0; level <= 2; ++level) {
    next.clear();
    for (size_t i = 0; i < items.size(); ++i) {
      const cItem& t = items[i];
      if (!(t.isOperator && OperatorLevel(t.op) == level)) {
        next.push_back(t);
        continue;
      }
      if (next.empty() || i + 1 >= items.size() || next.back().isOperator || items[i + 1].isOperator) return false;
      ops.push_back({t.op, next.back().ref, items[i + 1].ref});
      next.back() = {false, 0, -static_cast<int>(ops.size())};
      ++i;
    }
    items.swap(next);
  }
  return true;
}

}  // namespace

bool cEvaluator::ParseText(std::string_view text, int depth, cCodePlan& plan, int& index) {
  if (depth > CODE_MAX_NESTING) return false;
  if (text.find(kPartMark) != std::string_view::npos) return false;
  index = static_cast<int>(plan.texts.size());
  plan.texts.emplace_back();
  std::vector<cPlanPart> parts;
  std::string out;
  // Stage 1 as Substitute reads the text, each part left as a mark.
  size_t pos = 0;
  for (;;) {
    size_t open = text.find('(', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    size_t wordStart = out.rfind(' ');
    wordStart = wordStart == std::string::npos ? 0 : wordStart + 1;
    size_t close = std::string_view::npos;
    int nest = 0;
    for (size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') {
        ++nest;
      } else if (text[i] == ')') {
        if (--nest == 0) {
          close = i;
          break;
        }
      }
    }
    if (close == std::string_view::npos) return false;
    cPlanPart part;
    if (wordStart == out.size()) {
      if (!ParseText(text.substr(open + 1, close - open - 1), depth + 1, plan, part.text)) return false;
    } else {
      if (out.compare(wordStart, std::string::npos, "rand") != 0) return false;
      std::vector<std::string_view> args;
      int d = 0;
      size_t partStart = open + 1;
      for (size_t i = open + 1; i < close; ++i) {
        if (text[i] == '(') ++d;
        else if (text[i] == ')') --d;
        else if (text[i] == ',' && d == 0) {
          args.push_back(text.substr(partStart, i - partStart));
          partStart = i + 1;
        }
      }
      args.push_back(text.substr(partStart, close - partStart));
      if (args.size() != 2) return false;
      if (!ParseText(args[0], depth + 1, plan, part.randA)) return false;
      if (!ParseText(args[1], depth + 1, plan, part.randB)) return false;
      out.resize(wordStart);
    }
    out += kPartMark;
    parts.push_back(part);
    pos = close + 1;
  }
  cPlanText t;
  if (!TokeniseForPlan(out, t.tokens)) return false;
  t.parts = std::move(parts);
  t.flat = std::move(out);
  t.scheduled = Schedule(t.tokens, t.ops);
  if (!t.scheduled) t.ops.clear();
  plan.texts[static_cast<size_t>(index)] = std::move(t);
  return true;
}

namespace {

int NewResult(cCodePlan& plan) { return -(plan.results++) - 1; }

// Appends the steps of text ti (its parts first); gives the result that holds its value.
int EmitText(cCodePlan& plan, int ti) {
  std::vector<int> partResults;
  for (const cPlanPart part : plan.texts[static_cast<size_t>(ti)].parts) {
    if (part.randA < 0) {
      partResults.push_back(EmitText(plan, part.text));
      continue;
    }
    cPlanStep step;
    step.code = cPlanStep::RAND;
    step.a = EmitText(plan, part.randA);
    step.b = EmitText(plan, part.randB);
    int out = NewResult(plan);
    step.out = -out - 1;
    plan.steps.push_back(step);
    partResults.push_back(out);
  }
  cPlanText& t = plan.texts[static_cast<size_t>(ti)];
  t.partResults = partResults;
  if (!t.scheduled) {
    // Operator errors to come: the levels run on the tokens as on the text.
    cPlanStep step;
    step.code = cPlanStep::LEVELS;
    step.text = ti;
    int out = NewResult(plan);
    step.out = -out - 1;
    plan.steps.push_back(step);
    for (const cPlanToken& k : t.tokens)
      if (k.kind == TK_CHARA && (k.status == ST_HP || k.status == ST_SP || k.status == ST_MHP || k.status == ST_MSP))
        plan.gauges = true;
    return out;
  }
  // Stage 2: the look-ups in the order of the tokens, then the operations.
  std::vector<int> operands(t.tokens.size());
  for (size_t i = 0; i < t.tokens.size(); ++i) {
    cPlanToken k = t.tokens[i];
    if (k.object == OBJ_TG || k.object == OBJ_PL) {
      cPlanStep step;
      step.code = cPlanStep::LOOK_UP;
      step.object = k.object;
      step.out = k.chara = plan.charas++;
      plan.steps.push_back(step);
    }
    if (k.slot >= 0) {
      operands[i] = partResults[static_cast<size_t>(k.slot)];
    } else {
      operands[i] = static_cast<int>(plan.tokens.size());
      plan.tokens.push_back(k);
    }
  }
  const int first = plan.results;
  int last = 0;
  for (const cPlanOp& o : t.ops) {
    cPlanStep step;
    step.code = cPlanStep::OPERATE;
    step.op = o.op;
    step.text = ti;
    step.a = o.left >= 0 ? operands[static_cast<size_t>(o.left)] : -(first + (-o.left - 1)) - 1;
    step.b = o.right >= 0 ? operands[static_cast<size_t>(o.right)] : -(first + (-o.right - 1)) - 1;
    last = NewResult(plan);
    step.out = -last - 1;
    plan.steps.push_back(step);
    if (o.op == '=' && o.left >= 0) {
      const cPlanToken& k = t.tokens[static_cast<size_t>(o.left)];
      if (k.kind == TK_CHARA && (k.status == ST_HP || k.status == ST_SP || k.status == ST_MHP || k.status == ST_MSP))
        plan.gauges = true;
    }
  }
  if (!t.ops.empty()) return last;
  // No operation: the value is the last token, read at this point (0 without tokens).
  cPlanStep step;
  step.code = cPlanStep::VALUE;
  if (t.tokens.empty()) {
    step.a = static_cast<int>(plan.tokens.size());
    plan.tokens.push_back(cPlanToken{});
  } else {
    step.a = operands.back();
  }
  int out = NewResult(plan);
  step.out = -out - 1;
  plan.steps.push_back(step);
  return out;
}

}  // namespace

std::shared_ptr<const cCodePlan> ParseCode(const std::string& text) {
  auto plan = std::make_shared<cCodePlan>();
  plan->source = text;
  int index = 0;
  plan->parsed = cEvaluator::ParseText(text, 1, *plan, index);
  if (plan->parsed) {
    plan->gauges = false;
    plan->value = EmitText(*plan, 0);
  } else {
    plan->texts.clear();
  }
  return plan;
}

bool RunsParsed(const cCodePlan& plan) { return plan.parsed; }

int EvaluateCodeText(const std::string& text, cFlowChara* c, bool& error) {
  cEvaluator ev(c, g_pFlowWorld);
  int v = ev.Evaluate(text);
  error = ev.m_error;
  return v;
}

namespace {

int EvaluateWithPlan(const cCodePlan& plan, cFlowChara* c, bool& error) {
  // Without a chara or a world the errors come from the text.
  if (!plan.parsed || !c || !g_pFlowWorld) return EvaluateCodeText(plan.source, c, error);
  cEvaluator ev(c, g_pFlowWorld);
  int v = ev.RunProgram(plan);
  error = ev.m_error;
  return v;
}

int RunPlan(const cCodePlan& plan, cFlowChara* c) {
  // A line that assigns no hp, sp or maximum changes no gauge.
  const bool gauges = c && plan.gauges;
  int32_t hp = gauges ? c->Status(ST_HP, 0) : 0;
  int32_t sp = gauges ? c->Status(ST_SP, 0) : 0;
  bool error = false;
  EvaluateWithPlan(plan, c, error);
  if (error) return 0;
  if (gauges) {
    int32_t nhp = c->Status(ST_HP, 0);
    int32_t nsp = c->Status(ST_SP, 0);
    if (nhp != hp) c->StartGauge(0, nhp - hp);
    if (nsp != sp) c->StartGauge(1, nsp - sp);
  }
  return 1;
}

}  // namespace

int EvaluateCode(const std::string& text, cFlowChara* c, bool& error) {
  return EvaluateWithPlan(*ParseCode(text), c, error);
}

int RunCode(const std::string& text, cFlowChara* c) { return RunPlan(*ParseCode(text), c); }

namespace {

// Commands with the same text share one plan: read once, and few plans to
// keep at hand while hundreds of charas run the same lines. The table starts
// over when it holds kSharedPlans texts (a plan lives on with its users).
constexpr size_t kSharedPlans = 1024;

std::shared_ptr<const cCodePlan> SharedPlan(const std::string& text) {
  static std::mutex s_mutex;
  static std::unordered_map<std::string, std::shared_ptr<const cCodePlan>> s_plans;
  std::lock_guard<std::mutex> lock(s_mutex);
  auto it = s_plans.find(text);
  if (it != s_plans.end()) return it->second;
  if (s_plans.size() >= kSharedPlans) s_plans.clear();
  std::shared_ptr<const cCodePlan> plan = ParseCode(text);
  s_plans.emplace(text, plan);
  return plan;
}

}  // namespace

int RunCode(const std::string& text, cFlowChara* c, cCodeCache& cache) {
  if (!cache.plan || cache.plan->source != text) cache.plan = SharedPlan(text);
  return RunPlan(*cache.plan, c);
}

}  // namespace k4
