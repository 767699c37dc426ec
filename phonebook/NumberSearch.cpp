#include "phonebook/NumberSearch.h"

#include "phonebook/LineNumbers.h"
#include "phonebook/NumberTable.h"

#include <algorithm>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};

}  // namespace

// The last digits read so far in a line, as a number below 10^4 and their
// count up to 4.
struct TNumberSearch::Tail {
    uint32_t value = 0;
    size_t digits = 0;

    void add(char digit) {
        value = (value * 10 + static_cast<uint32_t>(digit - '0')) % kPowersOfTen[kMaxTailDigits];
        digits = std::min(digits + 1, kMaxTailDigits);
    }
};

TNumberSearch::TNumberSearch(const std::vector<std::string>& numbers, const TNumberPlan& plan)
    : plan_(plan), trunkInParentheses_(plan.TrunkPrefix.empty() ? std::string() : "(" + plan.TrunkPrefix + ")") {
    for (size_t length = 1; length <= kMaxTailDigits; ++length)
        tails_[length - 1].assign(kPowersOfTen[length], false);
    for (const std::string& number : numbers) {
        const uint64_t key = TNumberTable::KeyOf(number);
        if (key == 0)
            continue;
        keys_.push_back(key);
        addTail(number, plan);
    }
    std::ranges::sort(keys_);
}

// A written number's digits, but for a prefix in front, are the last digits
// of its normalized form: a country code, an area code or a trunk prefix
// may be all that normalizing puts before them. An extension is matched as
// written.
void TNumberSearch::addTail(const std::string& number, const TNumberPlan& plan) {
    const bool international = number.starts_with('+');
    const std::string_view digits = std::string_view(number).substr(international ? 1 : 0);
    size_t length = digits.size();
    if (international || length >= kMinFullNumberDigits) {
        const size_t front = plan.AreaCode.size() + (international ? plan.CountryCode.size() : plan.TrunkPrefix.size());
        length = length > front ? length - front : 1;
    }
    length = std::clamp<size_t>(length, 1, kMaxTailDigits);
    uint32_t value = 0;
    for (const char digit : digits.substr(digits.size() - length))
        value = value * 10 + static_cast<uint32_t>(digit - '0');
    tails_[length - 1][value] = true;
}

bool TNumberSearch::endsLikeANumber(const Tail& tail) const {
    for (size_t length = 1; length <= tail.digits; ++length) {
        if (tails_[length - 1][tail.value % kPowersOfTen[length]])
            return true;
    }
    return false;
}

TNumberSearch::Place TNumberSearch::FirstIn(std::string_view line) const {
    for (const std::string_view candidate : NumberCandidates(line)) {
        if (std::ranges::binary_search(keys_, TNumberTable::KeyOf(NormalizePhoneNumber(candidate, plan_))))
            return {static_cast<size_t>(candidate.data() - line.data()), candidate.size()};
    }
    return {};
}

// Two tails are followed: one of every digit, and one without a trunk
// prefix in parentheses, which a number written after its country code
// leaves out ("+49 (0)30 ...").
std::vector<TNumberSearch::Place> TNumberSearch::FindInLines(std::string_view text, size_t lineStart) const {
    std::vector<Place> found;
    if (Empty())
        return found;
    Tail every;
    Tail withoutTrunk;
    for (size_t i = lineStart; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = i + 1;
            every = withoutTrunk = Tail();
            continue;
        }
        const bool trunk = c == '(' && !trunkInParentheses_.empty() && text.substr(i).starts_with(trunkInParentheses_);
        if (trunk) {
            for (const char digit : plan_.TrunkPrefix)
                every.add(digit);
            i += trunkInParentheses_.size() - 1;
        } else if (isDigit(c)) {
            every.add(c);
            withoutTrunk.add(c);
            if (i + 1 < text.size() && isDigit(text[i + 1]))
                continue;
        } else {
            continue;
        }
        // The end of a run of digits.
        if (!endsLikeANumber(every) && !endsLikeANumber(withoutTrunk))
            continue;
        const size_t lineEnd = std::min(text.find('\n', i), text.size());
        const Place place = FirstIn(text.substr(lineStart, lineEnd - lineStart));
        if (place.length != 0)
            found.push_back({lineStart + place.begin, place.length});
        i = lineEnd - 1;  // on to the line end: a line is looked at once
    }
    return found;
}
