#include "phonebook/LineNumbers.h"

#include "phonebook/PhoneNumber.h"

#include <algorithm>

namespace {

// A written number has at most this many groups ("+49 (0)30 123 45 67").
constexpr size_t kMaxGroups = 6;
constexpr size_t kMaxGapLength = 3;

struct DigitRun {
    size_t begin;  // at the "+" when one stands right before
    size_t end;
    size_t digits;
    bool signed_;
    bool partOfTimeOrDate = false;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<DigitRun> digitRuns(std::string_view line) {
    std::vector<DigitRun> runs;
    for (size_t i = 0; i < line.size();) {
        if (!isDigit(line[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && isDigit(line[i]))
            ++i;
        const bool signed_ = start > 0 && line[start - 1] == '+';
        runs.push_back({signed_ ? start - 1 : start, i, i - start, signed_});
    }
    return runs;
}

std::string_view gapBetween(std::string_view line, const DigitRun& left, const DigitRun& right) {
    return line.substr(left.end, right.begin - left.end);
}

void markTimesAndDates(std::string_view line, std::vector<DigitRun>& runs) {
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::string_view gap = gapBetween(line, runs[i - 1], runs[i]);
        if (gap.size() == 1 && std::string_view(":.,").find(gap.front()) != std::string_view::npos)
            runs[i - 1].partOfTimeOrDate = runs[i].partOfTimeOrDate = true;
    }
}

bool joinsGroups(std::string_view gap) {
    return !gap.empty() && gap.size() <= kMaxGapLength &&
           std::ranges::all_of(gap, [](char c) { return std::string_view(" -/()").find(c) != std::string_view::npos; });
}

bool joinsPrevious(std::string_view line, const std::vector<DigitRun>& runs, size_t i) {
    return i > 0 && !runs[i].signed_ && !runs[i].partOfTimeOrDate && !runs[i - 1].partOfTimeOrDate &&
           joinsGroups(gapBetween(line, runs[i - 1], runs[i]));
}

// A group that begins a national or international number: "+49", "040".
// ("01" is a line or port number, too short for an area code.)
bool opensANumber(std::string_view line, const DigitRun& run) {
    return run.signed_ || (line[run.begin] == '0' && run.digits >= 3);
}

// Whether a group opening a number comes before each run in its written
// number: "1234567" in "040 1234567" or "+49 40 1234567" is the end of that
// number, not a local number of the area the logger is in.
std::vector<bool> continuesANumber(std::string_view line, const std::vector<DigitRun>& runs) {
    std::vector<bool> continues(runs.size(), false);
    for (size_t i = 1; i < runs.size(); ++i)
        continues[i] = joinsPrevious(line, runs, i) && (continues[i - 1] || opensANumber(line, runs[i - 1]));
    return continues;
}

// A candidate read as a local number, completed by the area code.
bool readAsLocal(std::string_view line, const DigitRun& first, size_t digits) {
    return !first.signed_ && line[first.begin] != '0' && digits >= kMinFullNumberDigits;
}

}  // namespace

std::vector<std::string_view> NumberCandidates(std::string_view line) {
    std::vector<DigitRun> runs = digitRuns(line);
    markTimesAndDates(line, runs);
    const std::vector<bool> continues = continuesANumber(line, runs);
    std::vector<std::string_view> candidates;
    for (size_t first = 0; first < runs.size(); ++first) {
        if (runs[first].partOfTimeOrDate)
            continue;
        size_t digits = 0;
        for (size_t last = first; last < runs.size() && last - first < kMaxGroups; ++last) {
            const DigitRun& run = runs[last];
            const bool joined = last == first || joinsPrevious(line, runs, last);
            digits += run.digits;
            if (!joined || digits > kMaxNumberDigits || (continues[first] && readAsLocal(line, runs[first], digits)))
                break;
            candidates.push_back(line.substr(runs[first].begin, run.end - runs[first].begin));
        }
    }
    return candidates;
}
