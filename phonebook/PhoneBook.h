// The user's phone book: who has which number, and which callers a received
// line names. Built once from a file, then only read.
#pragma once

#include "phonebook/NumberTable.h"
#include "phonebook/PhoneBookEntry.h"
#include "phonebook/PhoneNumber.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TPhoneBook {
public:
    explicit TPhoneBook(TNumberPlan plan = {}) : plan_(std::move(plan)) {}

    // A number several entries share names each of them, up to
    // kMaxNamesPerNumber.
    static constexpr size_t kMaxNamesPerNumber = 4;
    void Add(TPhoneBookEntry&& entry);

    // The names for a number in any form the plan understands.
    std::vector<std::string> NamesOfNumber(std::string_view number) const;
    // The names for the numbers in a received line (see NumberCandidates),
    // each once, in the order the line names them. A run of fewer than
    // kMinFullNumberDigits digits names only an entry with exactly those
    // digits.
    std::vector<std::string> NamesInLine(std::string_view line) const;
    // The numbers, normalized and each once, of the entries whose name
    // `matches` (UTF-8) accepts.
    std::vector<std::string> NumbersOfNames(const std::function<bool(std::string_view name)>& matches) const;

    bool Empty() const { return numbers_.Size() == 0; }
    size_t NumberCount() const { return numbers_.Size(); }
    const TNumberPlan& Plan() const { return plan_; }

private:
    void addName(std::vector<std::string>& names, const std::string& normalized) const;
    std::string_view nameOf(uint32_t entry) const;

    TNumberPlan plan_;
    // The names one after the other, and where each ends: one block
    // instead of a string each.
    std::string nameText_;
    std::vector<uint32_t> nameEnds_;
    // Normalized numbers to the indexes of their names.
    TNumberTable numbers_;
};

// A phone book read from a file, and what the reading found besides.
struct TPhoneBookReading {
    TPhoneBook Book;
    bool FormatKnown = false;  // vCard, the router's XML or a table
    // Declared by the file, read as Windows-1252 instead (see ParseVCards).
    std::vector<std::string> UnknownCharsets;
};

// A phone book from a file's bytes, told by their content: vCard when the
// first line that is not blank begins a card, the home router's XML export
// when they begin with markup, else CSV; UTF-16 with a byte order mark as
// well. LoadPhoneBook gives the book alone.
TPhoneBookReading ReadPhoneBook(std::string_view bytes, const TNumberPlan& plan);
TPhoneBook LoadPhoneBook(std::string_view bytes, const TNumberPlan& plan);
