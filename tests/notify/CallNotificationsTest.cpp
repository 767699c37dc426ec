// Calls as the user meets them on the desktop: the records of a call monitor
// and a caller-ID modem, read by the records reader, announced by the
// notifier through the desktop's notification service on a bus of the
// test's own. Each case names every Notify call the service gets: which
// notification it replaces, its title, its text, its category, and whether
// it stays until the user closes it.
#include "notify/CallNotifier.h"
#include "notify/DesktopNotifications.h"

#include "phonebook/PhoneBook.h"
#include "records/CallRecords.h"
#include "records/TextNumbers.h"
#include "tests/support/NotificationStandIn.h"
#include "tests/support/PtyPair.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One line the device sends, and how many Notify calls the service has got
// once it is read (the next line waits for them).
struct Step {
    // One line from the device, without its line end.
    std::string line;
    // Counts all Notify calls since the case began. A 0 lets the next line follow at once, which
    // plays lines arriving together.
    size_t shownSoFar;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    // "new" or "replaces N" (N: the 1-based Notify call whose id it
    // replaces) | title | text | category | "stays" or "expires".
    std::vector<std::string> shown;
};

// Only two Notify calls arrive: the hang-up of an answered call changes nothing on screen.
const char* const kAnswered = "an answered call: announced when it rings, updated in place, the hang-up silent";

const Case kCases[] = {
    {kAnswered,
     {{"15.12.26 10:20:31;RING;0;0301234567;030732456;SIP0;", 1},
      {"15.12.26 10:20:35;CONNECT;0;4;0301234567;", 2},
      {"15.12.26 10:21:58;DISCONNECT;0;83;", 2}},
     {"new|Anruf von Erika Mustermann|0301234567 auf 030732456|call.incoming|expires",
      "replaces 1|Anruf von Erika Mustermann|0301234567 auf 030732456\nangenommen|call.incoming|expires"}},
    {"a missed call becomes a missed call's notification that stays",
     {{"15.12.26 10:20:31;RING;1;01761234567;030732456;SIP0;", 1}, {"15.12.26 10:20:41;DISCONNECT;1;0;", 2}},
     {"new|Anruf von Anna Schmidt|01761234567 auf 030732456|call.incoming|expires",
      "replaces 1|Verpasster Anruf von Anna Schmidt|01761234567 auf 030732456|call.unanswered|stays"}},
    {"an outgoing call raises nothing",
     {{"15.12.26 10:25:02;CALL;2;4;030732456;0301234567;SIP0;", 0},
      {"15.12.26 10:25:09;CONNECT;2;4;0301234567;", 0},
      {"15.12.26 10:26:00;DISCONNECT;2;51;", 0}},
     {}},
    {"overlapping calls, one withheld, each in a notification of its own; the own line names nobody",
     {{"15.12.26 10:30:00;RING;0;;030732456;SIP0;", 1},
      {"15.12.26 10:30:02;RING;1;0309999999;030732456;SIP0;", 2},
      {"15.12.26 10:30:05;CONNECT;1;5;0309999999;", 3},
      {"15.12.26 10:30:09;DISCONNECT;0;0;", 4},
      {"15.12.26 10:31:00;DISCONNECT;1;55;", 4}},
     {"new|Anruf (Rufnummer unterdrückt)|auf 030732456|call.incoming|expires",
      "new|Anruf von 0309999999|0309999999 auf 030732456|call.incoming|expires",
      "replaces 2|Anruf von 0309999999|0309999999 auf 030732456\nangenommen|call.incoming|expires",
      "replaces 1|Verpasster Anruf (Rufnummer unterdrückt)|auf 030732456|call.unanswered|stays"}},
    {"a one-ring call: the hang-up a moment later turns it into a missed call, nothing else",
     {{"15.12.26 10:40:00;RING;3;0301234567;030732456;SIP0;", 0}, {"15.12.26 10:40:00;DISCONNECT;3;0;", 2}},
     {"new|Anruf von Erika Mustermann|0301234567 auf 030732456|call.incoming|expires",
      "replaces 1|Verpasster Anruf von Erika Mustermann|0301234567 auf 030732456|call.unanswered|stays"}},
    {"the next call under the same id, while the last one's notification shows, gets one of its own",
     {{"15.12.26 10:50:00;RING;0;0301234567;030732456;SIP0;", 1},
      {"15.12.26 10:50:10;DISCONNECT;0;0;", 2},
      {"15.12.26 10:50:20;RING;0;01761234567;030732456;SIP0;", 3}},
     {"new|Anruf von Erika Mustermann|0301234567 auf 030732456|call.incoming|expires",
      "replaces 1|Verpasster Anruf von Erika Mustermann|0301234567 auf 030732456|call.unanswered|stays",
      "new|Anruf von Anna Schmidt|01761234567 auf 030732456|call.incoming|expires"}},
    {"held lines sent at once (a device after a drop): an id's next call does not swallow the last one's answer",
     {{"15.12.26 11:00:00;RING;0;0301234567;030732456;SIP0;", 0},
      {"15.12.26 11:00:05;CONNECT;0;4;0301234567;", 0},
      {"15.12.26 11:01:00;DISCONNECT;0;55;", 0},
      {"15.12.26 11:02:00;RING;0;01761234567;030732456;SIP0;", 3}},
     {"new|Anruf von Erika Mustermann|0301234567 auf 030732456|call.incoming|expires",
      "new|Anruf von Anna Schmidt|01761234567 auf 030732456|call.incoming|expires",
      "replaces 1|Anruf von Erika Mustermann|0301234567 auf 030732456\nangenommen|call.incoming|expires"}},
    {"a caller-ID block is one call, named from the book before the modem's name",
     {{"RING", 0},
      {"", 0},
      {"DATE = 1215", 0},
      {"TIME = 1020", 0},
      {"NMBR = 01761234567", 0},
      {"NAME = O", 1},
      {"RING", 1},
      {"RING", 1}},
     {"new|Anruf von Anna Schmidt|01761234567|call.incoming|expires"}},
};

// Shared phone book, own numbers and notifier. Each case brings its own notification service and
// bus connection.
class CallNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        book.Add({"Erika Mustermann", {"030 1234567"}});
        book.Add({"Anna Schmidt", {"0176 1234567"}});
        // The own number is in the book, yet the text shows the called number "030732456" unnamed.
        book.Add({"Zuhause", {"030 732456"}});
        // Callers are named from the book, with the own numbers passed along.
        notifier.SetCallerNames([this](const TCallEvent& event) { return NamesOfCaller(book, event.number, own); });
        // The 300 ms gap is why the final pause in each case waits 700 ms.
        notifier.setMinimumGap(300ms);
        notifier.SetEnabled(true);
    }
    // Drops the named connection even when an ASSERT ended the case before its own disconnect.
    void TearDown() override { QDBusConnection::disconnectFromBus("CallNotifications"); }

    // The Notify calls as the cases write them.
    static std::vector<std::string> described(const std::vector<QJsonObject>& calls) {
        // Maps each notification id to the 1-based Notify call that got it. If call 1 got id 7, a
        // later replaces_id of 7 reads "replaces 1". An id that comes back again points to its
        // latest call.
        std::map<int, size_t> callOfId;
        std::vector<std::string> lines;
        for (const QJsonObject& call : calls) {
            const int replaces = call["replaces_id"].toInt();
            const std::string how = replaces == 0 ? "new" : "replaces " + std::to_string(callOfId[replaces]);
            callOfId[call["id"].toInt()] = lines.size() + 1;
            lines.push_back(how + "|" + call["summary"].toString().toStdString() + "|" +
                            call["body"].toString().toStdString() + "|" + call["category"].toString().toStdString() +
                            "|" + (call["expire_timeout"].toInt() == 0 ? "stays" : "expires"));
        }
        return lines;
    }

    // Country code 49 and area code 30, so the book's "030 1234567" matches the device's
    // "0301234567".
    TPhoneBook book{TNumberPlan::FromSettings("49", "30")};
    TOwnNumbers own{"030 732456", TNumberPlan::FromSettings("49", "30")};
    TDesktopNotifications notifications;
    TCallNotifier notifier{[this](const TCallNotice& notice) { notifications.Show(notice); }};
};

TEST_F(CallNotifications, EachCallKeepsToOneNotificationThatFollowsIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh folder, service and connection per case, so one case's Notify calls never count
        // in the next.
        const QTemporaryDir folder;
        NotificationStandIn desktop(folder.path());
        notifications.Attach(QDBusConnection::connectToBus(desktop.busAddress(), "CallNotifications"));
        notifications.SetEnabled(true);
        // Lines are sent only once the service is present. Otherwise the first notifications could
        // go nowhere.
        ASSERT_TRUE(testing_support::waitFor([&] { return notifications.Present(); }, 10s));
        // A fresh reader per case, so an unfinished caller-ID block cannot run into the next case.
        TCallRecords records;
        for (const Step& step : c.steps) {
            for (const TCallEvent& event : records.Read(step.line))
                notifier.CallEvent(event);
            // Waits until the service holds the step's total before the next line is read.
            ASSERT_TRUE(desktop.waitForCalls(step.shownSoFar, 10s)) << step.line;
        }
        // What waits for a call's pause has come by now, and nothing more.
        testing_support::waitFor([] { return false; }, 700ms);
        EXPECT_EQ(described(desktop.calls()), c.shown);
        // Frees the connection name so the next case can connect under it again.
        QDBusConnection::disconnectFromBus("CallNotifications");
    }
}

}  // namespace
