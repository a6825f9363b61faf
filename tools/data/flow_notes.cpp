// Notes for authors about flows (flow_notes.h).
#include "flow_notes.h"

#include "base/log.h"

namespace k4tool {

namespace {

constexpr int kTriggerBeforeStart = 18;
// The message in Walk spells out 16 and 18 as text, so it must be changed along with these
// constants.
constexpr int kFirstRunAtStart = 16;  // "フローの操作" and the kinds after it

// A member that is missing or not an integer counts as the fallback; a JSON true is no integer
// either, so it reads as 0 here.
int IntMember(const json& o, const char* key, int fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

void Walk(const json& j, const std::string& where, std::vector<std::string>& notes) {
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) Walk(j[i], where + "[" + std::to_string(i) + "]", notes);
    return;
  }
  if (!j.is_object()) return;
  auto cmds = j.find("vCommands");
  if (IntMember(j, "nTrigger", 0) == kTriggerBeforeStart && cmds != j.end() && cmds->is_array()) {
    for (size_t i = 0; i < cmds->size(); ++i) {
      const json& c = (*cmds)[i];
      if (!c.is_object()) continue;
      // The item flag shifts the kind by 15: nKind 1 with the flag gives 16 and passes the limit,
      // without it stays 1.
      const int kind = IntMember(c, "nKind", 0) + (IntMember(c, "bItemFlag", 0) ? 15 : 0);
      const int wait = IntMember(c, "nWaitMode", 0);
      if (kind >= kFirstRunAtStart && wait == 1) continue;
      // When both conditions fail, only the kind is given as the reason.
      const std::string why = kind < kFirstRunAtStart ? k4::StrPrintf("its kind %d is below 16", kind)
                                                      : k4::StrPrintf("its nWaitMode is %d, not 1", wait);
      notes.push_back(where + ".vCommands[" + std::to_string(i) +
                      "]: never runs: a \"ステージ開始前\" flow (nTrigger 18) runs at stage start only the commands "
                      "of kind 16 or more with nWaitMode 1, and " + why);
    }
  }
  // Descends into a reported flow as well, so flows nested in its members are found.
  for (auto it = j.begin(); it != j.end(); ++it) Walk(it.value(), where.empty() ? it.key() : where + "." + it.key(), notes);
}

}  // namespace

std::vector<std::string> BeforeStartNotes(const json& doc) {
  std::vector<std::string> notes;
  Walk(doc, "", notes);
  return notes;
}

}  // namespace k4tool
