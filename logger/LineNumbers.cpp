/*
 * Finds the stretches of a text line that could be written phone numbers. The line is split into
 * runs of digits. Runs joined by a single ':', '.' or ',' are marked as parts of a time or date.
 * From each unmarked run, the search stretches over at most kMaxGroups runs joined by short gaps,
 * and every such stretch is returned. The candidates overlap and are views into `line`, valid only
 * while its storage lives.
 */
#include "logger/LineNumbers.h"

#include <algorithm>

namespace {

// A written number has at most this many groups ("+49 (0)30 123 45 67").
constexpr size_t kMaxGroups = 6;
// The longest gap, in characters, that still joins two groups, e.g. " (" or ") ".
constexpr size_t kMaxGapLength = 3;

struct DigitRun {
    size_t begin;  // at the "+" when one stands right before
    size_t end;
    // Counts digits only; a leading "+" is in [begin, end) but not here.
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
        // A "+" counts only when it stands directly before the first digit.
        const bool signed_ = start > 0 && line[start - 1] == '+';
        runs.push_back({signed_ ? start - 1 : start, i, i - start, signed_});
    }
    return runs;
}

std::string_view gapBetween(std::string_view line, const DigitRun& left, const DigitRun& right) {
    return line.substr(left.end, right.begin - left.end);
}

void markTimesAndDates(std::string_view line, std::vector<DigitRun>& runs) {
    // Both neighbours of such a gap are marked, so in "12:30" neither run can start or continue a
    // number.
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::string_view gap = gapBetween(line, runs[i - 1], runs[i]);
        if (gap.size() == 1 && std::string_view(":.,").find(gap.front()) != std::string_view::npos)
            runs[i - 1].partOfTimeOrDate = runs[i].partOfTimeOrDate = true;
    }
}

bool joinsGroups(std::string_view gap) {
    // Two runs split only by a "+" have an empty gap and are not joined.
    return !gap.empty() && gap.size() <= kMaxGapLength &&
           std::ranges::all_of(gap, [](char c) { return std::string_view(" -/()").find(c) != std::string_view::npos; });
}

}  // namespace

std::vector<std::string_view> NumberCandidates(std::string_view line) {
    std::vector<DigitRun> runs = digitRuns(line);
    markTimesAndDates(line, runs);
    std::vector<std::string_view> candidates;
    for (size_t first = 0; first < runs.size(); ++first) {
        if (runs[first].partOfTimeOrDate)
            continue;
        size_t digits = 0;
        for (size_t last = first; last < runs.size() && last - first < kMaxGroups; ++last) {
            const DigitRun& run = runs[last];
            // A signed run always starts a number of its own and never continues one.
            const bool joined = last == first || (!run.signed_ && !run.partOfTimeOrDate &&
                                                  joinsGroups(gapBetween(line, runs[last - 1], run)));
            digits += run.digits;
            // The run that pushes the digit count past kMaxNumberDigits is not emitted, and no
            // longer stretch is tried from this start.
            if (!joined || digits > kMaxNumberDigits)
                break;
            // Every prefix is kept: "+49 (0)30 123" gives "+49", "+49 (0", "+49 (0)30" and the
            // whole, then the same again from "0" and from "30".
            candidates.push_back(line.substr(runs[first].begin, run.end - runs[first].begin));
        }
    }
    return candidates;
}
