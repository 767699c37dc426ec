// Searching a calls list for a caller's numbers: a line is found exactly
// when the phone book names the caller for it, whatever form the number is
// written in, and the place found is the number as written.
#include "phonebook/NumberSearch.h"

#include "phonebook/PhoneBook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Case {
    const char* line;
    const char* number;  // as found in the line; "" where the caller is not named
};

// Each line alone and all of them as one list: found where, and only where,
// the book names the caller for the line.
void expectFoundAsNamed(const TPhoneBook& book, const std::string& caller, const std::vector<Case>& cases) {
    const TNumberSearch search(book.NumbersOfNames([&](std::string_view name) { return name == caller; }), book.Plan());
    std::string list;
    std::vector<TNumberSearch::Place> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        const std::vector<std::string> names = book.NamesInLine(line);
        const bool named = std::ranges::find(names, caller) != names.end();
        EXPECT_EQ(named, *c.number != '\0') << "the book's view of the line";
        const TNumberSearch::Place place = search.FirstIn(line);
        EXPECT_EQ(line.substr(place.begin, place.length), c.number);
        if (named)
            expected.push_back({list.size() + place.begin, place.length});
        list += line + "\n";
    }
    EXPECT_EQ(search.FindInLines(list), expected);
    // From a later line on, only the lines from there.
    const size_t second = list.find('\n') + 1;
    std::erase_if(expected, [&](const TNumberSearch::Place& place) { return place.begin < second; });
    EXPECT_EQ(search.FindInLines(list, second), expected);
}

TEST(NumberSearch, FindsEveryFormOfTheCallersNumbers) {
    TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
    book.Add({"Erika Mustermann", {"030 1234567", "+49 170 5551234", "0041 44 1234567", "21", "0123"}});
    book.Add({"Max Muster", {"040 998877", "030 7654321"}});
    expectFoundAsNamed(book, "Erika Mustermann",
                       {
                           {"RING 030 1234567 09:31", "030 1234567"},
                           {"14.05.24 09:31 Tln 22 0301234567", "0301234567"},
                           {"von +49 (0)30 123 45-67", "+49 (0)30 123 45-67"},
                           {"von 0049 (0)30 1234567", "0049 (0)30 1234567"},
                           {"von +49 030 1234567", "+49 030 1234567"},
                           {"von 0049 (030) 123 45 67", "0049 (030) 123 45 67"},
                           {"Ortsgespräch 1234567", "1234567"},
                           {"(030) 1234567", "030) 1234567"},
                           {"mobil 0170/555 12 34", "0170/555 12 34"},
                           {"Zürich +41 44 123 45 67", "+41 44 123 45 67"},
                           {"tel:+49-30-1234567", "+49-30-1234567"},
                           {"Tln 21 RING 030 7654321", "21"},
                           {"kurz 0123", "0123"},
                           {"RING 030 7654321", ""},
                           {"RING 040 998877", ""},
                           {"Kosten 0,21 um 09:21 am 21.05.", ""},
                           {"RING 030 12345678", ""},
                           {"", ""},
                       });
}

// Another country's way of dialling: other prefixes, an area code of three
// digits and local numbers of seven.
TEST(NumberSearch, FindsTheNumbersUnderAnotherNumberingPlan) {
    TPhoneBook book(TNumberPlan::FromSettings("1", "212", "011", "1"));
    book.Add({"Ann Smith", {"+1 (212) 555-0123", "+44 20 7946 0958"}});
    expectFoundAsNamed(book, "Ann Smith",
                       {
                           {"CALL 555-0123", "555-0123"},
                           {"CALL 1 212 555 0123", "1 212 555 0123"},
                           {"CALL (212) 555-0123", "555-0123"},
                           {"CALL 011 44 20 7946 0958", "011 44 20 7946 0958"},
                           {"CALL 555-0124", ""},
                           {"CALL 1 213 555 0124", ""},
                       });
}

TEST(NumberSearch, NothingToFindWithoutNumbers) {
    const TNumberSearch none;
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(none.FindInLines("RING 030 1234567\n").empty());
    EXPECT_EQ(none.FirstIn("RING 030 1234567").length, 0u);
}

}  // namespace
