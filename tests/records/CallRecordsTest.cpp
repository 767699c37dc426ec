// The records of call monitors, caller-ID modems and telephone systems read
// as calls, and text lines that name nobody by a date, a duration or the
// user's own number.
#include "records/CallRecords.h"
#include "records/TextNumbers.h"

#include "phonebook/PhoneBook.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Kind = TCallEvent::Kind;

namespace {

// The parts of an event a case names: kind, call id, number, own number or
// extension, duration.
std::string brief(const TCallEvent& e) {
    // Indexed by the numeric value of kind, so these names must stay in the same order as
    // TCallEvent::Kind; the expected strings below depend on this spelling.
    static const char* const kinds[] = {"ringing", "dialing", "answered", "ended", "missed", "text"};
    // A withheld caller prints "withheld" instead of its number, so a withheld call and a call
    // with an empty number look different. The modem-3 case expects two spaces where the empty
    // number stands.
    std::string text = std::string(kinds[static_cast<int>(e.kind)]) + " " + e.callId + " " +
                       (e.withheld ? "withheld" : e.number) + " own=" + e.ownNumber + " ext=" + e.extension;
    if (!e.name.empty())
        text += " name=" + e.name;
    // Only a duration of zero or more is printed. Ringing, dialing and answered events print no
    // seconds, while a missed call prints "0s", so those events carry a negative value.
    if (e.durationSeconds >= 0)
        text += " " + std::to_string(e.durationSeconds) + "s";
    // A text line throws away everything built above and keeps only "text " plus the line, so the
    // other fields never matter for text events.
    if (e.kind == Kind::TextLine)
        text = "text " + e.text;
    return text;
}

// All lines go through the one TCallRecords in order, and the events each line returns are
// flattened. State carries from line to line: a DISCONNECT line has no number, yet its ended event
// still shows the number and own number of the earlier RING.
std::vector<std::string> readAll(TCallRecords& records, const std::vector<std::string>& lines) {
    std::vector<std::string> events;
    for (const std::string& line : lines)
        for (const TCallEvent& e : records.Read(line))
            events.push_back(brief(e));
    return events;
}

// One case: a label for the trace, the format the reader is built with, the input lines in order,
// and the brief() strings expected in order.
struct Sequence {
    const char* what;
    TLineFormat format;
    std::vector<std::string> lines;
    std::vector<std::string> events;
};

// A DISCONNECT that follows a CONNECT gives ended with the last field as seconds (83 gives 83s).
// One with no CONNECT before it gives missed with 0s. An SMDR duration of 00:01:23 gives 83s and
// 00:02:00 gives 120s. Under Auto, unreadable lines come back as text and blank lines give
// nothing. A chosen format turns lines it cannot read into nothing at all.
const std::vector<Sequence> kSequences = {
    {"call monitor: answered",
     TLineFormat::Auto,
     {"15.12.26 10:20:31;RING;0;01761234567;030732456;SIP0;", "15.12.26 10:20:35;CONNECT;0;4;01761234567;",
      "15.12.26 10:21:58;DISCONNECT;0;83;"},
     {"ringing 0 01761234567 own=030732456 ext=", "answered 0 01761234567 own=030732456 ext=4",
      "ended 0 01761234567 own=030732456 ext=4 83s"}},
    {"call monitor: missed, and the own number is never the caller",
     TLineFormat::CallMonitor,
     {"15.12.26 10:20:31;RING;1;0301234567;030732456;SIP0;", "15.12.26 10:20:41;DISCONNECT;1;0;"},
     {"ringing 1 0301234567 own=030732456 ext=", "missed 1 0301234567 own=030732456 ext= 0s"}},
    {"call monitor: outgoing",
     TLineFormat::Auto,
     {"15.12.26 10:25:02;CALL;2;4;030732456;0891234567;SIP0;", "15.12.26 10:25:09;CONNECT;2;4;0891234567;",
      "15.12.26 10:26:00;DISCONNECT;2;51;"},
     {"dialing 2 0891234567 own=030732456 ext=4", "answered 2 0891234567 own=030732456 ext=4",
      "ended 2 0891234567 own=030732456 ext=4 51s"}},
    {"call monitor: withheld and overlapping",
     TLineFormat::Auto,
     {"15.12.26 10:30:00;RING;0;;030732456;SIP0;", "15.12.26 10:30:02;RING;1;040998877;030732457;SIP1;",
      "15.12.26 10:30:05;CONNECT;1;5;040998877;", "15.12.26 10:30:09;DISCONNECT;0;0;",
      "15.12.26 10:31:00;DISCONNECT;1;55;"},
     {"ringing 0 withheld own=030732456 ext=", "ringing 1 040998877 own=030732457 ext=",
      "answered 1 040998877 own=030732457 ext=5", "missed 0 withheld own=030732456 ext= 0s",
      "ended 1 040998877 own=030732457 ext=5 55s"}},
    {"SMDR: in answered, in missed, out",
     TLineFormat::Smdr,
     {"2026/12/15 10:20:31,00:01:23,5,01761234567,I,203,203,,0,1000123,0,E203,Anna Schmidt,T9001,Line 1.1,0,0",
      "2026/12/15 10:22:00,00:00:00,20,0301234567,I,204,204,,0,1000124,0,E204,,T9002,Line 1.2,0,0",
      "2026/12/15 10:25:00,00:02:00,0,203,O,0891234567,0891234567,,0,1000125,0,E203,,T9001,Line 1.1,0,0"},
     {"ringing 1000123 01761234567 own=203 ext=", "answered 1000123 01761234567 own=203 ext=203",
      "ended 1000123 01761234567 own=203 ext=203 83s",
      "ringing 1000124 0301234567 own=204 ext=", "missed 1000124 0301234567 own=204 ext= 0s",
      "dialing 1000125 0891234567 own= ext=203", "ended 1000125 0891234567 own= ext=203 120s"}},
    {"Asterisk Master.csv: missed",
     TLineFormat::Auto,
     {"\"\",\"01761234567\",\"200\",\"from-trunk\",\"\"\"Erika\"\" <01761234567>\",\"SIP/trunk-01\",\"\",\"Dial\","
      "\"SIP/200\",\"2026-12-15 10:20:31\",\"\",\"2026-12-15 10:20:51\",\"20\",\"0\",\"NO ANSWER\",\"DOCUMENTATION\","
      "\"1702632031.5\""},
     {"ringing 1702632031.5 01761234567 own=200 ext= name=Erika",
      "missed 1702632031.5 01761234567 own=200 ext= name=Erika 0s"}},
    {"text lines stay text lines; blank lines are nothing",
     TLineFormat::Auto,
     {"RING 0301234567", "   ", "15.12.26 10:20:31;BOGUS;0;"},
     {"text RING 0301234567", "text 15.12.26 10:20:31;BOGUS;0;"}},
    {"a chosen format leaves other lines alone",
     TLineFormat::CallMonitor,
     {"RING 0301234567", "NMBR = 0301234567"},
     {}},
};

// Each sequence gets a fresh reader, so no open call or call id carries over from one case into
// the next.
TEST(CallRecords, FormatLinesBecomeCallEvents) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        TCallRecords records(s.format);
        EXPECT_EQ(readAll(records, s.lines), s.events);
    }
}

// A caller-ID block is one call, announced once with its number and name,
// whichever RINGs follow; a RING after a long silence is the next call.
TEST(CallRecords, ACallerIdBlockIsOneCall) {
    // A clock that only the test moves: the reader takes its time from the lambda. The 30s steps
    // below are what make the next RING start a new call rather than continue the last one.
    auto now = std::chrono::steady_clock::time_point{};
    TCallRecords records(TLineFormat::Auto, [&] { return now; });
    // The whole block gives one event. The first RING opens it, NMBR and NAME fill it in, and the
    // later RINGs of the same call add nothing. Calls without an id of their own are numbered
    // modem-1, modem-2 and so on.
    EXPECT_EQ(readAll(records, {"RING", "", "DATE = 1215", "TIME = 1020", "NMBR = 01761234567", "NAME = ERIKA M",
                                "RING", "RING"}),
              std::vector<std::string>{"ringing modem-1 01761234567 own= ext= name=ERIKA M"});
    now += 30s;
    // A NMBR of P is read as withheld. It prints "withheld", not the letter.
    EXPECT_EQ(readAll(records, {"RING", "DATE = 1215", "TIME = 1021", "NMBR = P", "NAME = P", "RING"}),
              std::vector<std::string>{"ringing modem-2 withheld own= ext="});
    now += 30s;
    // A NMBR of O is not withheld: the number stays empty, which prints as two spaces.
    EXPECT_EQ(readAll(records, {"RING", "NMBR = O", "NAME = O"}),
              std::vector<std::string>{"ringing modem-3  own= ext="});
    now += 30s;
    // A +CLIP line can bring the number before any RING; the RINGs after it belong to the same
    // call.
    EXPECT_EQ(readAll(records, {"+CLIP: \"03012345678\",129,\"\",,\"\",0", "RING", "RING"}),
              std::vector<std::string>{"ringing modem-4 03012345678 own= ext="});
    now += 30s;
    EXPECT_EQ(readAll(records, {"RING", "RING", "RING"}), std::vector<std::string>{"ringing modem-5  own= ext="})
        << "without caller ID the second ring announces the call";
    now += 30s;
    // A block that has a number but no line after it yet gives nothing. Only EndOfStream hands out
    // the pending call.
    EXPECT_EQ(readAll(records, {"RING", "NMBR = 0401234567"}), std::vector<std::string>{});
    EXPECT_EQ(brief(records.EndOfStream().at(0)), "ringing modem-6 0401234567 own= ext=")
        << "a block cut off by the end of the stream is still the call";
}

// Matching ignores case and surrounding blanks. Unknown text falls back to Auto instead of
// failing.
TEST(CallRecords, LineFormatSettingText) {
    EXPECT_EQ(LineFormatFromText("CallMonitor"), TLineFormat::CallMonitor);
    EXPECT_EQ(LineFormatFromText(" smdr "), TLineFormat::Smdr);
    EXPECT_EQ(LineFormatFromText("modem"), TLineFormat::Modem);
    EXPECT_EQ(LineFormatFromText("text"), TLineFormat::Text);
    EXPECT_EQ(LineFormatFromText("irgendwas"), TLineFormat::Auto);
}

// A book whose entries would be named by a careless look-up: 4-digit local
// numbers, the user's own line, a year.
TPhoneBook smallTownBook() {
    // Each entry below shares its digits with something in the test lines that is not a phone
    // number: a duration field, a DATE value, a year, a cost, or the user's own line written with
    // the area code 38851.
    TPhoneBook book(TNumberPlan::FromSettings("49", "38851"));
    book.Add({"Nachbar Achtzehn", {"1843"}});
    book.Add({"Nachbar Zwölf", {"1215"}});
    book.Add({"Jahr", {"2026"}});
    book.Add({"Zuhause", {"038851 7788"}});
    book.Add({"Datum", {"121526"}});
    book.Add({"Erika Mustermann", {"0301234567"}});
    return book;
}

TEST(TextNumbers, DatesDurationsShortFieldsAndOwnNumbersNameNobody) {
    const TPhoneBook book = smallTownBook();
    // Parsed against the book's plan, so the local 7788 is the same line as the "038851 7788"
    // entry. That is why "RING 038851 7788" names nobody.
    const TOwnNumbers own("7788, +49 30 5555555", book.Plan());
    const struct {
        const char* line;
        std::vector<std::string> names;
    } cases[] = {
        {"15.12.26 10:20:31;DISCONNECT;1;1843;", {}},
        {"DATE = 1215", {}},
        {"Anruf 2026 von 0301234567", {"Erika Mustermann"}},
        {"12/15/26 0301234567", {"Erika Mustermann"}},
        {"2026-12-15 Dauer 00:01:23", {}},
        {"Dauer 0'05 Einheiten 12", {}},
        {"Kosten 121526 ct", {}},
        {"RING 038851 7788", {}},
        {"Nebenstelle 112", {}},
    };
    // Each line is scanned for numbers. Only 0301234567 may name someone, even when a year or a
    // date stands beside it on the same line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NamesInText(book, c.line, own), c.names);
    }
    EXPECT_TRUE(NamesOfCaller(book, "0388517788", own).empty()) << "the own line never names the caller";
    // An empty number names nobody, whatever the book holds.
    EXPECT_TRUE(NamesOfCaller(book, "", own).empty());
    EXPECT_EQ(NamesOfCaller(book, "0301234567", own), std::vector<std::string>{"Erika Mustermann"});
}

}  // namespace
