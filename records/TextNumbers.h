// The numbers a text line (no known record format) may name a caller by,
// and the user's own numbers, which never name one.
#pragma once

#include "phonebook/PhoneNumber.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

class TPhoneBook;

// The user's numbers ([General] OwnNumbers=, a comma list, with or without
// area code), normalised under the plan.
class TOwnNumbers {
public:
    TOwnNumbers() = default;
    TOwnNumbers(std::string_view list, const TNumberPlan& plan);
    bool Contains(std::string_view number, const TNumberPlan& plan) const;
    bool Empty() const { return numbers_.empty(); }

private:
    std::set<std::string> numbers_;
};

// The places of a text line that can be a caller's number: not a date
// ("12/15/26", "2026-12-15"), a time or a duration ("00:01:23", "0'05"), an
// amount or a charge-unit count next to its word, nor a field of four
// digits or fewer (a year, a modem's "DATE = 1215", an extension).
std::vector<std::string_view> CallerNumbersInText(std::string_view line);

// The names the book has for a call's number, or for the caller numbers of
// a text line; the user's own numbers name nobody.
std::vector<std::string> NamesOfCaller(const TPhoneBook& book, std::string_view number, const TOwnNumbers& own);
std::vector<std::string> NamesInText(const TPhoneBook& book, std::string_view line, const TOwnNumbers& own);
