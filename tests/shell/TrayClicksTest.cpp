// Which click opens the calls window, and how the program learns which
// kind of notification area it has.
#include "shell/TrayClicks.h"

#include "tests/support/PtyPair.h"
#include "tests/support/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Each case pairs an activation reason with the tray's click kind and the expected result of
// OpensCallsWindow: under SingleAndDouble only the double click opens, under SingleOnly both
// Trigger and DoubleClick open, and in these cases Context and MiddleClick do not.
TEST(TrayClicks, TheDoubleClickOrWhereThereIsNoneTheSingleOneOpensTheCalls) {
    using Reason = QSystemTrayIcon::ActivationReason;
    struct Case {
        Reason reason;
        TrayClicks clicks;
        bool opens;
    };
    const Case cases[] = {
        {Reason::DoubleClick, TrayClicks::SingleAndDouble, true}, {Reason::Trigger, TrayClicks::SingleAndDouble, false},
        {Reason::Trigger, TrayClicks::SingleOnly, true},          {Reason::DoubleClick, TrayClicks::SingleOnly, true},
        {Reason::Context, TrayClicks::SingleOnly, false},         {Reason::MiddleClick, TrayClicks::SingleOnly, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpensCallsWindow(c.reason, c.clicks), c.opens) << c.reason << " " << int(c.clicks);
}

// A StatusNotifierItem watcher as desktops run one, on a connection of its
// own.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    explicit Watcher(bool hostRegistered) : hostRegistered_(hostRegistered) {}
    bool hostRegistered() const { return hostRegistered_; }

private:
    // Served over D-Bus as the IsStatusNotifierHostRegistered property, which is what the program
    // reads.
    bool hostRegistered_;
};

// The answer comes through the event loop, never while the question is
// asked: a watcher that hangs holds up nothing.
TEST(TrayClicks, TheWatcherIsAskedWithoutWaitingForItsAnswer) {
    struct Case {
        const char* what;
        std::optional<bool> hostRegistered;  // none: no watcher on the bus
        std::optional<TrayClicks> answer;
    };
    // Only a watcher with a registered host gives SingleOnly; in the other two cases the callback
    // is expected not to run, so answer stays empty.
    const Case cases[] = {
        {"a host in the watcher", true, TrayClicks::SingleOnly},
        {"a watcher without a host", false, std::nullopt},
        {"no watcher", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir folder;
        // A fresh private bus in its own folder for each case, so a watcher registered in one case
        // cannot be seen in the next.
        const testing_support::PrivateSessionBus bus(folder.path());
        ASSERT_FALSE(bus.address().isEmpty());
        QDBusConnection desktop = QDBusConnection::connectToBus(bus.address(), QStringLiteral("desktop"));
        // Built in every case; value_or(false) only feeds the constructor, and the object is
        // exported only when the case has a watcher.
        Watcher watcher(c.hostRegistered.value_or(false));
        if (c.hostRegistered) {
            ASSERT_TRUE(desktop.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                               QDBusConnection::ExportAllProperties));
            ASSERT_TRUE(desktop.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        }
        QDBusConnection program = QDBusConnection::connectToBus(bus.address(), QStringLiteral("program"));
        QObject context;
        std::optional<TrayClicks> answer;
        bool asked = false;
        DetectTrayClicks(program, &context, [&](TrayClicks clicks) {
            answer = clicks;
            asked = true;
        });
        // Checked before any event loop has run, so a callback run synchronously inside
        // DetectTrayClicks fails here.
        EXPECT_FALSE(asked) << "answered while asking";
        // Waits 10s when an answer is due, but only 500ms when none is, because a missing answer
        // can only be shown by waiting.
        testing_support::waitFor([&] { return asked; }, c.answer ? 10s : 500ms);
        EXPECT_EQ(answer, c.answer);
        desktop.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        // connectToBus hands back an existing connection of the same name, so both names are
        // released before the next case connects to its new bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
}

}  // namespace

#include "TrayClicksTest.moc"
