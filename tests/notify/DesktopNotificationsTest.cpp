// Which requests go to the desktop's notification service for which call
// notices, the ids they replace, and which of its signals open the calls
// window. The service's answers are played by hand.
#include "notify/DesktopNotifications.h"

#include "tests/support/PtyPair.h"

#include "tests/support/NotificationStandIn.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Found by gtest next to the type, for its failure messages.
std::ostream& operator<<(std::ostream& out, const TNotifyRequest& request);
// Prints the replace id, summary, body, category and resident flag in braces, so that a failed
// EXPECT_EQ on vectors of requests shows every request field by field.
std::ostream& operator<<(std::ostream& out, const TNotifyRequest& request) {
    return out << "{" << request.ReplacesId << ", " << request.Summary.toStdString() << ", "
               << request.Body.toStdString() << ", " << request.Category.toStdString() << ", " << request.Resident
               << "}";
}

using namespace std::chrono_literals;

namespace {

// One thing that happens to the notifier.
struct Step {
    // Each kind drives exactly one notifier method in play: Show feeds the notice, Answer and
    // Close carry an id, and Fail, Forget and Markup carry nothing.
    enum Kind { Show, Answer, Fail, Close, Forget, Markup } kind;
    // Read only by Show steps; id is read only by Answer and Close steps.
    TCallNotice notice{};
    uint id = 0;
};

// A text-line notice: earlier is how many lines were folded into it before it, and merged marks it
// as the close of a burst, passed positionally to TCallNotice's brace initializer.
Step call(const char* title, const char* line, int earlier = 0, bool merged = false) {
    return {Step::Show, {title, line, earlier, merged}};
}
Step merged(const char* title, const char* line, int earlier) {
    return call(title, line, earlier, true);
}
// A call's notice: it rings, or (update) it was answered.
Step ringing(const char* key, const char* title, const char* line, bool update = false) {
    TCallNotice notice{title, line};
    notice.CallKey = key;
    notice.Category = "call.incoming";
    notice.Update = update;
    return {Step::Show, notice};
}
Step answered(const char* key, const char* title, const char* line) {
    return ringing(key, title, line, true);
}
// Plays the service answering the request under way with the id it gave the notification.
Step answer(uint id) {
    return {Step::Answer, {}, id};
}
// Plays the desktop reporting that it closed notification id.
Step closed(uint id) {
    return {Step::Close, {}, id};
}
// Steps without arguments: a request that failed, the service's ids forgotten as if it had
// restarted, and body markup turned on for the calls after it.
const Step fail{Step::Fail};
const Step serviceStartedAnew{Step::Forget};
const Step bodyMarkup{Step::Markup};

// Everything the notifier put out while a case's steps ran.
struct Played {
    std::vector<TNotifyRequest> sent;
    std::vector<QString> undelivered;  // as the tray would show them
    int callsWindowRequests = 0;
};

// Steps run strictly in list order, which matters because an Answer or Fail applies to whatever
// request is under way at that point.
void play(TNoticeRequests& notifier, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Show:
            notifier.Show(step.notice);
            break;
        case Step::Answer:
            notifier.Answered(step.id);
            break;
        case Step::Fail:
            notifier.Failed();
            break;
        case Step::Close:
            notifier.Closed(step.id);
            break;
        case Step::Forget:
            notifier.Forget();
            break;
        case Step::Markup:
            notifier.SetBodyMarkup(true);
            break;
        }
    }
}

// Wires one notifier to a Played: requests arrive through the send callback, and handed-back
// notices and window requests through signals. These are connected in the constructor, before any
// step runs.
struct Recorder {
    Played played;
    // played is declared first, so it already exists when the callback captured here first fills
    // it.
    TNoticeRequests notifier{[this](const TNotifyRequest& request) { played.sent.push_back(request); }};
    Recorder() {
        QObject::connect(&notifier, &TNoticeRequests::undelivered,
                         [this](const TCallNotice& notice) { played.undelivered.push_back(notice.Text()); });
        QObject::connect(&notifier, &TNoticeRequests::callsWindowRequested, [this] { ++played.callsWindowRequests; });
    }
};

const char* const kErika = "Anruf von Erika Mustermann";

// What the steps make the notifier send, and hand back for the tray.
struct RequestsCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<TNotifyRequest> sent;
    std::vector<QString> undelivered = {};
};

// Each case gets a fresh Recorder, so no id, waiting notice or markup setting carries from one
// case to the next; a failure names the case by its what.
template <size_t N>
void expectRequests(const RequestsCase (&cases)[N]) {
    for (const RequestsCase& c : cases) {
        Recorder recorder;
        play(recorder.notifier, c.steps);
        EXPECT_EQ(recorder.played.sent, c.sent) << c.what;
        EXPECT_EQ(recorder.played.undelivered, c.undelivered) << c.what;
    }
}

// Counts in these bodies add the merged notice's earlier lines to what the notification it
// replaces already held. For example, A is shown and answered as 7, then F with 4 earlier reads
// "und 5 weitere" (4 + A); then K with 2 earlier reads "und 8 weitere" (5 + F + 2). Once 7 is
// closed, F counts only its own 4.
TEST(DesktopNotifier, EachBurstKeepsToOneNotificationWhileTheDesktopShowsIt) {
    const RequestsCase cases[] = {
        {"one call: a new notification naming the caller, the line below",
         {call(kErika, "RING 0301234567")},
         {{0, kErika, "RING 0301234567"}}},
        {"the burst's merged notice replaces the one shown and counts its call too",
         {call(kErika, "RING A"), answer(7), merged("Anruf", "RING F", 4)},
         {{0, kErika, "RING A"}, {7, "Anruf", "RING F\nund 5 weitere"}}},
        {"a burst that goes on: each merged notice replaces it again, the count grows",
         {call("Anruf", "A"), answer(7), merged("Anruf", "F", 4), answer(7), merged(kErika, "K", 2)},
         {{0, "Anruf", "A"}, {7, "Anruf", "F\nund 5 weitere"}, {7, kErika, "K\nund 8 weitere"}}},
        {"a call after a quiet pause gets a notification of its own",
         {call("Anruf", "A"), answer(7), call(kErika, "B")},
         {{0, "Anruf", "A"}, {0, kErika, "B"}}},
        {"closed by the desktop: the merged notice is a new one, counting only what was not shown",
         {call("Anruf", "A"), answer(7), closed(7), merged("Anruf", "F", 4)},
         {{0, "Anruf", "A"}, {0, "Anruf", "F\nund 4 weitere"}}},
        {"another notification closed changes nothing",
         {call("Anruf", "A"), answer(7), closed(9), merged("Anruf", "F", 0)},
         {{0, "Anruf", "A"}, {7, "Anruf", "F\nund 1 weitere"}}},
        {"notices raised while a request is under way go out as one after its answer",
         {call("Anruf", "A"), merged("Anruf", "F", 4), merged(kErika, "K", 0), answer(7)},
         {{0, "Anruf", "A"}, {7, kErika, "K\nund 6 weitere"}}},
        {"a request that fails hands back its notice and those that waited for it, counting only them",
         {call("Anruf", "A"), answer(7), merged("Anruf", "F", 4), merged("Anruf", "K", 0), fail, call(kErika, "B")},
         {{0, "Anruf", "A"}, {7, "Anruf", "F\nund 5 weitere"}, {0, kErika, "B"}},
         {"K\nund 5 weitere"}},
        {"a service started anew knows none of the old ids",
         {call("Anruf", "A"), answer(7), serviceStartedAnew, merged("Anruf", "F", 4)},
         {{0, "Anruf", "A"}, {0, "Anruf", "F\nund 4 weitere"}}},
        {"a service that reads markup shows the line as it came; the summary is never markup",
         {bodyMarkup, call("Anruf von Müller & Söhne", "<b>R&D</b> 0301234567")},
         {{0, "Anruf von Müller & Söhne", "&lt;b&gt;R&amp;D&lt;/b&gt; 0301234567"}}},
    };
    // Each case is played on its own notifier.
    expectRequests(cases);
}

// Call notices carry a key and the incoming-call category, and these cases expect them never to
// share an id with the text-line burst or with one another.
TEST(DesktopNotifier, EachCallHasANotificationOfItsOwn) {
    // Every call notice is expected to go out with this category, and text lines with none.
    const char* const incoming = "call.incoming";
    const RequestsCase cases[] = {
        {"a burst of text lines never replaces a call's notification",
         {ringing("0", kErika, "0301234567"), answer(5), merged("Anruf", "X", 0)},
         {{0, kErika, "0301234567", incoming}, {0, "Anruf", "X"}}},
        {"a call's later notice replaces its own, whatever came between",
         {ringing("0", kErika, "a"), answer(5), call("Anruf", "T"), answer(6), answered("0", kErika, "a\nangenommen")},
         {{0, kErika, "a", incoming}, {0, "Anruf", "T"}, {5, kErika, "a\nangenommen", incoming}}},
        {"the answer to a call whose notification the user closed raises none",
         {ringing("0", kErika, "a"), answer(5), closed(5), answered("0", kErika, "a\nangenommen"),
          ringing("1", "Anruf", "b")},
         {{0, kErika, "a", incoming}, {0, "Anruf", "b", incoming}}},
        {"calls raised while a request is under way wait apart, a call's newest notice in its place",
         {ringing("0", kErika, "a"), ringing("1", "Anruf", "b"), answered("1", "Anruf", "b\nangenommen"), answer(5),
          answer(6)},
         {{0, kErika, "a", incoming}, {0, "Anruf", "b\nangenommen", incoming}}},
        {"a failed request hands back each call on its own, and the text lines as one",
         {ringing("0", kErika, "a"), call("Anruf", "T"), ringing("1", "Anruf", "b"), fail},
         {{0, kErika, "a", incoming}},
         {"a", "T", "b"}},
    };
    expectRequests(cases);
}

// A window request is expected only for the "default" action on an id the service answered, that
// is not closed and that has not been forgotten since.
TEST(DesktopNotifier, OnlyTheDefaultActionOfOurOwnShownNotificationsOpensTheCallsWindow) {
    struct Case {
        const char* what;
        std::vector<Step> before;
        uint id;
        const char* action;
        bool opens;
    };
    // Leaves ids 7 and 8 both answered and neither closed, so there are two notifications the
    // desktop still shows.
    const std::vector<Step> twoShown = {call("Anruf", "A"), answer(7), call("Anruf", "B"), answer(8)};
    // Takes the steps by value and appends, so twoShown stays unchanged for the cases after it.
    const auto then = [](std::vector<Step> steps, const Step& step) {
        steps.push_back(step);
        return steps;
    };
    const Case cases[] = {
        {"a click on the newest", twoShown, 8, "default", true},
        {"a click on an older one the desktop still shows", twoShown, 7, "default", true},
        {"another action", twoShown, 8, "reply", false},
        {"another program's notification", twoShown, 9, "default", false},
        {"one the desktop closed", then(twoShown, closed(7)), 7, "default", false},
        {"one shown by a service that has ended since", then(twoShown, serviceStartedAnew), 8, "default", false},
        {"one whose request is still under way", {call("Anruf", "A")}, 0, "default", false},
    };
    // ActionInvoked is called directly, as the service's signal would reach it; only the count of
    // window requests is checked.
    for (const Case& c : cases) {
        Recorder recorder;
        play(recorder.notifier, c.before);
        recorder.notifier.ActionInvoked(c.id, c.action);
        EXPECT_EQ(recorder.played.callsWindowRequests, c.opens ? 1 : 0) << c.what;
    }
}

// The bus side, against the stand-in service on a bus of the test's own.
class DesktopNotificationsOnABus : public ::testing::Test {
protected:
    void attach(NotificationStandIn& desktop) {
        notifications.Attach(QDBusConnection::connectToBus(desktop.busAddress(), "DesktopNotificationsOnABus"));
        notifications.SetEnabled(true);
        ASSERT_TRUE(testing_support::waitFor([&] { return notifications.Present(); }, 10s));
    }
    // Qt hands back an existing connection when a name is reused, so dropping the name here gives
    // the next test a connection of its own.
    void TearDown() override { QDBusConnection::disconnectFromBus("DesktopNotificationsOnABus"); }

    QTemporaryDir folder;
    TDesktopNotifications notifications;
};

// The second Show waits until Current() is nonzero, so that it replaces by the id the service
// gave; its body counts 2 earlier lines plus the one shown, hence "und 3 weitere".
TEST_F(DesktopNotificationsOnABus, SendsTheProgramsIconAndDefaultActionAndReplacesByTheServicesId) {
    NotificationStandIn desktop(folder.path());
    attach(desktop);
    notifications.Show({kErika, "RING 0301234567"});
    ASSERT_TRUE(desktop.waitForCalls(1, 10s));
    ASSERT_TRUE(testing_support::waitFor([&] { return notifications.Requests().Current() != 0; }, 10s));
    notifications.Show({"Anruf", "RING 0309999999", 2, true});
    ASSERT_TRUE(desktop.waitForCalls(2, 10s));
    const std::vector<QJsonObject> calls = desktop.calls();
    EXPECT_EQ(calls[0]["summary"], kErika);
    EXPECT_EQ(calls[0]["body"], "RING 0301234567");
    EXPECT_EQ(calls[0]["replaces_id"], 0);
    EXPECT_EQ(calls[0]["app_name"], "Kalvorin");
    EXPECT_EQ(calls[0]["app_icon"], "Kalvorin") << "the name it has in the icon theme once installed";
    EXPECT_EQ(calls[0]["image"], "48x48") << "and the picture itself, installed or not";
    EXPECT_EQ(calls[0]["actions"].toArray(), QJsonArray({"default", "Anrufe anzeigen"}));
    EXPECT_EQ(calls[1]["replaces_id"], calls[0]["id"]);
    EXPECT_EQ(calls[1]["body"], "RING 0309999999\nund 3 weitere");

    notifications.SetEnabled(false);
    ASSERT_TRUE(desktop.waitForCalls(3, 10s)) << "turned off, the notification shown goes";
    EXPECT_EQ(desktop.calls()[2]["close"], calls[0]["id"]);
}

// A hung service must not hold up the program: the request waits in the
// background, far longer than the test would.
TEST_F(DesktopNotificationsOnABus, AServiceThatDoesNotAnswerHoldsNothingUpAndItsNoticeComesBack) {
    NotificationStandIn desktop(folder.path(), /*silent=*/true);
    attach(desktop);
    std::vector<QString> undelivered;
    QObject::connect(&notifications.Requests(), &TNoticeRequests::undelivered,
                     [&](const TCallNotice& notice) { undelivered.push_back(notice.Text()); });
    // With an hour to wait, RING 1 stays under way for the whole test, so RING 2 waits behind it
    // instead of coming back.
    notifications.setAnswerTimeout(std::chrono::hours(1));
    notifications.Show({"Anruf", "RING 1"});
    ASSERT_TRUE(desktop.waitForCalls(1, 10s));
    notifications.Show({"Anruf", "RING 2", 0, true});
    EXPECT_TRUE(undelivered.empty());
    EXPECT_TRUE(notifications.Present()) << "slow is not gone";

    // Re-attaching on the same connection name hands back at once the notice waiting on the old
    // request; its body counts RING 1 as well as the lines before it. The short timeout then lets
    // RING 3, which is also never answered, come back within the test's wait.
    notifications.setAnswerTimeout(100ms);
    notifications.Attach(QDBusConnection::connectToBus(desktop.busAddress(), "DesktopNotificationsOnABus"));
    EXPECT_EQ(undelivered, std::vector<QString>{"RING 2\nund 1 weitere"})
        << "what waited for an answer from the earlier bus comes back at once";
    notifications.SetEnabled(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return notifications.Present(); }, 10s));
    notifications.Show({"Anruf", "RING 3"});
    EXPECT_TRUE(testing_support::waitFor([&] { return undelivered.size() == 2; }, 10s));
    EXPECT_EQ(undelivered.back(), "RING 3");
}

// Relies on the session bus being unreachable in the test environment, so after 100 ms the service
// is still absent.
TEST(DesktopNotifications, WithoutASessionBusTheServiceIsAbsent) {
    TDesktopNotifications notifications;
    notifications.Attach(QDBusConnection::sessionBus());  // the tests' is out of reach
    notifications.SetEnabled(true);
    testing_support::waitFor([] { return false; }, 100ms);
    EXPECT_FALSE(notifications.Present());
}

}  // namespace
