// Which callers a received line names, and how a phone book keeps names.
#include "phonebook/PhoneBook.h"

#include "phonebook/LineNumbers.h"
#include "phonebook/NumberTable.h"
#include "phonebook/PhoneBookText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Country 49 and area 30: "030 1234567" and "(030) 123 45 67" both become +49301234567, so a call
// from that number names two entries, and a bare "1234567" in a line is completed with the area
// code.
TPhoneBook sampleBook() {
    TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
    book.Add({"Erika Mustermann", {"030 1234567", "+49 170 2345678"}});
    book.Add({"Empfang", {"21"}});
    book.Add({"Max Mustermann", {"(030) 123 45 67"}});
    book.Add({"Praxis Sommer", {"089 1234500"}});
    book.Add({"Hausmeister", {"2100"}});
    return book;
}

TEST(PhoneBookTest, NamesInReceivedLines) {
    const TPhoneBook book = sampleBook();
    struct Case {
        const char* line;
        Names names;
    };
    // Names come in the order their numbers stand in the line, then in book order: "von (089) ...
    // an 21" names the 089 number's entry before the extension's. In the first line only "21" and
    // "030 1234567" name anyone; the serial number, date, time, duration and cost do not.
    const Case cases[] = {
        {"0001234 14.05.24 09:31 Ltg 01 Tln 21 030 1234567 Dauer 00:01:23 Kosten 0,12",
         {"Empfang", "Erika Mustermann", "Max Mustermann"}},
        {"RING +49 170 2345678", {"Erika Mustermann"}},
        {"RING +491702345678", {"Erika Mustermann"}},
        {"CALL 1234567", {"Erika Mustermann", "Max Mustermann"}},
        // The same digits in another area or country are someone else.
        {"CALL 040 1234567", {}},
        {"CALL +49 40 1234567", {}},
        {"CALL +43 1 1234567", {}},
        {"CALL 0301234567", {"Erika Mustermann", "Max Mustermann"}},
        {"CALL 030/123 45-67", {"Erika Mustermann", "Max Mustermann"}},
        {"von (089) 123 45-00 an 21", {"Praxis Sommer", "Empfang"}},
        {"00:01:23 0891234500", {"Praxis Sommer"}},
        {"NR=0891234500;", {"Praxis Sommer"}},
        // Times, dates, durations and amounts name nobody, even where their
        // digits are an extension's.
        {"14.05.2021 12:21 Dauer 00:00:21 Kosten 21,00", {}},
        {"Tln 210 Nst 2100", {"Hausmeister"}},  // 210 is no extension, 2100 a full number here
        {"212100 Tln21", {"Empfang"}},
        {"123456789012345678901234567890", {}},
        {"+", {}},
        {"", {}},
    };
    // The line is quoted in the message so an empty line or spaces at its ends show.
    for (const Case& c : cases)
        EXPECT_EQ(book.NamesInLine(c.line), c.names) << '"' << c.line << '"';
}

// Each form in a book of its own: the caller is named for the number, and
// nobody else in the area or the country is.
TEST(PhoneBookTest, WrittenNumbersNameTheirCallerOnly) {
    // Each written form gets a fresh book, so a match can come only from that one form; the forms
    // carry separators, direction marks and a trunk "0" after the country code.
    for (const char* written :
         {"030\u00A01234567", "030 \u2013 123 45 67", "\u202A+49 30 1234567\u202C", "+49\u202F30\u202F1234567",
          "\u200E0049 (030) 1234567\u200F", "+49 030 1234567", "+49 (030) 1234567", "0049 030 1234567"}) {
        TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
        book.Add({"Erika Mustermann", {written}});
        const std::string trace = std::string("\"") + written + '"';
        EXPECT_EQ(book.NamesInLine("RING 030 1234567"), Names{"Erika Mustermann"}) << trace;
        EXPECT_EQ(book.NamesInLine("RING +49 (0)30 123 45 67"), Names{"Erika Mustermann"}) << trace;
        // "030" and "+49" alone are what a cut number would leave, and they, like the same digits
        // elsewhere, must name nobody.
        for (const char* other : {"RING 030 7654321", "RING +49 40 1234567", "RING 030", "RING +49"})
            EXPECT_EQ(book.NamesInLine(other), Names{}) << trace << " " << other;
    }
}

// A number cut off after a few digits by a character no number holds is
// left out, never kept as "030" or "+49" for every caller of the area.
TEST(PhoneBookTest, AStubOfACutNumberNamesNobody) {
    TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
    // The first number is cut at a non-breaking hyphen and the second at a word joiner, leaving
    // the stubs "030" and "+49", which are dropped; only the mobile number is kept, hence a count
    // of one.
    book.Add({"Erika Mustermann", {"030\u20111234567", "+49\u2060 30 1234567", "0171 2345678"}});
    EXPECT_EQ(book.NumberCount(), 1u);
    struct Case {
        const char* line;
        Names names;
    };
    const Case cases[] = {
        {"RING 030 7654321", {}},
        {"RING +49 30 7654321", {}},
        {"RING 0171 2345678", {"Erika Mustermann"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(book.NamesInLine(c.line), c.names) << c.line;
}

TEST(PhoneBookTest, AnEmptyBookNamesNobody) {
    EXPECT_EQ(TPhoneBook().NamesInLine("Anruf von 030 1234567"), Names{});
}

TEST(PhoneBookTest, ASharedNumberNamesEachHolderOnceUpToTheLimit) {
    TPhoneBook book;
    // The first holder's three writings all become +49301234567 and the name is kept once; later
    // holders are kept in the order added until kMaxNamesPerNumber, so the last two added are left
    // out.
    book.Add({"Erika Mustermann", {"030 1234567", "+49 30 1234567"}});
    book.Add({"Erika Mustermann", {"0301234567"}});
    for (const char* name : {"Max", "Moritz", "Lempel", "Bolte", "Böck"})
        book.Add({name, {"030 1234567"}});
    EXPECT_EQ(book.NamesOfNumber("+49301234567"), (Names{"Erika Mustermann", "Max", "Moritz", "Lempel"}));
    EXPECT_EQ(book.NumberCount(), TPhoneBook::kMaxNamesPerNumber);
}

TEST(PhoneBookTest, CandidatesJoinTheGroupsOfWrittenNumbersOnly) {
    struct Case {
        const char* line;
        std::vector<std::string_view> candidates;
    };
    // Candidates are views into the line, each starting at a digit group and joining the groups
    // after it; times, dates and amounts give none, and the spaced digits show that a candidate
    // reaches at most six groups: from "1" the longest is "1 2 3 4 5 6", from "3" it is "3 4 5 6 7
    // 8".
    const Case cases[] = {
        {"Tln 21 030 1234567", {"21", "21 030", "21 030 1234567", "030", "030 1234567"}},
        {"+49 (0)30 1234567", {"+49", "+49 (0", "+49 (0)30", "+49 (0)30 1234567", "0", "0)30", "0)30 1234567", "30"}},
        {"RING 040 1234567 21", {"040", "040 1234567", "040 1234567 21", "21"}},
        {"Ltg 01 1234567", {"01", "01 1234567", "1234567"}},
        {"09:31 14.05.24 0,12 1234", {"1234"}},
        {"030 +49", {"030", "+49"}},
        {"1 2 3 4 5 6 7 8",
         {"1",         "1 2",         "1 2 3",     "1 2 3 4",     "1 2 3 4 5", "1 2 3 4 5 6", "2",         "2 3",
          "2 3 4",     "2 3 4 5",     "2 3 4 5 6", "2 3 4 5 6 7", "3",         "3 4",         "3 4 5",     "3 4 5 6",
          "3 4 5 6 7", "3 4 5 6 7 8", "4",         "4 5",         "4 5 6",     "4 5 6 7",     "4 5 6 7 8", "5",
          "5 6",       "5 6 7",       "5 6 7 8",   "6",           "6 7",       "6 7 8",       "7",         "7 8",
          "8"}},
        {"12345678 1234567890", {"12345678", "1234567890"}},  // together too long for a number
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberCandidates(c.line), c.candidates) << '"' << c.line << '"';
}

TEST(PhoneBookTest, NumberKeysKeepEveryDigitApart) {
    struct Case {
        const char* a;
        const char* b;
    };
    // A leading zero or a "+" must change the key, or "21" and "021" would share entries.
    for (const Case c : {Case{"21", "021"}, Case{"21", "+21"}, Case{"0", "00"}, Case{"+4930", "+493"}})
        EXPECT_NE(TNumberTable::KeyOf(c.a), TNumberTable::KeyOf(c.b)) << c.a << " " << c.b;
    // The 18-digit string maps to its own digits with a 1 put before them; 19 digits, a lone "+",
    // an empty string or a letter give 0, the key of no number.
    EXPECT_EQ(TNumberTable::KeyOf("123456789012345678"), 1123456789012345678u);
    for (const char* none : {"", "+", "1234567890123456789", "12a"})
        EXPECT_EQ(TNumberTable::KeyOf(none), 0u) << none;
}

TEST(PhoneBookTest, TheNumberTableFindsEveryNumberAfterGrowing) {
    TNumberTable table;
    for (uint32_t i = 0; i < 5000; ++i) {
        // Every key is added twice with the same entry and kept once; key 7 then gets a second
        // entry, so Size counts 5001 key-entry pairs, and EntriesOf returns 7 and then 9999 in the
        // order added.
        table.Add(TNumberTable::KeyOf("+49" + std::to_string(301000000 + i)), i);
        table.Add(TNumberTable::KeyOf("+49" + std::to_string(301000000 + i)), i);  // kept once
    }
    table.Add(TNumberTable::KeyOf("+49301000007"), 9999);
    EXPECT_EQ(table.Size(), 5001u);
    for (uint32_t i = 0; i < 5000; i += 7) {
        const std::vector<uint32_t> expected = i == 7 ? std::vector<uint32_t>{7, 9999} : std::vector<uint32_t>{i};
        EXPECT_EQ(table.EntriesOf(TNumberTable::KeyOf("+49" + std::to_string(301000000 + i))), expected) << i;
    }
    // The number one past the last one added finds nothing.
    EXPECT_TRUE(table.EntriesOf(TNumberTable::KeyOf("+49301005000")).empty());
}

TEST(PhoneBookTest, NamesFitOneLine) {
    struct Case {
        std::string raw;
        std::string name;
    };
    // Runs of whitespace, tabs and line breaks included, become one space, the ends are trimmed
    // and control bytes such as 0x7F are dropped; the length is capped at 200 bytes, and 199 'a'
    // plus a two-byte "ä" make 201 bytes, so the whole "ä" goes rather than half of it.
    const Case cases[] = {
        {"  Erika \t\r\n  Mustermann \x7F", "Erika Mustermann"},
        {"\x01\x02", ""},
        {std::string(199, 'a') + "ä", std::string(199, 'a')},  // never half a character
        {std::string(300, 'a'), std::string(200, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phonebook::oneLineName(c.raw), c.name);
}

}  // namespace
