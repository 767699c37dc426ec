/*
 * Reads a 32-bit integer from text, either decimal or hex after a prefix; parseInteger does all
 * the checking, and StrToInt turns its empty result into an exception.
 */
#include "rtl/IntegerText.h"

#include "rtl/AsciiText.h"
#include "rtl/Errors.h"

namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

std::optional<int32_t> parseInteger(std::string_view text) {
    size_t i = text.find_first_not_of(kBlanks);
    if (i == std::string_view::npos)
        return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+')
        ++i;
    const std::string_view rest = text.substr(i);
    const bool hex = rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X') ||
                     rest.starts_with("0x") || rest.starts_with("0X");
    // A leading '0' here can only start the two-byte "0x" prefix; "$", "x" and "X" are one byte
    // each.
    const std::string_view digits = hex ? rest.substr(rest.front() == '0' ? 2 : 1) : rest;
    if (digits.empty() || (hex && digits.size() > 8))
        return std::nullopt;

    int64_t magnitude = 0;
    // Trailing blanks are not trimmed, so "12 " fails on the blank just as any other non-digit
    // does.
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && rtl::asciiLower(c) >= 'a' && rtl::asciiLower(c) <= 'f')
            digit = rtl::asciiLower(c) - 'a' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        // INT32_MAX + 1 still passes so that "-2147483648" can be read; as a positive number it is
        // refused below.
        if (!hex && magnitude > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    if (hex) {  // eight digits are the bits of the number: $FFFFFFFF is -1
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        // A sign negates the bits: "-$1" becomes 0xFFFFFFFF, that is -1.
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

int32_t StrToInt(const std::string& text) {
    const std::optional<int32_t> number = parseInteger(text);
    if (!number)
        throw EConvertError("'" + text + "' ist kein gültiger Integerwert");
    return *number;
}
