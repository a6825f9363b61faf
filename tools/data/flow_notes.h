// Notes for authors about flows that build fine but will not do what they seem
// to say. They do not stop a build or fail a check: the player reads such files.
#pragma once
#include <string>
#include <vector>

#include "json_codec.h"

namespace k4tool {

// Commands of "ステージ開始前" flows (trigger 18) that never run: at stage start
// only commands of kind 16 or more with nWaitMode 1 are executed, the rest are
// skipped. One line per command, with its place in the document.
std::vector<std::string> BeforeStartNotes(const json& doc);

}  // namespace k4tool
