// Replacing a file whole so that neither a crash nor a power cut leaves it
// half written: the bytes go to a temporary file beside it, which is flushed
// to the disk, closed and renamed over the file; the folder is then flushed
// too, so that the rename itself is on the disk when the call returns.
#pragma once
#include <string>
#include <string_view>

namespace k4 {

// Writes `bytes` to `tempPath` (created or truncated; it must be in the same
// folder as `hostPath`), flushes it and renames it over `hostPath` (host
// paths). On failure the temporary file is removed, the old file is unchanged,
// and *error (when given) says which step failed and why.
bool ReplaceFileDurably(const std::string& hostPath, const std::string& tempPath, std::string_view bytes,
                        std::string* error = nullptr);

// Flushes a folder's entries (a rename or a new file in it) to the disk;
// false when the folder cannot be opened or flushed.
bool SyncFolder(const std::string& hostFolder);

}  // namespace k4
