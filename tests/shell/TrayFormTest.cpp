// The tray form: its menu, the start-up loop that opens the port, and the
// way out. Modal dialogs are answered by a timer, as a user would.
#include "shell/uMain.h"

#include "calls/MemoFrm.h"
#include "notify/DesktopNotifications.h"
#include "phonebook/PhoneBook.h"
#include "records/CallRecords.h"
#include "rtl/ComCodes.h"
#include "rtl/IniFile.h"
#include "serial/uComPort.h"
#include "setup/uComdlg.h"
#include "shell/Autostart.h"
#include "tests/support/Files.h"
#include "tests/support/ModalScript.h"
#include "tests/support/NotificationStandIn.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TtyWitness.h"
#include "ui/HelpViewer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using testing_support::accept;
using testing_support::ModalScript;
using testing_support::okay;
using testing_support::reject;

QString missingReason(const QString& path) {
    return "Das Gerät " + path +
           " ist nicht vorhanden; ist das Gerät angeschlossen und im Abschnitt [Ports] der Einstellungsdatei richtig "
           "eingetragen?";
}
const QString kNextStart = QStringLiteral("Die neuen Werte gelten ab dem nächsten Programmstart.");

// A step that notes what the setup dialog says under its fields ("" for a
// hidden line), then answers it with `then`.
ModalScript::Step notingSetupNote(std::vector<QString>& notes, ModalScript::Step then) {
    return [&notes, then = std::move(then)](QWidget* modal) {
        const auto* dialog = qobject_cast<Tcomdlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        notes.push_back(dialog->Note().isVisibleTo(dialog) ? dialog->Note().text() : QString());
        then(modal);
    };
}

class TrayFormTest : public ::testing::Test {
protected:
    void SetUp() override { devices().SetDevicePath(2, "/nonexistent/ttyMISSING"); }
    rtl::TPortDevices& devices() { return form.Core().Settings().PortDevices; }

    TTrayForm form;
};

TEST_F(TrayFormTest, MenuHoldsTheEightItemsInOrder) {
    QStringList captions;
    for (QAction* action : form.PopupMenu->actions())
        captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, QStringList({"&Anrufe...", "Anrufe &melden", "Mit der &Sitzung starten", "Einstellungen...",
                                     "&Beenden", "-", "&Hilfe", "&Info..."}));
    EXPECT_EQ(form.TrayIcon->contextMenu(), form.PopupMenu);
    EXPECT_EQ(form.Core().PortSettings().Comport, Com2);
}

TEST_F(TrayFormTest, PresentPortOpensWithoutAsking) {
    testing_support::PtyPair pty;
    devices().SetDevicePath(2, pty.slavePath());
    ModalScript script({});
    form.FormShow();
    EXPECT_TRUE(form.Core().PortState().Open);
    EXPECT_TRUE(script.seen().empty());
}

// One bad value in the settings file must not keep the good ones from the
// line, and the user hears which one it was.
TEST_F(TrayFormTest, RefusedStoredSettingIsReportedAndTheOthersApplied) {
    testing_support::PtyPair pty;
    devices().SetDevicePath(2, pty.slavePath());
    form.Core().Settings().Port.Baudrate = 9600;
    form.Core().Settings().Port.Databits = 3;
    ModalScript script({okay});
    form.FormShow();
    ASSERT_TRUE(form.Core().PortState().Open);
    EXPECT_EQ(script.seen(), std::vector<QString>{"Die Einstellung Datenbits = 3 (möglich sind 5 bis 8) nimmt der "
                                                  "Comport nicht an; die übrigen Einstellungen gelten."});
    EXPECT_EQ(testing_support::observeLine(pty.master()).baud, 9600u);
}

TEST_F(TrayFormTest, MissingPortLeadsIntoTheDialogThatSaysWhy) {
    std::vector<QString> notes;
    ModalScript script({notingSetupNote(notes, reject)});
    form.FormShow();
    EXPECT_FALSE(form.Core().PortState().Open);
    EXPECT_EQ(script.seen(), std::vector<QString>{"comdlg"});
    EXPECT_EQ(notes, std::vector<QString>{missingReason("/nonexistent/ttyMISSING")});
}

// Another port chosen that does not open either: the message and the
// dialog shown again both name that one.
TEST_F(TrayFormTest, ConfirmedMissingPortIsReportedAndAskedAgainWithTheNewReason) {
    devices().SetDevicePath(4, "/nonexistent/ttyGONE");
    std::vector<QString> notes;
    ModalScript script({notingSetupNote(notes,
                                        [](QWidget* modal) {
                                            modal->findChild<QComboBox*>("comportCombo")->setCurrentIndex(Com4);
                                            accept(modal);
                                        }),
                        okay, notingSetupNote(notes, reject)});
    form.FormShow();
    EXPECT_FALSE(form.Core().PortState().Open);
    EXPECT_EQ(script.seen(), (std::vector<QString>{"comdlg",
                                                   "Der angegebene Comport kann nicht geöffnet werden!\n" +
                                                       missingReason("/nonexistent/ttyGONE"),
                                                   "comdlg"}));
    EXPECT_EQ(notes,
              (std::vector<QString>{missingReason("/nonexistent/ttyMISSING"), missingReason("/nonexistent/ttyGONE")}));
}

// The program opens the port only at start. With the port open the dialog
// from the menu says nothing until a value changes; with the port closed
// it keeps saying why, about the port that was tried, whatever the boxes
// name since.
TEST_F(TrayFormTest, SettingsFromTheMenuSayWhyThePortIsClosedAndWhenValuesCount) {
    const auto changeParity = [](QWidget* modal) { modal->findChild<QComboBox*>("ParityBox")->setCurrentIndex(p_Odd); };
    const auto noteNow = [](QWidget* modal) {
        const QLabel& note = static_cast<Tcomdlg*>(modal)->Note();
        return note.isVisibleTo(modal) ? note.text() : QString();
    };
    std::vector<QString> notes;
    const auto changeAndCancel = [&](QWidget* modal) {
        changeParity(modal);
        notes.push_back(noteNow(modal));
        reject(modal);
    };

    {
        testing_support::PtyPair pty;
        devices().SetDevicePath(2, pty.slavePath());
        form.FormShow();
        ASSERT_TRUE(form.Core().PortState().Open);
        ModalScript script({notingSetupNote(notes, changeAndCancel)});
        form.Einstellungen1Click();
        form.FormClose();
    }
    EXPECT_EQ(notes, (std::vector<QString>{"", kNextStart}));

    notes.clear();
    TTrayForm closed;
    closed.Core().Settings().PortDevices.SetDevicePath(2, "/nonexistent/ttyMISSING");
    closed.Core().Settings().PortDevices.SetDevicePath(4, "/nonexistent/ttyGONE");
    ModalScript script({reject,
                        notingSetupNote(notes,
                                        [](QWidget* modal) {
                                            modal->findChild<QComboBox*>("comportCombo")->setCurrentIndex(Com4);
                                            accept(modal);
                                        }),
                        notingSetupNote(notes, changeAndCancel)});
    closed.FormShow();
    closed.Einstellungen1Click();
    closed.Einstellungen1Click();
    EXPECT_FALSE(closed.Core().PortState().Open);
    const QString why = missingReason("/nonexistent/ttyMISSING");
    EXPECT_EQ(notes, (std::vector<QString>{why, why, why + "\n" + kNextStart}));
}

TEST_F(TrayFormTest, PortChosenInTheDialogOpens) {
    testing_support::PtyPair pty;
    devices().SetDevicePath(3, pty.slavePath());
    ModalScript script({[](QWidget* modal) {
        modal->findChild<QComboBox*>("comportCombo")->setCurrentIndex(Com3);
        accept(modal);
    }});
    form.FormShow();
    EXPECT_TRUE(form.Core().PortState().Open);
    EXPECT_EQ(form.Core().PortSettings().Comport, Com3);
}

TEST_F(TrayFormTest, QuittingClosesThePortBeforeTheLoopEnds) {
    testing_support::PtyPair pty;
    devices().SetDevicePath(2, pty.slavePath());
    form.FormShow();
    bool portOpenAtClose = true;
    QObject::connect(&form, &TTrayForm::closed, [&] { portOpenAtClose = form.Core().PortState().Open; });
    form.Beenden1Click();
    EXPECT_FALSE(portOpenAtClose);
}

// The settings go in at start-up and out at tear-down, values changed
// during the run included.
TEST_F(TrayFormTest, SettingsAreLoadedAtCreationAndSavedAtDestruction) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath("Kalvorin.ini").toStdString();
    {
        TIniFile file(ini);
        file.WriteInteger("ComPort", "Baudrate", 9600);
        file.WriteBool("General", "FullLine", true);
    }
    form.FormCreate(std::vector<std::string>{"-i", ini});
    EXPECT_EQ(form.Core().IniFileName(), ini);
    EXPECT_EQ(form.Core().PortSettings().Baudrate, 9600);
    EXPECT_TRUE(form.Core().Settings().FFullLine);
    EXPECT_EQ(form.Core().Settings().CallsFileName, folder.filePath("Kalvorin.txt").toStdString());

    // The setup dialog changes the values of the run and the port alike.
    ModalScript script({[](QWidget* modal) {
        modal->findChild<QComboBox*>("StopBitsBox")->setCurrentText("20");
        accept(modal);
    }});
    form.Einstellungen1Click();
    EXPECT_EQ(form.Core().PortSettings().StopBits, 20);
    form.FormDestroy();
    TIniFile saved(ini);
    EXPECT_EQ(saved.ReadInteger("ComPort", "StopBits", 0), 20);
    EXPECT_EQ(saved.ReadInteger("ComPort", "Baudrate", 0), 9600);
    EXPECT_EQ(saved.ReadString("MemoForm", "FontFaceName", ""), "Courier New");
}

// What the user sees after an action on the tray icon or its menu: the
// calls window, the help, a dialog by its name, the end of the program, or
// nothing. A swapped or dropped connection shows up here.
QString whatTheUserSees(TTrayForm& form, const ModalScript& script, bool ended, const QStringList& notifications) {
    QStringList seen;
    for (const QString& notification : notifications)
        seen << "Benachrichtigung „" + notification + "“";
    if (form.CallsWindow() != nullptr && form.CallsWindow()->isVisible())
        seen << (form.CallsWindow()->isMinimized() ? "Anruffenster (minimiert)" : "Anruffenster");
    const bool helpShown = HelpViewer::instance() != nullptr && HelpViewer::instance()->isVisible();
    for (const QString& modal : script.seen())
        seen << (modal.startsWith("Die Hilfedatei") ? "Hilfe" : modal);
    if (helpShown)
        seen << "Hilfe";
    if (ended)
        seen << "Ende";
    if (AutostartEnabled(form.Core().IniFileName()))
        seen << "Autostart";
    return seen.join(", ");
}

QAction* menuItem(TTrayForm& form, const QString& caption) {
    for (QAction* action : form.PopupMenu->actions())
        if (action->text() == caption)
            return action;
    ADD_FAILURE() << "no menu item " << caption.toStdString();
    return nullptr;
}

TEST(TrayFormWiring, EachActionShowsWhatItSays) {
    using Reason = QSystemTrayIcon::ActivationReason;
    struct Case {
        const char* action;
        std::function<void(TTrayForm&)> act;
        QString sees;
    };
    const auto click = [](Reason reason) {
        return [reason](TTrayForm& form) { emit form.TrayIcon->activated(reason); };
    };
    const auto choose = [](const char* caption) {
        return [caption](TTrayForm& form) { menuItem(form, caption)->trigger(); };
    };
    // What the desktop's notification service (a stand-in, on a bus of the
    // case's own) was asked to show.
    QStringList notified;
    const auto callThenClickItsNotification = [&notified](TTrayForm& form) {
        QTemporaryDir folder;
        testing_support::writeFile(folder.filePath("Kontakte.vcf"),
                                   "BEGIN:VCARD\nVERSION:3.0\nFN:Erika Mustermann\nTEL:+49 30 1234567\nEND:VCARD\n");
        form.Core().SetPhoneBookSource(folder.filePath("Kontakte.vcf").toStdString(),
                                       TNumberPlan::FromSettings("49", "30"));
        NotificationStandIn desktop(folder.path());
        const QDBusConnection bus = QDBusConnection::connectToBus(desktop.busAddress(), "TrayFormWiring");
        form.Notifications->Attach(bus);
        menuItem(form, "Anrufe &melden")->trigger();
        ASSERT_TRUE(testing_support::waitFor(
            [&] {
                return form.Notifications->Present() && !form.Core().PhoneBook()->NamesInLine("0301234567").empty();
            },
            10s));
        for (const TCallEvent& event : TCallRecords().Read("15.12.26 10:20:31;RING;0;0301234567;030732456;SIP0;"))
            emit form.Core().callEvent(event);
        ASSERT_TRUE(desktop.waitForCalls(1, 10s));
        for (const QJsonObject& call : desktop.calls())
            notified << call["summary"].toString();
        desktop.click(desktop.calls().front()["id"].toInt());
        testing_support::waitFor([&] { return form.CallsWindow() != nullptr; }, 10s);
        QDBusConnection::disconnectFromBus("TrayFormWiring");
    };
    const Case cases[] = {
        {"double click on the icon", click(Reason::DoubleClick), "Anruffenster"},
        {"single click on the icon", click(Reason::Trigger), ""},
        {"right click on the icon", click(Reason::Context), ""},
        {"click on a call message", [](TTrayForm& form) { emit form.TrayIcon->messageClicked(); }, "Anruffenster"},
        // Qt reports a click on the icon while a message shows as a message
        // click too, just before the icon's activation.
        {"right click on the icon while a message shows",
         [](TTrayForm& form) {
             emit form.TrayIcon->messageClicked();
             emit form.TrayIcon->activated(Reason::Context);
         },
         ""},
        {"\"&Anrufe...\"", choose("&Anrufe..."), "Anruffenster"},
        {"\"Einstellungen...\"", choose("Einstellungen..."), "comdlg"},
        {"\"&Hilfe\"", choose("&Hilfe"), "Hilfe"},
        {"\"&Info...\"", choose("&Info..."), "AboutBox"},
        {"\"&Beenden\"", choose("&Beenden"), "Ende"},
        {"\"Mit der &Sitzung starten\"", choose("Mit der &Sitzung starten"), "Autostart"},
        {"\"Mit der &Sitzung starten\" twice",
         [&choose](TTrayForm& form) {
             choose("Mit der &Sitzung starten")(form);
             choose("Mit der &Sitzung starten")(form);
         },
         ""},
        // With "Anrufe &melden" on, also without a notification area.
        // Offscreen there is no display: a click builds no window nobody sees.
        {"a call, then a click on its notification", callThenClickItsNotification,
         "Benachrichtigung „Anruf von Erika Mustermann“"},
        {"a call, then a click on its notification with the calls window minimised",
         [&callThenClickItsNotification](TTrayForm& form) {
             form.Anrufe1Click();
             form.CallsWindow()->showMinimized();
             callThenClickItsNotification(form);
         },
         "Benachrichtigung „Anruf von Erika Mustermann“, Anruffenster"},
        {"a click on a call message with the calls window minimised",
         [](TTrayForm& form) {
             form.Anrufe1Click();
             form.CallsWindow()->showMinimized();
             emit form.TrayIcon->messageClicked();
         },
         "Anruffenster (minimiert)"},
        // Offscreen there is no display: a second start builds no window.
        {"second start", [](TTrayForm& form) { form.SecondStartClick(); }, ""},
        {"second start with the calls window open",
         [](TTrayForm& form) {
             form.Anrufe1Click();
             form.CallsWindow()->hide();
             form.SecondStartClick();
         },
         "Anruffenster"},
    };
    for (const Case& c : cases) {
        TTrayForm form;
        form.Core().Settings().PortDevices.SetDevicePath(2, "/nonexistent/ttyMISSING");
        bool ended = false;
        QObject::connect(&form, &TTrayForm::closed, [&] { ended = true; });
        ModalScript script({reject, okay});
        notified.clear();
        c.act(form);
        QTest::qWait(50);  // a message click waits for the end of its event
        EXPECT_EQ(whatTheUserSees(form, script, ended, notified), c.sees) << c.action;
        if (HelpViewer::instance() != nullptr)
            HelpViewer::instance()->hide();
        form.DestroyCallsWindow();
        SetAutostart(form.Core().IniFileName(), false);
    }
}

// A second start brings back a calls window the user had minimised: with
// no notification area it is the only way back to that logger.
TEST_F(TrayFormTest, ASecondStartRestoresAMinimisedCallsWindow) {
    form.Anrufe1Click();
    form.CallsWindow()->showMinimized();
    form.SecondStartClick();
    EXPECT_FALSE(form.CallsWindow()->isMinimized());
    EXPECT_TRUE(form.CallsWindow()->isVisible());
    form.DestroyCallsWindow();
}

// Every file below the run's private folders (home, configuration, data)
// and in the working folder, with its size and time.
QStringList filesAroundTheRun() {
    QStringList files;
    const QString runRoot = QFileInfo(QDir::homePath()).absolutePath();
    for (const QString& folder : {runRoot, QDir::currentPath()}) {
        const auto flags = folder == runRoot ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, flags); it.hasNext();) {
            const QFileInfo file(it.next());
            files << file.absoluteFilePath() + " " + QString::number(file.size()) + " " +
                         file.lastModified().toString(Qt::ISODateWithMs);
        }
    }
    files.sort();
    return files;
}

// A start that did not get as far as its settings (its settings folder
// could not be made) still names the settings file's name in the about box.
TEST_F(TrayFormTest, AboutBoxNamesTheSettingsFileAlsoWithoutSettings) {
    ASSERT_TRUE(form.Core().IniFileName().empty());
    QString shown;
    ModalScript script({[&](QWidget* modal) {
        shown = modal->findChild<QLabel*>(QStringLiteral("IniLabel"))->text();
        reject(modal);
    }});
    form.Info1Click();
    EXPECT_EQ(shown, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini");
}

// Without a settings file name (a start that did not get that far) the end
// writes no settings anywhere, not even changed ones to a default place;
// and with nothing received it creates no calls file either.
TEST_F(TrayFormTest, NoSettingsPathSavesNothing) {
    ASSERT_TRUE(form.Core().IniFileName().empty());
    form.Core().Settings().NotifyCalls = !form.Core().Settings().NotifyCalls;
    const QTemporaryDir folder;
    const QString calls = folder.filePath(QStringLiteral("Anrufe.txt"));
    form.Core().SetCallsFileName(calls.toStdString());
    const QStringList before = filesAroundTheRun();
    EXPECT_NO_THROW(form.FormDestroy());
    EXPECT_EQ(filesAroundTheRun(), before);
    EXPECT_FALSE(QFileInfo::exists(calls)) << "nothing was received";
}

// The offscreen platform has no notification area, as GNOME by default,
// and no display either.
TEST_F(TrayFormTest, WithoutANotificationAreaTheCallsWindowOffersTheMenu) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    form.ShowWithoutTray();
    EXPECT_EQ(form.CallsWindow(), nullptr) << "without a display nobody would see it";
    form.Anrufe1Click();
    TMemoForm* window = form.CallsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->MenuBtn, nullptr);
    QStringList captions;
    for (QAction* action : window->MenuBtn->menu()->actions())
        captions << action->text();
    EXPECT_EQ(captions, QStringList({"Anrufe &melden", "Mit der &Sitzung starten", "Einstellungen...", "&Info...",
                                     "&Hilfe", "&Beenden"}));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.CallsWindow(), nullptr);
    EXPECT_TRUE(form.TrayIcon != nullptr) << "the logger goes on";
}

}  // namespace
