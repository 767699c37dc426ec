// Phone book files as address books, phones, spreadsheets and telephone
// systems export them, read into entries; and every broken form of them
// read without harm.
#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneBookCsv.h"
#include "phonebook/PhoneBookText.h"
#include "phonebook/PhoneBookXml.h"
#include "phonebook/VCard.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

// Found by the test's failure messages through the entry's namespace.
void PrintTo(const TPhoneBookEntry& entry, std::ostream* out) {
    *out << '"' << entry.Name << "\" {";
    // Each number is printed in quotes after the quoted name, so an entry shows as "Name" { "030
    // 1" "21" } and a stray space or separator inside a number is visible in a failed comparison.
    for (const std::string& number : entry.Numbers)
        *out << " \"" << number << '"';
    *out << " }";
}

namespace {

using namespace std::string_literals;
using Entries = std::vector<TPhoneBookEntry>;
using Reader = std::function<void(std::string_view, const TPhoneBookSink&)>;

// The path joins the literal from MARBELIN_SOURCE_DIR with the folder literal, so the macro has to
// expand to a string literal set at build time.
std::string fixture(const std::string& name) {
    return testing_support::readFile(std::string(MARBELIN_SOURCE_DIR "/tests/phonebook/fixtures/") + name);
}

// The sink moves each entry it is handed into the vector, so the result keeps the order in which
// the reader emits entries; a reader that emits nothing yields an empty vector.
Entries parsed(const Reader& parse, std::string_view bytes) {
    Entries entries;
    parse(bytes, [&entries](TPhoneBookEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

// A sample file and the entries that reading it must give, in order; numbers are expected exactly
// as the file writes them, separators and "tel:" included, since the readers keep them
// unnormalized.
struct FileCase {
    const char* file;
    Entries entries;
};

TEST(PhoneBookFilesTest, VCards) {
    // The "ðÅÔÒÏ×" name is the 2.1 sample's KOI8-R bytes taken as Windows-1252, and the malformed
    // sample still gives three entries.
    const FileCase cases[] = {
        {"vcard21.vcf",
         {{"Jürgen Müller", {"030 1234567", "+49 170 7654321", "(030) 555-0199"}},
          {"Anna Straße", {"0049 89 998877"}},
          {"Praxis Dr. Sommer, Anmeldung", {"089/123 45-0", "089/123 45-99"}},
          {"René Dupont", {"+33 1 42 68 53 00"}},
          {"ðÅÔÒÏ×", {"+7 495 1234567"}}}},
        {"vcard30.vcf",
         {{"Dr. Erika Mustermann", {"+49 30 1234567", "0170 2345678"}},
          {"Hans Schmidt", {"030/987 65-43"}},
          {"Müller, Meier & Co.", {"+49 (0)40 555666"}},
          {"Meier, Hans", {"030 7654321"}}}},
        {"vcard40.vcf",
         {{"Zoë Öztürk", {"tel:+49-30-1234999", "tel:+49-151-2223334;ext=5", "040 7654321"}},
          {"Stadtwerke", {"tel:+49-40-11880"}}}},
        {"malformed.vcf",
         {{"Ohne Ende", {"030 2222222"}}, {"\"Quoted:Name\"", {"030 4444444"}}, {"Abgeschnitten", {"030 5555="}}}},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(parsed(ParseVCards, fixture(c.file)), c.entries) << c.file;
}

// A set the program cannot read is named, once however often and in
// whatever case the file declares it; the names are read as Windows-1252.
TEST(PhoneBookFilesTest, CharsetsThatCannotBeReadAreNamed) {
    // The sink drops every entry; only the returned list of character sets that could not be read
    // is checked.
    const auto ignore = [](TPhoneBookEntry&&) {};
    EXPECT_EQ(ParseVCards(fixture("vcard21.vcf"), ignore), std::vector<std::string>{"KOI8-R"});
    for (const char* file : {"vcard30.vcf", "vcard40.vcf"})
        EXPECT_EQ(ParseVCards(fixture(file), ignore), std::vector<std::string>{}) << file;
}

// The CSV samples keep no-break spaces, the en dash and narrow no-break spaces inside numbers as
// written, a quoted name may hold the separator and quotes, and a short extension such as "21"
// counts as a number.
TEST(PhoneBookFilesTest, CsvFiles) {
    const FileCase cases[] = {
        {"outlook_de.csv",
         {{"Jürgen Müller", {"030 1234567", "+49 170 7654321"}},
          {"Bäckerei Kühn", {"(089) 55 66 77"}},
          {"Erika Mustermann",
           {"030\u00A01111111", "0171\u20132222222", "030 3333333", "030 4444444", "0160 5555555"}}}},
        {"outlook_en.csv",
         {{"John Quincy Public", {"+1 212 555 0101", "+1 212 555 0102", "+1 212 555 0103"}},
          {"Jane Doe", {"+1 212 555 0200"}}}},
        {"google_en.csv",
         {{"Zoë Öztürk", {"+49 151 2223334", "030 1234999", "040 7654321"}}, {"Smith, John", {"+1 212 555 0100"}}}},
        {"google_de.csv",
         {{"Erika Maria Mustermann", {"+49 171 2345678", "030 1234567"}},
          {"Anna Schmidt", {"+49\u202F30\u202F7654321"}}}},
        {"pbx.csv", {{"Mustermann; Erika \"Eri\"", {"0301234567", "21"}}, {"Hausmeister", {"0049301112222"}}}},
        {"headerless.csv", {{"Müller", {"030 1234567", "0170 7654321"}}, {"Kühn, Bäckerei", {"4711"}}}},
    };
    // The reader gets only the bytes, never the file name, so the columns holding names and
    // numbers, and whether there is a header row at all, are found from the content.
    for (const FileCase& c : cases)
        EXPECT_EQ(parsed(ParsePhoneBookCsv, fixture(c.file)), c.entries) << c.file;
}

TEST(PhoneBookFilesTest, TheRoutersXmlExport) {
    // The name's ampersand and angle brackets come back as plain characters, and the second number
    // keeps its no-break space.
    const Entries entries = {{"Erika Mustermann", {"030 1234567", "0171 2345678"}},
                             {"Müller & Söhne <Bau>", {"+49 (0)89 998877", "089\u00A0998878"}}};
    EXPECT_EQ(parsed(ParsePhoneBookXml, fixture("router.xml")), entries);
}

// LoadPhoneBook is told no format; under the default plan "030 1234999" becomes +49301234999, the
// same as the looked-up "+49 30 1234999", so naming the contact shows that the format was
// recognized from the bytes alone.
TEST(PhoneBookFilesTest, TheFormatIsToldByTheContent) {
    const TNumberPlan plan;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::u16string utf16 = u"\xFEFFName\tTelefon\r\nZoë Öztürk\t030 1234999\r\n";
    // Code units are written low byte first, which makes UTF-16LE by hand: the mark U+FEFF becomes
    // FF FE, 'N' (0x4E) becomes 4E 00 and 'ë' (0xEB) becomes EB 00.
    std::string utf16le;
    for (const char16_t c : utf16) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    // In the XML case the bytes are UTF-8 after a UTF-8 byte order mark, while the declaration
    // says iso-8859-1; the expected name is the UTF-8 one, so the mark wins over the declaration.
    const Case cases[] = {
        {"vCard after a byte order mark and blank lines",
         "\xEF\xBB\xBF\r\n\r\nBEGIN:VCARD\r\nFN:Zoë Öztürk\r\n"
         "TEL:030 1234999\r\nEND:VCARD\r\n"},
        {"CSV in UTF-16 from a spreadsheet's Unicode text", utf16le},
        {"CSV with a byte order mark", "\xEF\xBB\xBFName;Telefon\nZoë Öztürk;030 1234999\n"},
        {"the router's XML with a byte order mark, declared as another encoding",
         "\xEF\xBB\xBF\n<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<!-- Sicherung -->\n<phonebooks><phonebook>"
         "<contact><person><realName>Zoë Öztürk</realName></person><telephony>"
         "<number type=\"work\">030 1234999</number></telephony></contact></phonebook></phonebooks>"},
    };
    for (const Case& c : cases) {
        const TPhoneBook book = LoadPhoneBook(c.bytes, plan);
        EXPECT_EQ(book.NamesOfNumber("+49 30 1234999"), std::vector<std::string>{"Zoë Öztürk"}) << c.what;
    }
}

// Windows-1252 writes a no-break space as 0xA0 and an en dash as 0x96;
// each reader decodes them, and they separate groups as in UTF-8.
TEST(PhoneBookFilesTest, SeparatorsOfWindows1252Files) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The literal is split because a hex escape takes every hex digit after it: "\xA01234567"
    // would be one out-of-range escape, not 0xA0 followed by digits; the s suffix makes the first
    // part a std::string so that + joins the parts.
    const std::string landline = "030\xA0"s + "1234567";
    const std::string mobile = "0171\x96"s + "2345678";
    // The CSV, plain vCard and XML cases carry raw Windows-1252 bytes, 0xFC for ü; the
    // quoted-printable vCard sends =A0 and =96 through its escapes and declares ISO-8859-1 for the
    // name and WINDOWS-1252 for the numbers.
    const Case cases[] = {
        {"CSV", "Name;Telefon;Mobil\nErika M\xFCller;" + landline + ";" + mobile + "\n"},
        {"vCard", "BEGIN:VCARD\r\nFN:Erika M\xFCller\r\nTEL:" + landline + "\r\nTEL:" + mobile + "\r\nEND:VCARD\r\n"},
        {"vCard, quoted-printable",
         "BEGIN:VCARD\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Erika M=FCller\r\n"
         "TEL;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:030=A01234567\r\n"
         "TEL;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:0171=962345678\r\nEND:VCARD\r\n"},
        {"the router's XML",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><phonebooks><phonebook><contact>"
         "<person><realName>Erika M\xFCller</realName></person><telephony><number>" +
             landline + "</number><number>" + mobile + "</number></telephony></contact></phonebook></phonebooks>"},
    };
    for (const Case& c : cases) {
        const TPhoneBook book = LoadPhoneBook(c.bytes, TNumberPlan{});
        for (const char* number : {"+49 30 1234567", "+49 171 2345678"})
            EXPECT_EQ(book.NamesOfNumber(number), std::vector<std::string>{"Erika Müller"}) << c.what << " " << number;
        // Exactly two numbers in the book means neither separator cut a number into a stub and
        // nothing extra was stored.
        EXPECT_EQ(book.NumberCount(), 2u) << c.what;
    }
}

// Nothing in these is a phone book; a table without numbers is one, if an
// empty one.
TEST(PhoneBookFilesTest, AFileOfNoKnownFormatIsToldApart) {
    // A fixed seed gives the same 4096 bytes on every run, so a failure repeats; the cast keeps
    // the low byte of each generated value.
    std::mt19937 generator(20240514);
    std::string randomBytes(4096, '\0');
    for (char& byte : randomBytes)
        byte = static_cast<char>(generator());
    struct Case {
        const char* what;
        std::string bytes;
        bool known;
    };
    // Digits alone do not make a phone book: the web page and the other XML each hold a number yet
    // are unknown, while the three known cases are recognized formats with nothing to add.
    const Case cases[] = {
        {"random bytes", randomBytes, false},
        {"prose", "Einkaufsliste\nMilch\nBrot, Butter und Käse\n\nBis morgen!\n", false},
        {"a web page", "<!DOCTYPE html>\n<html><body>030 1234567</body></html>\n", false},
        {"other XML", "<?xml version=\"1.0\"?><contacts><contact>030 1234567</contact></contacts>", false},
        {"a table without numbers", "Wer;Was\nniemand;nichts\n", true},
        {"an empty router export", "<phonebooks/>", true},
        {"a vCard without a number", "BEGIN:VCARD\r\nFN:Niemand\r\nEND:VCARD\r\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPhoneBook(c.bytes, TNumberPlan{}).FormatKnown, c.known) << c.what;
}

// Whatever a file holds, reading it ends, and every name is valid UTF-8 of
// one line: every prefix of every sample, and the shapes that make naive
// readers loop or grow.
TEST(PhoneBookFilesTest, BrokenFilesAreReadWithoutHarm) {
    std::vector<std::string> inputs;
    for (const char* file :
         {"vcard21.vcf", "vcard30.vcf", "vcard40.vcf", "malformed.vcf", "outlook_de.csv", "outlook_en.csv",
          "google_en.csv", "google_de.csv", "pbx.csv", "headerless.csv", "router.xml"}) {
        const std::string bytes = fixture(file);
        // Every prefix from empty to whole is read, so a file of n bytes gives n + 1 inputs and a
        // cut at each byte is tried.
        for (size_t length = 0; length <= bytes.size(); ++length)
            inputs.push_back(bytes.substr(0, length));
    }
    // A long run of spaces, then a quoted-printable name whose soft line breaks run on to a final
    // "=" with nothing after it.
    inputs.push_back("BEGIN:VCARD\r\n" + std::string(100000, ' ') + "\r\nFN;ENCODING=QUOTED-PRINTABLE:=\r\n=\r\n=");
    std::string folded = "BEGIN:VCARD\nFN:x";
    // 20000 continuation lines each add to the FN line; the unfolded name must still come out as
    // one line.
    for (int i = 0; i < 20000; ++i)
        folded += "\n y";
    inputs.push_back(folded + "\nTEL:1\n");
    // A quote opens a field that never closes, followed by 100000 separators.
    inputs.push_back("Name;Telefon\n\"" + std::string(100000, ';'));
    // 100000 bare carriage returns, with no line feed after any of them.
    inputs.push_back("Name;Telefon\n" + std::string(100000, '\r'));
    // UTF-16 byte order marks with nothing after them, or followed by only half a code unit.
    inputs.push_back("\xFF\xFE");
    inputs.push_back("\xFE\xFF\x00");
    // The s suffix keeps the NUL bytes, which a plain literal turned into a std::string would stop
    // at; the name's 0xC3 lead byte has no continuation byte, and the input ends inside a
    // three-byte sequence.
    inputs.push_back("FN:\xC3\nTEL:1\n\0\0\xE2\x82"s);
    for (const std::string& input : inputs) {
        // Each input goes through all three readers whatever its format, so every reader also
        // meets the other readers' formats.
        for (const Reader& parse : {Reader(ParseVCards), Reader(ParsePhoneBookCsv), Reader(ParsePhoneBookXml)}) {
            for (const TPhoneBookEntry& entry : parsed(parse, input)) {
                EXPECT_FALSE(entry.Name.empty());
                EXPECT_TRUE(phonebook::isValidUtf8(entry.Name));
                EXPECT_EQ(entry.Name.find_first_of("\r\n\t"), std::string::npos);
            }
        }
        // The loaded book is dropped; the call only has to return for every input, with format
        // detection and the chosen reader run on it.
        LoadPhoneBook(input, TNumberPlan{});
    }
}

}  // namespace
