#include "phonebook/PhoneNumber.h"

#include "rtl/AsciiText.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '-' || c == '/' || c == '.' || c == '(' || c == ')';
}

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
};

// Digits have been read behind "+" or the international prefix.
bool afterCountryCode(const WrittenNumber& number, const TNumberPlan& plan) {
    if (number.international)
        return !number.digits.empty();
    const std::string& prefix = plan.InternationalPrefix;
    return !prefix.empty() && number.digits.size() > prefix.size() && number.digits.starts_with(prefix);
}

// The digits as written, up to the first character no number holds.
WrittenNumber readNumber(std::string_view text, const TNumberPlan& plan) {
    WrittenNumber number;
    const std::string trunkInParentheses = "(" + plan.TrunkPrefix + ")";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            number.digits += c;
        } else if (c == '+' && number.digits.empty() && !number.international) {
            number.international = true;
        } else if (c == '(' && afterCountryCode(number, plan) && !plan.TrunkPrefix.empty() &&
                   text.substr(i).starts_with(trunkInParentheses)) {
            i += trunkInParentheses.size() - 1;
        } else if (!isSeparator(c)) {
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
    if (digits.empty())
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
