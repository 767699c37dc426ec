/*
 * Splits and rebuilds paths on the last "/" only, with no other separator and no check that the
 * path exists.
 */
#include "rtl/FilePath.h"

namespace rtl {

std::string extractFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extractFileDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string changeFileExt(const std::string& path, const std::string& extension) {
    // The dot must lie after the file name's first character. So "d.x/.rc" with ".bak" gives
    // "d.x/.rc.bak", while "a/b.txt" with ".ini" gives "a/b.ini".
    const size_t nameBegin = path.size() - extractFileName(path).size();
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > nameBegin;
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string includeTrailingPathDelimiter(const std::string& folder) {
    return folder.ends_with('/') ? folder : folder + "/";
}

}  // namespace rtl
