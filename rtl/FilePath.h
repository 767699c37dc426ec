// File names with "/" between folders.
#pragma once

#include <string>

namespace rtl {

// The part after the last "/".
std::string extractFileName(const std::string& path);

// The folder part, without its closing "/" (the root keeps it); "." for a
// bare file name.
std::string extractFileDir(const std::string& path);

// Replaces the file name's extension (from its last "."), or adds one when it
// has none; an empty `extension` removes it. A leading "." marks a hidden
// file, not an extension.
std::string changeFileExt(const std::string& path, const std::string& extension);

// The folder path with one "/" at its end.
std::string includeTrailingPathDelimiter(const std::string& folder);

}  // namespace rtl
