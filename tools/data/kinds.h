// The file kinds the data tool knows: how each is recognised, read, dumped,
// built and checked.
#pragma once
#include <string>
#include <vector>

#include "json_codec.h"

namespace k4tool {

struct cKindInfo {
  const char* szName;         // "system", "stage", ...
  const char* szDescription;  // the file it stands for
};
const std::vector<cKindInfo>& Kinds();
bool IsKnownKind(const std::string& kind);

// Kind from a file name ("System.dat", "c01-1.stg4_003", "Story01.dat" ...); "" when unknown.
std::string KindFromFileName(const std::string& path);

// File bytes to the JSON document {"kind", "version", "record"/"records"/"keyconfig"}.
// Problems met while reading (the dump is then what a reader gets, not the file) go to `problems`.
json DumpBytes(const std::string& kind, const std::string& bytes, std::vector<std::string>& problems);
// A JSON document to the bytes of the file (always written at the current version).
std::string BuildBytes(const std::string& kind, const json& document);
// Reads the bytes as the player does and lists every problem met.
std::vector<std::string> CheckBytes(const std::string& kind, const std::string& bytes);

}  // namespace k4tool
