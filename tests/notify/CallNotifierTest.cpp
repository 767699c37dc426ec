// Call notifications: off unless turned on, one per completed line naming
// its callers, and at most one a second, lines that come faster merged into
// the next one, which shows the newest.
#include "notify/CallNotifier.h"

#include "phonebook/PhoneBook.h"

#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

struct Shown {
    QString title;
    QString text;
    bool merged = false;  // continues a burst
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.title.toStdString() << ": " << shown.text.toStdString() << (shown.merged ? " (merged)" : "");
}

class CallNotifierTest : public ::testing::Test {
protected:
    std::vector<Shown> shown;
    TCallNotifier notifier{[this](const TCallNotice& notice) {
        shown.push_back({notice.Title, notice.Text(), notice.Merged});
    }};
    // A line of no known record format.
    void textLine(const std::string& text) {
        TCallEvent line;
        line.text = text;
        notifier.CallEvent(line);
    }
};

TEST_F(CallNotifierTest, OffUntilTurnedOn) {
    EXPECT_FALSE(notifier.Enabled());
    textLine("RING 030 1234");
    EXPECT_TRUE(shown.empty());
}

TEST_F(CallNotifierTest, EachLineOnceAndABurstMerged) {
    notifier.setMinimumGap(300ms);
    notifier.SetEnabled(true);
    textLine("030 1234 \xe4");  // Windows-1252: a-umlaut
    EXPECT_EQ(shown, (std::vector<Shown>{{"Anruf", "030 1234 ä"}}));

    for (const char* line : {"030 1", "030 2", "030 3", "030 4", "030 5"})
        textLine(line);
    EXPECT_EQ(shown.size(), 1u) << "within the gap nothing more is raised";
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() == 2; }, 5s));
    EXPECT_EQ(shown.back(), (Shown{"Anruf", "030 5\nund 4 weitere", true})) << "the newest call, then how many more";

    testing_support::waitFor([] { return false; }, 400ms);
    EXPECT_EQ(shown.size(), 2u) << "nothing waits, nothing more comes";
    textLine(std::string("030 6\0", 6));
    EXPECT_EQ(shown.back(), (Shown{"Anruf", "030 6\u2400"})) << "after the gap a line is raised at once, as the list "
                                                                "shows it";
}

// Turned off, what waits goes; a merged notice starts the pause anew, so
// that the line after it waits as well.
TEST_F(CallNotifierTest, OffDropsWhatWaitsAndAMergedNoticeStartsThePauseAgain) {
    notifier.setMinimumGap(300ms);
    notifier.SetEnabled(true);
    textLine("A");
    textLine("B");
    notifier.SetEnabled(false);
    testing_support::waitFor([] { return false; }, 500ms);
    EXPECT_EQ(shown.size(), 1u) << "nothing waits once they are off";

    notifier.SetEnabled(true);
    testing_support::waitFor([] { return false; }, 400ms);
    textLine("C");
    textLine("D");
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() == 3; }, 5s));
    EXPECT_TRUE(shown.back().merged);
    textLine("E");
    EXPECT_EQ(shown.size(), 3u) << "the merged notice started the pause again";
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() == 4; }, 5s));
}

// Titles stay within what desktops show (about 200 bytes): a name as long
// as a vCard allows is cut, marked with an ellipsis.
TEST_F(CallNotifierTest, ALongNameIsCutInTheTitle) {
    notifier.SetCallerNames([](const TCallEvent&) { return std::vector<std::string>{std::string(1000, 'x') + "ä"}; });
    notifier.SetEnabled(true);
    TCallEvent ringing;
    ringing.kind = TCallEvent::Kind::Ringing;
    ringing.callId = "0";
    ringing.number = "0301234567";
    notifier.CallEvent(ringing);
    textLine("RING 0301234567");
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& notice : shown) {
        EXPECT_LE(notice.title.toUtf8().size(), 200) << notice.title.toStdString();
        EXPECT_TRUE(notice.title.endsWith(u'…')) << notice.title.toStdString();
    }
}

TEST_F(CallNotifierTest, CallersAreNamedFromThePhoneBook) {
    TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
    book.Add({"Erika Mustermann", {"030 1234567"}});
    book.Add({"Max Mustermann", {"+49 30 1234567"}});
    book.Add({"Zoë Öztürk", {"0170 2345678"}});
    notifier.SetCallerNames([&book](const TCallEvent& event) { return book.NamesInLine(event.text); });
    notifier.setMinimumGap(1ms);
    notifier.SetEnabled(true);
    const std::vector<Shown> expected = {
        {"Anruf von Erika Mustermann, Max Mustermann", "14.05.24 09:31 Tln 21 1234567"},
        {"Anruf von Zoë Öztürk", "RING 01702345678"},
        {"Anruf", "RING 0301111111"},  // unknown: the line as it came
    };
    for (const Shown& call : expected) {
        const size_t before = shown.size();
        textLine(call.text.toStdString());
        // Each call shown on its own before the next comes. A loaded machine
        // may end the gap late and show the call as a burst's end, which is
        // not what is looked at here.
        ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() > before; }, 5s));
        shown.back().merged = false;
    }
    EXPECT_EQ(shown, expected);
}

}  // namespace
