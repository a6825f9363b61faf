// Project paths as the program writes them ("data\database\Anime.dat", CP932,
// backslash separators, any letter case) mapped onto the host file system.
#pragma once
#include <string>

namespace k4 {

// Maps a path written with "\" (or "/") to the host path: relative paths are
// taken from the project folder (g_shell.szProjectDir, or the current folder when
// it is empty); each component that exists is matched exactly first, then
// case-insensitively (ASCII letters; double-byte characters compared as they
// are), both as the CP932 bytes and as their UTF-8 form. Components that do not
// exist (a file about to be created) are kept, converted to UTF-8.
std::string ResolvePath(const std::string& projectRelativePath);

// Host-path helpers used by the project layout.
bool IsDirectory(const std::string& hostPath);
bool FileExists(const std::string& hostPath);

}  // namespace k4
