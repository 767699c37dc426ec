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

// A NUL byte cannot be shown as such in a list or a notification; it appears
// as this symbol and is written back as NUL.
constexpr char16_t kNulPlaceholder = 0x2400;

// Received bytes as a list or a notification shows them, and back.
QString bytesToListText(std::string_view bytes);
std::string listTextToBytes(QStringView text);

}  // namespace rtl
