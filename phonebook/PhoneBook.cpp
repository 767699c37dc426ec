/*
 * The phone book stores every entry's name end to end in one string, with end offsets, and maps
 * each number key to the index of its name. Add and every lookup normalize numbers under the same
 * plan, so any written form meets the stored key. ReadPhoneBook picks a parser from the text's
 * first bytes and feeds each parsed entry to Add through a sink.
 */
#include "phonebook/PhoneBook.h"

#include "phonebook/LineNumbers.h"
#include "phonebook/PhoneBookCsv.h"
#include "phonebook/PhoneBookText.h"
#include "phonebook/PhoneBookXml.h"
#include "phonebook/VCard.h"
#include "rtl/AsciiText.h"

#include <algorithm>
#include <ranges>

void TPhoneBook::Add(TPhoneBookEntry&& entry) {
    // The index this name gets in nameEnds_, which the number table stores.
    const auto nameIndex = static_cast<uint32_t>(nameEnds_.size());
    const size_t start = nameText_.size();
    nameText_ += entry.Name;
    nameEnds_.push_back(static_cast<uint32_t>(nameText_.size()));
    bool anyNumber = false;
    for (const std::string& written : entry.Numbers) {
        const uint64_t key = TNumberTable::KeyOf(NormalizePhoneNumber(written, plan_));
        const std::vector<uint32_t> holders = numbers_.EntriesOf(key);
        // A number is skipped when it has no key, when it already names kMaxNamesPerNumber
        // entries, or when an entry of the same name already holds it.
        if (key == 0 || holders.size() >= kMaxNamesPerNumber ||
            std::ranges::any_of(holders, [&](uint32_t holder) { return nameOf(holder) == entry.Name; }))
            continue;
        numbers_.Add(key, nameIndex);
        anyNumber = true;
    }
    // An entry that added no number is rolled back, so every stored name has at least one number.
    if (!anyNumber) {
        nameText_.resize(start);
        nameEnds_.pop_back();
    }
}

std::string_view TPhoneBook::nameOf(uint32_t entry) const {
    // Entry 0 starts at offset 0; any other entry starts where the one before it ends.
    const uint32_t start = entry == 0 ? 0 : nameEnds_[entry - 1];
    return std::string_view(nameText_).substr(start, nameEnds_[entry] - start);
}

void TPhoneBook::addName(std::vector<std::string>& names, const std::string& normalized) const {
    for (const uint32_t holder : numbers_.EntriesOf(TNumberTable::KeyOf(normalized))) {
        const std::string_view name = nameOf(holder);
        // Names keep the order they were first found in and appear once each.
        if (std::ranges::find(names, name) == names.end())
            names.emplace_back(name);
    }
}

std::vector<std::string> TPhoneBook::NamesOfNumber(std::string_view number) const {
    std::vector<std::string> names;
    addName(names, NormalizePhoneNumber(number, plan_));
    return names;
}

std::vector<std::string> TPhoneBook::NamesInLine(std::string_view line) const {
    std::vector<std::string> names;
    if (Empty())
        return names;
    for (const std::string_view candidate : NumberCandidates(line))
        addName(names, NormalizePhoneNumber(candidate, plan_));
    return names;
}

std::vector<std::string> TPhoneBook::NumbersOfNames(const std::function<bool(std::string_view name)>& matches) const {
    // Names are matched once each by index, and a single walk of the table then collects their
    // keys.
    std::vector<char> chosen(nameEnds_.size());
    bool anyChosen = false;
    for (uint32_t entry = 0; entry < nameEnds_.size(); ++entry) {
        chosen[entry] = matches(nameOf(entry));
        anyChosen = anyChosen || chosen[entry];
    }
    std::vector<uint64_t> keys;
    if (anyChosen) {
        numbers_.ForEach([&](uint64_t key, uint32_t entry) {
            if (chosen[entry])
                keys.push_back(key);
        });
    }
    // A number shared by several chosen entries appears once. Keys with the international bit sort
    // after national ones, so "+..." numbers come last.
    std::ranges::sort(keys);
    const auto repeated = std::ranges::unique(keys);
    keys.erase(repeated.begin(), repeated.end());
    std::vector<std::string> numbers;
    numbers.reserve(keys.size());
    for (const uint64_t key : keys)
        numbers.push_back(TNumberTable::NumberOf(key));
    return numbers;
}

namespace {

bool beginsVCard(std::string_view text) {
    constexpr std::string_view kBegin = "BEGIN:VCARD";
    return rtl::sameTextIgnoringCase(phonebook::withoutLeadingBlanks(text).substr(0, kBegin.size()), kBegin);
}

bool beginsMarkup(std::string_view text) {
    return phonebook::withoutLeadingBlanks(text).starts_with('<');
}

void readInto(TPhoneBookReading& reading, std::string_view text) {
    const TPhoneBookSink add = [&reading](TPhoneBookEntry&& entry) { reading.Book.Add(std::move(entry)); };
    // The checks run in this order: vCard, then markup, then CSV, whose own result says whether
    // the format was recognized.
    if (beginsVCard(text)) {
        reading.UnknownCharsets = ParseVCards(text, add);
        reading.FormatKnown = true;
    } else if (beginsMarkup(text)) {
        reading.FormatKnown = ParsePhoneBookXml(text, add);
    } else {
        reading.FormatKnown = ParsePhoneBookCsv(text, add);
    }
}

}  // namespace

TPhoneBookReading ReadPhoneBook(std::string_view bytes, const TNumberPlan& plan) {
    TPhoneBookReading reading;
    reading.Book = TPhoneBook(plan);
    // UTF-16 text with a byte order mark is converted first; any other text only loses a UTF-8
    // byte order mark.
    if (const auto utf8 = phonebook::fromUtf16WithBom(bytes))
        readInto(reading, *utf8);
    else
        readInto(reading, phonebook::withoutUtf8Bom(bytes));
    return reading;
}

TPhoneBook LoadPhoneBook(std::string_view bytes, const TNumberPlan& plan) {
    return ReadPhoneBook(bytes, plan).Book;
}
