// Integers written as text, read the way the settings file and the dialogs
// read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Leading blanks, an optional sign, then decimal digits within the signed
// 32-bit range, or at most eight hex digits after "$", "0x", "0X", "x" or
// "X" ("$FFFFFFFF" is -1). Anything else, an empty text included: nullopt.
std::optional<int32_t> parseInteger(std::string_view text);

// The same, raising EConvertError ("'%s' ist kein gültiger Integerwert")
// where parseInteger gives nothing.
int32_t StrToInt(const std::string& text);
