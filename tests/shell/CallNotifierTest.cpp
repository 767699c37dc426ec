// Call notifications: off unless turned on, one per completed line, and at
// most one a second, lines that come faster merged into the next one.
#include "shell/CallNotifier.h"

#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// One raised notification, compared member by member so a whole list of them can be checked with
// one EXPECT_EQ.
struct Shown {
    QString title;
    QString text;
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown in a failed expectation as "title: text".
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.title.toStdString() << ": " << shown.text.toStdString();
}

class CallNotifierTest : public ::testing::Test {
protected:
    std::vector<Shown> shown;
    // The callback records each notification in `shown` instead of raising it, so the tests read
    // what would have appeared.
    TCallNotifier notifier{[this](const QString& title, const QString& text) { shown.push_back({title, text}); }};
};

TEST_F(CallNotifierTest, OffUntilTurnedOn) {
    EXPECT_FALSE(notifier.Enabled());
    notifier.LineCompleted("RING 030 1234");
    EXPECT_TRUE(shown.empty());
}

TEST_F(CallNotifierTest, EachLineOnceAndABurstMerged) {
    // A short gap keeps the test quick; the 5 s wait below still allows for a slow machine.
    notifier.setMinimumGap(300ms);
    notifier.SetEnabled(true);
    notifier.LineCompleted("030 1234 \xe4");  // Windows-1252: a-umlaut
    EXPECT_EQ(shown, (std::vector<Shown>{{"Anruf", "030 1234 ä"}}));

    // All five come within the gap after the first line, so none is raised now; once the gap ends,
    // the last is raised with a count of the other four.
    for (const char* line : {"030 1", "030 2", "030 3", "030 4", "030 5"})
        notifier.LineCompleted(line);
    EXPECT_EQ(shown.size(), 1u) << "within the gap nothing more is raised";
    ASSERT_TRUE(testing_support::waitFor([&] { return shown.size() == 2; }, 5s));
    EXPECT_EQ(shown.back(), (Shown{"Anruf", "030 5\nund 4 weitere"})) << "the newest call, then how many more";

    // The condition is never true, so this waits the full 400 ms, longer than the gap, to show
    // that nothing was left queued.
    testing_support::waitFor([] { return false; }, 400ms);
    EXPECT_EQ(shown.size(), 2u) << "nothing waits, nothing more comes";
    // The explicit length 6 keeps the trailing NUL byte, which the text then shows as U+2400.
    notifier.LineCompleted(std::string("030 6\0", 6));
    EXPECT_EQ(shown.back(), (Shown{"Anruf", "030 6\u2400"})) << "after the gap a line is raised at once, as the list "
                                                                "shows it";
}

}  // namespace
