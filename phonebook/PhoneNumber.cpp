#include "phonebook/PhoneNumber.h"

#include "rtl/AsciiText.h"

#include <algorithm>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiSeparator(char c) {
    return c == ' ' || c == '\t' || c == '-' || c == '/' || c == '.' || c == '(' || c == ')';
}

// In UTF-8: the no-break spaces, the en dash and the marks of writing
// direction.
constexpr std::string_view kUnicodeSeparators[] = {
    "\xC2\xA0",                                                                      // U+00A0
    "\xE2\x80\xAF",                                                                  // U+202F
    "\xE2\x80\x93",                                                                  // U+2013
    "\xE2\x80\x8E", "\xE2\x80\x8F",                                                  // U+200E, U+200F
    "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A to U+202E
    "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",                  // U+2066 to U+2069
};

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (isDigit(c))
            digits += c;
    }
    return digits;
}

std::string withoutPrefix(std::string digits, std::string_view prefix) {
    if (!prefix.empty() && digits.starts_with(prefix))
        digits.erase(0, prefix.size());
    return digits;
}

std::string_view withoutUriScheme(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (text.size() >= 4 && rtl::sameTextIgnoringCase(text.substr(0, 4), "tel:"))
        text.remove_prefix(4);
    return text;
}

struct WrittenNumber {
    bool international = false;  // written with "+"
    std::string digits;
    bool cutShort = false;  // more digits follow where reading stopped
};

// Digits have been read behind "+" or the international prefix.
bool afterCountryCode(const WrittenNumber& number, const TNumberPlan& plan) {
    if (number.international)
        return !number.digits.empty();
    const std::string& prefix = plan.InternationalPrefix;
    return !prefix.empty() && number.digits.size() > prefix.size() && number.digits.starts_with(prefix);
}

// The digits read so far are the plan's own country code, behind "+" or
// the international prefix.
bool atOwnCountryCode(const WrittenNumber& number, const TNumberPlan& plan) {
    const size_t prefix = number.international ? 0 : plan.InternationalPrefix.size();
    return afterCountryCode(number, plan) && std::string_view(number.digits).substr(prefix) == plan.CountryCode;
}

// Whether a trunk prefix, which dialling from abroad leaves out, opens the
// national number that `rest` begins after the country code and `gap`
// ("+49 030 ...", "0049 (030) ..."). After the plan's own country code it
// is the plan's prefix, also without a gap ("+49030 ..."); after another
// one only a group in parentheses is taken for the national form, since
// elsewhere a first digit like the prefix may be the number's own
// ("+39 06 ...", or "+44 1632 ..." where the trunk prefix is 1).
bool opensWithTrunkPrefix(const WrittenNumber& number, std::string_view gap, std::string_view rest,
                          const TNumberPlan& plan) {
    return !plan.TrunkPrefix.empty() && rest.starts_with(plan.TrunkPrefix) &&
           (atOwnCountryCode(number, plan) || gap.find('(') != std::string_view::npos);
}

// The digits as written, up to the first character no number holds.
WrittenNumber readNumber(std::string_view text, const TNumberPlan& plan) {
    WrittenNumber number;
    const std::string trunkInParentheses = "(" + plan.TrunkPrefix + ")";
    size_t groupEnd = 0;  // after the last digit read
    bool trunkLookedFor = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (isDigit(c)) {
            // Where the national number begins: after a gap behind the
            // country code, or right behind the plan's own.
            if (!trunkLookedFor && afterCountryCode(number, plan) && (i > groupEnd || atOwnCountryCode(number, plan))) {
                trunkLookedFor = true;
                if (opensWithTrunkPrefix(number, text.substr(groupEnd, i - groupEnd), text.substr(i), plan)) {
                    i += plan.TrunkPrefix.size();
                    continue;
                }
            }
            number.digits += c;
            groupEnd = ++i;
        } else if (c == '+' && number.digits.empty() && !number.international) {
            number.international = true;
            ++i;
        } else if (c == '(' && afterCountryCode(number, plan) && !plan.TrunkPrefix.empty() &&
                   text.substr(i).starts_with(trunkInParentheses)) {
            i += trunkInParentheses.size();
        } else if (const size_t separator = NumberSeparatorLength(text.substr(i)); separator > 0) {
            i += separator;
        } else {
            number.cutShort = std::ranges::any_of(text.substr(i), isDigit);
            break;
        }
    }
    return number;
}

// "+" and the digits after it; none where they cannot begin with a country
// code.
std::string international(std::string_view digits) {
    return digits.empty() || digits.front() == '0' ? std::string() : "+" + std::string(digits);
}

}  // namespace

size_t NumberSeparatorLength(std::string_view text) {
    if (text.empty())
        return 0;
    if (isAsciiSeparator(text.front()))
        return 1;
    for (const std::string_view separator : kUnicodeSeparators) {
        if (text.starts_with(separator))
            return separator.size();
    }
    return 0;
}

TNumberPlan TNumberPlan::FromSettings(std::string_view countryCode, std::string_view areaCode,
                                      std::string_view internationalPrefix, std::string_view trunkPrefix) {
    TNumberPlan plan;
    plan.InternationalPrefix = digitsOf(internationalPrefix);
    plan.TrunkPrefix = digitsOf(trunkPrefix);
    plan.CountryCode = withoutPrefix(digitsOf(countryCode), plan.InternationalPrefix);
    plan.AreaCode = withoutPrefix(digitsOf(areaCode), plan.TrunkPrefix);
    return plan;
}

std::string NormalizePhoneNumber(std::string_view text, const TNumberPlan& plan) {
    const WrittenNumber number = readNumber(withoutUriScheme(text), plan);
    const std::string& digits = number.digits;
    if (digits.empty() || (number.cutShort && digits.size() < kMinDigitsOfACutNumber))
        return {};
    if (number.international)
        return international(digits);
    if (digits.size() < kMinFullNumberDigits)
        return digits;
    if (!plan.InternationalPrefix.empty() && digits.starts_with(plan.InternationalPrefix))
        return international(std::string_view(digits).substr(plan.InternationalPrefix.size()));
    // A national number: the trunk prefix and the area code follow; without
    // a trunk prefix every number is national.
    std::string national;
    if (plan.TrunkPrefix.empty())
        national = digits;
    else if (digits.starts_with(plan.TrunkPrefix))
        national = digits.substr(plan.TrunkPrefix.size());
    else if (!plan.AreaCode.empty())
        national = plan.AreaCode + digits;
    else
        return digits;  // a local number in an area nobody named
    // Without a country code national numbers keep the trunk prefix, so
    // that they never meet an international one by chance.
    return plan.CountryCode.empty() ? plan.TrunkPrefix + national : "+" + plan.CountryCode + national;
}
