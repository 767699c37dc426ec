// Phone book files as address books, phones, spreadsheets and telephone
// systems export them, read into entries; and every broken form of them
// read without harm.
#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneBookCsv.h"
#include "phonebook/PhoneBookText.h"
#include "phonebook/VCard.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by the test's failure messages through the entry's namespace.
void PrintTo(const TPhoneBookEntry& entry, std::ostream* out) {
    *out << '"' << entry.Name << "\" {";
    for (const std::string& number : entry.Numbers)
        *out << " \"" << number << '"';
    *out << " }";
}

namespace {

using namespace std::string_literals;
using Entries = std::vector<TPhoneBookEntry>;

std::string fixture(const std::string& name) {
    return testing_support::readFile(std::string(MARBELIN_SOURCE_DIR "/tests/phonebook/fixtures/") + name);
}

Entries parsed(void (*parse)(std::string_view, const TPhoneBookSink&), std::string_view bytes) {
    Entries entries;
    parse(bytes, [&entries](TPhoneBookEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

struct FileCase {
    const char* file;
    Entries entries;
};

TEST(PhoneBookFilesTest, VCards) {
    const FileCase cases[] = {
        {"vcard21.vcf",
         {{"Jürgen Müller", {"030 1234567", "+49 170 7654321", "(030) 555-0199"}},
          {"Anna Straße", {"0049 89 998877"}},
          {"Praxis Dr. Sommer, Anmeldung", {"089/123 45-0", "089/123 45-99"}},
          {"René Dupont", {"+33 1 42 68 53 00"}}}},
        {"vcard30.vcf",
         {{"Dr. Erika Mustermann", {"+49 30 1234567", "0170 2345678"}},
          {"Hans Schmidt", {"030/987 65-43"}},
          {"Müller, Meier & Co.", {"+49 (0)40 555666"}}}},
        {"vcard40.vcf",
         {{"Zoë Öztürk", {"tel:+49-30-1234999", "tel:+49-151-2223334;ext=5", "040 7654321"}},
          {"Stadtwerke", {"tel:+49-40-11880"}}}},
        {"malformed.vcf",
         {{"Ohne Ende", {"030 2222222"}}, {"\"Quoted:Name\"", {"030 4444444"}}, {"Abgeschnitten", {"030 5555="}}}},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(parsed(ParseVCards, fixture(c.file)), c.entries) << c.file;
}

TEST(PhoneBookFilesTest, CsvFiles) {
    const FileCase cases[] = {
        {"outlook_de.csv",
         {{"Jürgen Müller", {"030 1234567", "+49 170 7654321"}}, {"Bäckerei Kühn", {"(089) 55 66 77"}}}},
        {"google_en.csv",
         {{"Zoë Öztürk", {"+49 151 2223334", "030 1234999", "040 7654321"}}, {"Smith, John", {"+1 212 555 0100"}}}},
        {"pbx.csv", {{"Mustermann; Erika \"Eri\"", {"0301234567", "21"}}, {"Hausmeister", {"0049301112222"}}}},
        {"headerless.csv", {{"Müller", {"030 1234567", "0170 7654321"}}, {"Kühn, Bäckerei", {"4711"}}}},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(parsed(ParsePhoneBookCsv, fixture(c.file)), c.entries) << c.file;
}

TEST(PhoneBookFilesTest, TheFormatIsToldByTheContent) {
    const TNumberPlan plan;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::u16string utf16 = u"\xFEFFName\tTelefon\r\nZoë Öztürk\t030 1234999\r\n";
    std::string utf16le;
    for (const char16_t c : utf16) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    const Case cases[] = {
        {"vCard after a byte order mark and blank lines",
         "\xEF\xBB\xBF\r\n\r\nBEGIN:VCARD\r\nFN:Zoë Öztürk\r\n"
         "TEL:030 1234999\r\nEND:VCARD\r\n"},
        {"CSV in UTF-16 from a spreadsheet's Unicode text", utf16le},
        {"CSV with a byte order mark", "\xEF\xBB\xBFName;Telefon\nZoë Öztürk;030 1234999\n"},
    };
    for (const Case& c : cases) {
        const TPhoneBook book = LoadPhoneBook(c.bytes, plan);
        EXPECT_EQ(book.NamesOfNumber("+49 30 1234999"), std::vector<std::string>{"Zoë Öztürk"}) << c.what;
    }
}

// Whatever a file holds, reading it ends, and every name is valid UTF-8 of
// one line: every prefix of every sample, and the shapes that make naive
// readers loop or grow.
TEST(PhoneBookFilesTest, BrokenFilesAreReadWithoutHarm) {
    std::vector<std::string> inputs;
    for (const char* file : {"vcard21.vcf", "vcard30.vcf", "vcard40.vcf", "malformed.vcf", "outlook_de.csv",
                             "google_en.csv", "pbx.csv", "headerless.csv"}) {
        const std::string bytes = fixture(file);
        for (size_t length = 0; length <= bytes.size(); ++length)
            inputs.push_back(bytes.substr(0, length));
    }
    inputs.push_back("BEGIN:VCARD\r\n" + std::string(100000, ' ') + "\r\nFN;ENCODING=QUOTED-PRINTABLE:=\r\n=\r\n=");
    std::string folded = "BEGIN:VCARD\nFN:x";
    for (int i = 0; i < 20000; ++i)
        folded += "\n y";
    inputs.push_back(folded + "\nTEL:1\n");
    inputs.push_back("Name;Telefon\n\"" + std::string(100000, ';'));
    inputs.push_back("Name;Telefon\n" + std::string(100000, '\r'));
    inputs.push_back("\xFF\xFE");
    inputs.push_back("\xFE\xFF\x00");
    inputs.push_back("FN:\xC3\nTEL:1\n\0\0\xE2\x82"s);
    for (const std::string& input : inputs) {
        for (const auto parse : {ParseVCards, ParsePhoneBookCsv}) {
            for (const TPhoneBookEntry& entry : parsed(parse, input)) {
                EXPECT_FALSE(entry.Name.empty());
                EXPECT_TRUE(phonebook::isValidUtf8(entry.Name));
                EXPECT_EQ(entry.Name.find_first_of("\r\n\t"), std::string::npos);
            }
        }
        LoadPhoneBook(input, TNumberPlan{});
    }
}

}  // namespace
