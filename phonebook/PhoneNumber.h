// Telephone numbers in the forms people and devices write them, brought to
// one form so that "+49 30 1234567", "0049 30 1234567", "030/123 45-67",
// "tel:+49-30-1234567" and, in area 30, "1234567" all meet.
#pragma once

#include <string>
#include <string_view>

// How numbers are dialled where the logger runs. Each field holds digits
// only; FromSettings cleans what a user typed.
struct TNumberPlan {
    std::string CountryCode = "49";
    std::string AreaCode;  // without the trunk prefix; empty: unknown
    std::string InternationalPrefix = "00";
    std::string TrunkPrefix = "0";

    // "+49", "0049" and "49" are one country code, "030" and "30" one area
    // code; blanks and separators are dropped.
    static TNumberPlan FromSettings(std::string_view countryCode, std::string_view areaCode,
                                    std::string_view internationalPrefix = "00", std::string_view trunkPrefix = "0");
};

// Numbers with fewer digits than this are extensions: they meet only the
// same digits, never a number completed by an area code.
constexpr size_t kMinFullNumberDigits = 4;

// The length of the separator of written numbers that `text` begins with,
// 0 for none: a blank, "-", "/", ".", a parenthesis, and in UTF-8 what
// address books and word processors put between the groups: the no-break
// spaces U+00A0 and U+202F, the en dash U+2013 and the marks of writing
// direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
size_t NumberSeparatorLength(std::string_view text);

// The number in `text` in one form: "+" and the international digits where
// the country is known ("+49301234567"); the digits as written for an
// extension, and for a local number while no area code is set. Separators
// are skipped, "tel:" is understood, and so is a trunk prefix written after
// the country code ("+49 (0)30 ...", "+49 030 ...", "0049 (030) ..."). Any
// other character ends the number; a number it cuts off before more digits
// is no number unless it has kept at least kMinDigitsOfACutNumber digits,
// for a stub such as "030" or "+49" would name every caller of an area.
// Empty when `text` holds no number.
constexpr size_t kMinDigitsOfACutNumber = 5;
std::string NormalizePhoneNumber(std::string_view text, const TNumberPlan& plan);
