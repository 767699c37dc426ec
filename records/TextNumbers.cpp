/*
 * Filters a free text line's number candidates down to those that can be a caller's number, then
 * looks up their names in the phone book. Each candidate is a view into the line, so its position
 * comes from a pointer difference. The text around it is then checked for dates, unit words and
 * minute marks. TOwnNumbers holds the user's numbers normalised under the number plan. Every
 * lookup normalises the number the same way first, so an own number never yields a name.
 */
#include "records/TextNumbers.h"

#include "phonebook/LineNumbers.h"
#include "phonebook/PhoneBook.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>

namespace {

// A candidate with this many digits or fewer is skipped. Separators don't count, so "12-34" has
// four digits and is dropped.
constexpr size_t kMaxShortField = 4;

size_t digitCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }));
}

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A date written with "/" or "-" (which also separate the groups of a
// written number): 12/15/26, 15/12/2026, 2026-12-15.
bool isDate(std::string_view candidate) {
    static const QRegularExpression date(
        QStringLiteral("^(\\d{1,2}/\\d{1,2}/(\\d{2}|\\d{4})|\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}-\\d{1,2}-\\d{4})$"));
    return date.match(latin1(candidate)).hasMatch();
}

// The word right before or after the candidate makes it an amount, a count
// or a length of time.
bool nextToUnitWord(std::string_view line, std::string_view candidate) {
    static const QRegularExpression before(
        QStringLiteral("(EUR|€|\\$|Betrag|Kosten|Gebühr|Einheiten|Dauer|Units|Cost|Charge|Duration)\\s*[:=]?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression after(
        QStringLiteral("^\\s*(EUR|€|ct|Cent|Einheiten|Einh\\.?|Units|Sek\\.?|sec|s|min|Min\\.?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The candidate must be a view into line, since its offset is the pointer difference. The text
    // before and after it is read as UTF-8 so the euro sign in the patterns can match. For
    // example, "Kosten: 123456" matches before and "123456 Einheiten" matches after.
    const size_t start = static_cast<size_t>(candidate.data() - line.data());
    const QString head = QString::fromUtf8(line.data(), static_cast<qsizetype>(start));
    const std::string_view rest = line.substr(start + candidate.size());
    const QString tail = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
    return before.match(head).hasMatch() || after.match(tail).hasMatch();
}

// A minute-and-second length written 0'05.
bool nextToMinuteMark(std::string_view line, std::string_view candidate) {
    const size_t start = static_cast<size_t>(candidate.data() - line.data());
    const size_t end = start + candidate.size();
    return (end < line.size() && line[end] == '\'') || (start > 0 && line[start - 1] == '\'');
}

}  // namespace

TOwnNumbers::TOwnNumbers(std::string_view list, const TNumberPlan& plan) {
    size_t from = 0;
    // The test is <= so the field after the last comma is read too. A trailing comma adds one
    // empty field, and empty normalised numbers are not inserted.
    while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (std::string number = NormalizePhoneNumber(list.substr(from, comma - from), plan); !number.empty())
            numbers_.insert(std::move(number));
        from = comma + 1;
    }
}

bool TOwnNumbers::Contains(std::string_view number, const TNumberPlan& plan) const {
    return !numbers_.empty() && numbers_.contains(NormalizePhoneNumber(number, plan));
}

std::vector<std::string_view> CallerNumbersInText(std::string_view line) {
    std::vector<std::string_view> numbers;
    for (const std::string_view candidate : NumberCandidates(line)) {
        if (digitCount(candidate) <= kMaxShortField || isDate(candidate) || nextToUnitWord(line, candidate) ||
            nextToMinuteMark(line, candidate))
            continue;
        numbers.push_back(candidate);
    }
    return numbers;
}

std::vector<std::string> NamesOfCaller(const TPhoneBook& book, std::string_view number, const TOwnNumbers& own) {
    if (number.empty() || own.Contains(number, book.Plan()))
        return {};
    return book.NamesOfNumber(number);
}

std::vector<std::string> NamesInText(const TPhoneBook& book, std::string_view line, const TOwnNumbers& own) {
    std::vector<std::string> names;
    // Each name is kept once, in the order its first number appears in the line, even when several
    // numbers share it.
    for (const std::string_view number : CallerNumbersInText(line))
        for (std::string& name : NamesOfCaller(book, number, own))
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    return names;
}
