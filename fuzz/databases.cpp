// The ten database readers on arbitrary bytes: the first byte picks the kind,
// the rest is the file; then the derived tables are built from what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto kind = static_cast<k4::eDatabase>(data[0] % static_cast<int>(k4::eDatabase::Count));
  k4::cDatabases db;
  try {
    k4::ReadDatabaseBytes(kind, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), db);
    k4::BuildDatabaseTables(db);
    k4::WriteDatabaseBytes(kind, db);
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
