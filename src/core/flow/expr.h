// The expression language of the code command: "my.hp = my.hp + 10",
// "C3 = rand(1, 6)". Parenthesised parts and function calls are replaced by
// their values first, then the flat text is evaluated by operator levels.
#pragma once
#include <memory>
#include <string>

namespace k4 {

class cFlowChara;
class cFlowWorld;

// The world the flows run in (installed by the stage; RunCode does nothing without it).
extern cFlowWorld* g_pFlowWorld;

// A line of code read once: its parts, tokens and operations, run without
// reading the text again. Texts that report errors while they are read keep
// running on the text itself.
struct cCodePlan;
std::shared_ptr<const cCodePlan> ParseCode(const std::string& text);
// Whether the plan runs without the text (false: the text is evaluated itself).
bool RunsParsed(const cCodePlan& plan);

// The parsed form of a command's code, kept with the command's run state: read
// at the first run and again whenever the text differs from the one it was read from.
struct cCodeCache {
  std::shared_ptr<const cCodePlan> plan;
};

// Runs one line of code with c as "my". Returns 1 on success, 0 when an error
// was reported (or the run ended silently, as for "tg" without a target).
int RunCode(const std::string& text, cFlowChara* c, cCodeCache& cache);
// The same, reading the text for this run only.
int RunCode(const std::string& text, cFlowChara* c);

// Evaluates text and gives its value (used by RunCode; exposed for tests).
// error is set when the run failed.
int EvaluateCode(const std::string& text, cFlowChara* c, bool& error);
// Evaluates text by substitution on the text itself, as the parsed form must
// behave (for tests that compare the two).
int EvaluateCodeText(const std::string& text, cFlowChara* c, bool& error);

// Nesting depth of parentheses and function calls that the evaluator accepts.
constexpr int CODE_MAX_NESTING = 64;

// Random integer between the smaller and the larger of a and b, both included,
// from the world's generator.
int RandomBetween(cFlowWorld& world, int a, int b);

}  // namespace k4
