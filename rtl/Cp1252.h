// The Windows-1252 code page, both ways. Every byte maps to one character
// and back: the five bytes the code page leaves undefined stand for the C1
// control characters of the same number, so any byte string survives a
// round trip unchanged.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace rtl {

QString decodeCp1252(std::string_view bytes);

// A character the code page lacks becomes "?" (one per character, also for
// one outside the basic plane).
std::string encodeCp1252(QStringView text);

}  // namespace rtl
