// Paths of sound and music files. The project names them the Windows way
// (CP932, backslashes, any letter case); this turns such a name into a path the
// file system here can open.
#pragma once
#include <string>

namespace k4 {

// CP932 project path ("wave\Jump.wav") -> native UTF-8 path under the project
// folder. When the exact name does not exist, each part of the path is matched
// without regard to letter case; the result is the best match (which may still
// not exist).
std::string AudioNativePath(const std::string& sjisPath);

// Reads a whole file, refusing files larger than maxBytes. False when the file
// cannot be opened or read, or is too large.
bool AudioReadFile(const std::string& nativePath, std::string& out, size_t maxBytes);

// The extension of the file name of a path (text after the last dot of the last
// part), empty when the name has no dot.
std::string AudioExtension(const std::string& path);

}  // namespace k4
