// The lines of a calls list that hold one of a few numbers, in any form the
// phone book understands ("030 1234567", "+49 (0)30 123 45-67", "1234567"
// in area 30): what a search by a caller's name looks for. A list of many
// megabytes is read in one pass; only a line that ends a run of digits the
// way one of the numbers ends is looked at closely.
#pragma once

#include "phonebook/PhoneNumber.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNumberSearch {
public:
    TNumberSearch() = default;
    // `numbers` normalized under `plan`, as the phone book holds them.
    TNumberSearch(const std::vector<std::string>& numbers, const TNumberPlan& plan);

    bool Empty() const { return keys_.empty(); }

    // Where a number stands in the text searched.
    struct Place {
        size_t begin = 0;
        size_t length = 0;  // 0: nowhere

        bool operator==(const Place&) const = default;
    };
    // The first of the numbers in `line`, in the order NumberCandidates
    // gives the places that may be numbers.
    Place FirstIn(std::string_view line) const;
    // For each line of `text` (ended by '\n') from the line that begins at
    // `lineStart` on that holds one of the numbers: the first one's place.
    std::vector<Place> FindInLines(std::string_view text, size_t lineStart = 0) const;

private:
    // The last digits every written form of a number ends with: up to
    // kMaxTailDigits, fewer where a form may be that short.
    static constexpr size_t kMaxTailDigits = 4;
    struct Tail;

    void addTail(const std::string& number, const TNumberPlan& plan);
    bool endsLikeANumber(const Tail& tail) const;

    std::vector<uint64_t> keys_;  // ascending
    TNumberPlan plan_;
    std::string trunkInParentheses_;  // "(0)": left out of a number written after its country code
    // By length - 1: which values the last 1 to 4 digits of a number may have.
    std::array<std::vector<bool>, kMaxTailDigits> tails_;
};
