// The setup dialog, driven while it runs modally: each test acts on the
// dialog from a timer as soon as it is the active modal widget.
#include "setup/uComdlg.h"

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TtyWitness.h"
#include "ui_uComdlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One snapshot of the five line settings, compared field by field through the defaulted ==; the
// fields are plain integers so tables can hold enum constants and numbers outside them, such as
// 255.
struct Values {
    int comport;
    int32_t baudrate;
    int32_t stopBits;
    int32_t databits;
    int parity;
    bool operator==(const Values&) const = default;
};

// Lets gtest print both sides of a failed EXPECT_EQ on Values as readable settings rather than
// bytes.
std::ostream& operator<<(std::ostream& out, const Values& v) {
    return out << "{port " << v.comport << ", " << v.baudrate << " baud, stop " << v.stopBits << ", data " << v.databits
               << ", parity " << v.parity << "}";
}

// Reads back through the port's getters, so a check sees what StoreSettings left in the port, not
// what the dialog displayed.
Values valuesOf(const tComPort& port) {
    return {port.Comport(), port.Baudrate(), port.StopBits(), port.Databits(), port.Parity()};
}

// Casts the port number and parity to the port's enum types; SetUp and the looping tests use it to
// put the port back to kStart.
void assign(tComPort& port, const Values& v) {
    port.setComport(static_cast<tPort>(v.comport));
    port.setBaudrate(v.baudrate);
    port.setStopBits(v.stopBits);
    port.setDatabits(v.databits);
    port.setParity(static_cast<tParity>(v.parity));
}

using DialogAction = std::function<void(Tcomdlg& dialog, Ui::Tcomdlg& form)>;

// Button1 is the "&Ok" button, as the form test checks, so this ends the dialog the way a user
// confirming it would.
void confirm(Tcomdlg&, Ui::Tcomdlg& form) {
    form.Button1->click();
}

// Runs the dialog on the port's values, as the program's setup does, and
// does `act` to it once it is shown. `act` must end
// the dialog; a dialog left open fails the test instead of hanging it.
bool runSetup(tComPort& port, const DialogAction& act, const TSetupNote& note = {}) {
    // The single-shot timers below use this object as their context, so a poll still queued when
    // runSetup returns is dropped along with it.
    QObject timers;  // cancels a pending poll when the dialog never showed
    // The dialog is only the active modal widget once Setup's modal loop is running, so the
    // callback checks again every 5 ms until it finds a Tcomdlg; it reschedules itself through the
    // std::function it is stored in.
    std::function<void()> whenShown = [&] {
        auto* dialog = qobject_cast<Tcomdlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(5, &timers, whenShown);
            return;
        }
        act(*dialog, dialog->form());
        // An action that returns without closing the dialog is recorded as a failure, and done(-1)
        // ends the modal loop so that Setup returns and the test goes on.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the action left the dialog open";
            dialog->done(-1);
        }
    };
    // Queued before Setup blocks, so it first fires inside the dialog's own event loop.
    QTimer::singleShot(0, &timers, whenShown);
    // Setup edits a copy of the settings, and the copy is written back whatever the outcome; the
    // cancel tests therefore depend on Setup leaving `settings` untouched when the dialog is not
    // confirmed.
    tPortSettings settings = port.Settings();
    const bool confirmed = Setup(settings, port.PortDevices(), note);
    port.StoreSettings(settings);
    return confirmed;
}

// Not the design values, so that a value reset to its default shows.
constexpr Values kStart{Com4, 9600, 20, 7, p_Even};

// Every test that uses this fixture starts from kStart, on a port built with no owner.
class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { assign(port, kStart); }

    tComPort port{nullptr};
};

// Confirming without changes must store the five values exactly, which shows that the dialog shows
// each value and reads each one back unchanged.
TEST_F(SetupDialogTest, OkWithoutChangesKeepsEveryValue) {
    EXPECT_TRUE(runSetup(port, confirm));
    EXPECT_EQ(valuesOf(port), kStart);
}

// The edits to port, baud rate and parity would change the port if they were taken over; both
// endings must return false and drop all of them.
TEST_F(SetupDialogTest, CancelAndCloseBoxTakeNothingOver) {
    const std::vector<std::pair<const char*, DialogAction>> endings = {
        {"Abbruch", [](Tcomdlg&, Ui::Tcomdlg& form) { form.Button2->click(); }},
        {"close box", [](Tcomdlg& dialog, Ui::Tcomdlg&) { dialog.close(); }},
    };
    // Both endings run on the same port without a reset, so the second one is only meaningful
    // while the first leaves kStart in place.
    for (const auto& [name, end] : endings) {
        const bool result = runSetup(port, [&](Tcomdlg& dialog, Ui::Tcomdlg& form) {
            form.comportCombo->setCurrentIndex(0);
            form.baudcombo->setCurrentText("1200");
            form.ParityBox->setCurrentIndex(0);
            end(dialog, form);
        });
        EXPECT_FALSE(result) << name;
        EXPECT_EQ(valuesOf(port), kStart) << name;
    }
}

// One confirmed edit: a label for messages, the edit made before Ok, the result expected from
// Setup, and the values expected in the port afterwards.
struct ConfirmedEdit {
    const char* what;
    std::function<void(Ui::Tcomdlg&)> edit;
    bool result;
    Values expected;
};

// The fields are read from top to bottom, and reading stops at the first bad one. With "letters as
// baud rate after COM3", index 2 stores Com3, "schnell" is refused, Setup returns false and baud
// rate, stop bits, data bits and parity stay at kStart.
TEST_F(SetupDialogTest, ConfirmedEditsAreTakenOverInOrderUntilABadNumber) {
    const std::vector<ConfirmedEdit> cases = {
        {"baud rate without an entry",
         [](Ui::Tcomdlg& f) { f.baudcombo->setCurrentText("19200"); },
         true,
         {Com4, 19200, 20, 7, p_Even}},
        {"entries picked from every list",
         [](Ui::Tcomdlg& f) {
             // Index 0 is "COM1:", baud entry 9 is "115200", stop entry 1 is "15", data entry 4 is
             // "8" and parity entry 3 is "Mark", which give the expected Com1, 115200, 15, 8,
             // p_mark.
             f.comportCombo->setCurrentIndex(0);
             f.baudcombo->setCurrentIndex(9);
             f.StopBitsBox->setCurrentIndex(1);
             f.DataBitsBox->setCurrentIndex(4);
             f.ParityBox->setCurrentIndex(3);
         },
         true,
         {Com1, 115200, 15, 8, p_mark}},
        {"letters as baud rate after COM3",
         [](Ui::Tcomdlg& f) {
             f.comportCombo->setCurrentIndex(2);
             f.baudcombo->setCurrentText("schnell");
         },
         false,
         {Com3, 9600, 20, 7, p_Even}},
        {"empty stop bits after a new baud rate",
         [](Ui::Tcomdlg& f) {
             // 1200 is taken, then the empty stop-bit text stops the reading, so the parity set to
             // index 0 is never read and stays p_Even.
             f.baudcombo->setCurrentText("1200");
             f.StopBitsBox->setCurrentText("");
             f.ParityBox->setCurrentIndex(0);
         },
         false,
         {Com4, 1200, 20, 7, p_Even}},
        {"port name typed, not picked",
         [](Ui::Tcomdlg& f) { f.comportCombo->setCurrentText("com5:"); },
         true,
         {Com5, 9600, 20, 7, p_Even}},
        {"port text that names no port",
         [](Ui::Tcomdlg& f) { f.comportCombo->setCurrentText("COM"); },
         true,
         {255, 9600, 20, 7, p_Even}},
    };
    for (const ConfirmedEdit& c : cases) {
        // A refused case leaves the fields read before it changed, so each case starts again from
        // kStart.
        assign(port, kStart);
        const bool result = runSetup(port, [&](Tcomdlg& dialog, Ui::Tcomdlg& form) {
            c.edit(form);
            confirm(dialog, form);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(valuesOf(port), c.expected) << c.what;
    }
}

// Accepted are leading spaces, a plus sign, negative numbers, the whole int32 range and hex with a
// "$", "0x" or "X" prefix; "$FFFFFFFF" wraps to -1. Refused are empty text, 2147483648, trailing
// or inner spaces, letters, a bare "$" and hex wider than 32 bits.
TEST_F(SetupDialogTest, BaudTextIsReadAsAnIntegerOrRefused) {
    struct Case {
        const char* text;
        bool taken;
        int32_t baudrate;
    };
    const std::vector<Case> cases = {
        {"19200", true, 19200},
        {"  +300", true, 300},
        {"-1", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"$4B00", true, 19200},
        {"0x4b00", true, 19200},
        {"X4B00", true, 19200},
        {"$FFFFFFFF", true, -1},
        {"", false, 9600},
        {"2147483648", false, 9600},
        {"19200 ", false, 9600},
        {"12a", false, 9600},
        {"$", false, 9600},
        {"0x123456789", false, 9600},
        {"1 200", false, 9600},
    };
    for (const Case& c : cases) {
        // Only the baud rate is edited, so only it is reset; every refused case expects the 9600
        // set here to survive.
        port.setBaudrate(9600);
        const bool result = runSetup(port, [&](Tcomdlg& dialog, Ui::Tcomdlg& form) {
            form.baudcombo->setCurrentText(c.text);
            confirm(dialog, form);
        });
        EXPECT_EQ(result, c.taken) << '"' << c.text << '"';
        EXPECT_EQ(port.Baudrate(), c.baudrate) << '"' << c.text << '"';
    }
}

// Stop bits 1 and port 12 are in none of the lists (stop bits 10, 15 and 20; ports COM1: to
// COM9:). The stop-bit text shows "1", the port list marks nothing and shows empty text, and
// confirming stores port 255, the same as port text that names no port.
TEST_F(SetupDialogTest, ValuesOutsideTheListsAreShownAsTheyAre) {
    port.setStopBits(1);
    port.setComport(static_cast<tPort>(12));
    const bool result = runSetup(port, [](Tcomdlg& dialog, Ui::Tcomdlg& form) {
        EXPECT_EQ(form.StopBitsBox->currentText(), "1");
        EXPECT_EQ(form.comportCombo->currentIndex(), -1);
        EXPECT_EQ(form.comportCombo->currentText(), "");
        confirm(dialog, form);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(port.StopBits(), 1);
    EXPECT_EQ(port.Comport(), 255);
}

// A list opens on the value set, not on its first entry; a value the list
// lacks marks no entry.
TEST_F(SetupDialogTest, ListsOpenOnTheValuesSet) {
    // For each list, the text, the item at the current index and the entry current in the opened
    // popup must all be the value, so the index is set and not only the edit text.
    runSetup(port, [](Tcomdlg&, Ui::Tcomdlg& form) {
        const std::vector<std::pair<QComboBox*, QString>> shown = {{form.baudcombo, "9600"},
                                                                   {form.StopBitsBox, "20"},
                                                                   {form.DataBitsBox, "7"}};
        for (const auto& [box, value] : shown) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_EQ(box->currentText(), value);
            EXPECT_EQ(box->itemText(box->currentIndex()), value);
            box->showPopup();
            EXPECT_EQ(box->view()->currentIndex().data().toString(), value);
            box->hidePopup();
        }
        form.Button2->click();
    });
    // 19200 is not in the baud list, so the text shows it while the index stays -1.
    port.setBaudrate(19200);
    runSetup(port, [](Tcomdlg&, Ui::Tcomdlg& form) {
        EXPECT_EQ(form.baudcombo->currentText(), "19200");
        EXPECT_EQ(form.baudcombo->currentIndex(), -1);
        form.Button2->click();
    });
}

// A port that stands for a network address: the note under the fields
// names the address before anything else it says, the line settings are
// greyed out and kept as stored, whichever port the user passes through.
TEST_F(SetupDialogTest, ANetworkPortShowsItsAddressAndKeepsTheLineSettings) {
    // Port 3 is given an address with a port number and port 5 one without; port 1 has no path and
    // is treated as a serial line.
    port.PortDevices().SetDevicePath(3, "tcp://fritz.box:1012");
    port.PortDevices().SetDevicePath(5, "tcp://fritz.box");
    port.setComport(Com3);
    const QString reason = QStringLiteral("Keine Verbindung.");
    QString shownForCom3;
    QString shownForCom5;
    QString shownForCom1;
    bool serialFieldsEnabled = false;
    const bool result = runSetup(port,
                                 [&](Tcomdlg& dialog, Ui::Tcomdlg& form) {
                                     // isVisibleTo asks whether the note would show inside the
                                     // dialog, so a hidden note reads as empty text.
                                     shownForCom3 =
                                         dialog.Note().isVisibleTo(&dialog) ? dialog.Note().text() : QString();
                                     EXPECT_FALSE(form.baudcombo->isEnabled());
                                     EXPECT_FALSE(form.ParityBox->isEnabled());
                                     // Index 4 is COM5:, index 0 is COM1: and index 2 brings the
                                     // selection back to COM3: before confirming.
                                     form.comportCombo->setCurrentIndex(4);
                                     shownForCom5 = dialog.Note().text();
                                     form.comportCombo->setCurrentIndex(0);
                                     shownForCom1 = dialog.Note().text();
                                     serialFieldsEnabled = form.baudcombo->isEnabled() && form.ParityBox->isEnabled();
                                     form.comportCombo->setCurrentIndex(2);
                                     form.baudcombo->setCurrentText("x");  // greyed out, but even so: not read
                                     confirm(dialog, form);
                                 },
                                 {.reason = reason, .whenChanged = {}});
    EXPECT_TRUE(result);
    EXPECT_TRUE(shownForCom3.startsWith("COM3 ist die Netzwerkverbindung tcp://fritz.box:1012."))
        << shownForCom3.toStdString();
    EXPECT_TRUE(shownForCom3.contains("gelten dafür nicht")) << shownForCom3.toStdString();
    EXPECT_TRUE(shownForCom3.endsWith("\n" + reason)) << shownForCom3.toStdString();
    EXPECT_TRUE(shownForCom5.contains("die Portnummer fehlt")) << shownForCom5.toStdString();
    EXPECT_EQ(shownForCom1, reason) << "a serial port has its line settings";
    EXPECT_TRUE(serialFieldsEnabled) << "a serial port has its line settings";
    // Only the port is stored; the line settings keep kStart even though "x" was typed as the baud
    // rate.
    EXPECT_EQ(valuesOf(port), (Values{Com3, kStart.baudrate, kStart.stopBits, kStart.databits, kStart.parity}));
}

// Uses a real pseudo-terminal: the settings are confirmed while the port is open, and the line
// keeps the 38400 baud it was opened with until Close and Open apply the stored 9600.
TEST(SetupDialogOpenPortTest, NewValuesWaitForTheNextOpen) {
    testing_support::PtyPair pty;
    tComPort port(nullptr);
    port.PortDevices().SetDevicePath(1, pty.slavePath());
    port.setComport(Com1);
    ASSERT_EQ(port.Open(), 0);
    QString firstPortTip;

    const bool result = runSetup(port, [&](Tcomdlg& dialog, Ui::Tcomdlg& form) {
        // The tooltip of the first port entry carries the device path assigned to port 1.
        firstPortTip = form.comportCombo->itemData(0, Qt::ToolTipRole).toString();
        form.baudcombo->setCurrentText("9600");
        confirm(dialog, form);
    });

    EXPECT_TRUE(result);
    EXPECT_EQ(port.Baudrate(), 9600);
    EXPECT_EQ(testing_support::observeLine(pty.master()).baud, 38400u);
    EXPECT_EQ(firstPortTip.toStdString(), pty.slavePath());
    port.Close();
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(testing_support::observeLine(pty.master()).baud, 9600u);
    port.Close();
}

// Checks the form as drawn: a fixed 301 by 167 size, only a close button, labels, lists, buttons
// and tab order.
TEST(SetupDialogFormTest, HasTheControlsOfTheForm) {
    Tcomdlg dialog;
    Ui::Tcomdlg& form = dialog.form();
    EXPECT_EQ(dialog.objectName(), "comdlg");
    EXPECT_EQ(dialog.windowTitle(), "comport - SETUP");
    EXPECT_EQ(dialog.minimumSize(), QSize(301, 167));
    EXPECT_EQ(dialog.maximumSize(), QSize(301, 167));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    // Each label has a mnemonic caption, is right-aligned and has as its buddy the list beside it,
    // so its Alt key focuses that list.
    const std::vector<std::tuple<QLabel*, QString, QRect, QWidget*>> labels = {
        {form.Label1, "&Comport:", {0, 12, 50, 13}, form.comportCombo},
        {form.Label2, "&Baudrate:", {0, 44, 50, 13}, form.baudcombo},
        {form.Label3, "&Stopbits:", {0, 76, 50, 13}, form.StopBitsBox},
        {form.Label4, "&Databits:", {0, 108, 50, 13}, form.DataBitsBox},
        {form.Label5, "&Parity:", {0, 140, 50, 13}, form.ParityBox},
    };
    for (const auto& [label, caption, bounds, buddy] : labels) {
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->geometry(), bounds) << caption.toStdString();
        EXPECT_TRUE(label->alignment() & Qt::AlignRight) << caption.toStdString();
        EXPECT_EQ(label->buddy(), buddy) << caption.toStdString();
    }

    // Each list sits 4 pixels above its label (8 against 12, and so on), is editable and shows
    // empty text before any values are loaded.
    const std::vector<std::tuple<QComboBox*, int, QStringList>> lists = {
        {form.comportCombo, 8, {"COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:", "COM7:", "COM8:", "COM9:"}},
        {form.baudcombo, 40, {"300", "600", "1200", "2400", "4800", "9600", "14400", "38400", "57600", "115200"}},
        {form.StopBitsBox, 72, {"10", "15", "20"}},
        {form.DataBitsBox, 104, {"4", "5", "6", "7", "8"}},
        {form.ParityBox, 136, {"None", "Odd", "Even", "Mark", "Space"}},
    };
    for (const auto& [box, top, entries] : lists) {
        const std::string name = box->objectName().toStdString();
        EXPECT_EQ(box->geometry(), QRect(56, top, 145, 21)) << name;
        EXPECT_TRUE(box->isEditable()) << name;
        EXPECT_EQ(box->currentText(), "") << name;
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        EXPECT_EQ(shown, entries) << name;
    }

    EXPECT_EQ(form.Button1->text(), "&Ok");
    EXPECT_EQ(form.Button1->geometry(), QRect(216, 8, 75, 25));
    EXPECT_EQ(form.Button2->text(), "Abbruch");
    EXPECT_EQ(form.Button2->geometry(), QRect(216, 40, 75, 25));

    const QStringList tabOrder = {"comportCombo", "baudcombo", "StopBitsBox", "DataBitsBox",
                                  "ParityBox",    "Button1",   "Button2"};
    QStringList visited;
    // Follows the focus chain from the port list and records each named widget the first time it
    // is reached, until all seven have been seen in order.
    for (QWidget* w = form.comportCombo; visited.size() < tabOrder.size(); w = w->nextInFocusChain()) {
        if (tabOrder.contains(w->objectName()) && !visited.contains(w->objectName()))
            visited << w->objectName();
    }
    EXPECT_EQ(visited, tabOrder);
}

// The path in this reason is found by its first '/'; "/dev/ttyUSB0" is 12 characters, which is the
// selection length used below.
const QString kMissingReason = QStringLiteral(
    "Das Gerät /dev/ttyUSB0 ist nicht vorhanden; ist das Gerät angeschlossen und im Abschnitt [Ports] der "
    "Einstellungsdatei richtig eingetragen?");
const QString kNextStart = QStringLiteral("Die neuen Werte gelten ab dem nächsten Programmstart.");

// The note stands under the fields across the dialog, wrapped at the drawn
// width; hidden, it takes no room and the dialog is as drawn.
TEST(SetupDialogFormTest, TheNoteShowsUnderTheFieldsAndHiddenTakesNoRoom) {
    // The dialog without a note is the yardstick for size; both dialogs are shown and events
    // processed so their layouts settle.
    Tcomdlg plain;
    plain.show();
    Tcomdlg noted;
    noted.ShowNote({.reason = kMissingReason, .whenChanged = {}});
    noted.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.Note().isVisible());

    const QLabel& note = noted.Note();
    const Ui::Tcomdlg& form = noted.form();
    ASSERT_TRUE(note.isVisible());
    EXPECT_EQ(note.text(), kMissingReason);
    // The note's top edge lies below the bottom edge of the parity list.
    EXPECT_GT(note.mapTo(&noted, QPoint()).y(), form.ParityBox->mapTo(&noted, QPoint(0, form.ParityBox->height())).y());
    EXPECT_EQ(note.width(), noted.width());
    EXPECT_GE(note.height(), note.heightForWidth(note.width())) << "every wrapped line shows";
    // A height needed for more than two font lines shows that the text wraps at the dialog's width
    // instead of widening it.
    EXPECT_GT(note.heightForWidth(note.width()), 2 * note.fontMetrics().height()) << "wrapped, not widened";
    EXPECT_EQ(noted.width(), plain.width());
    EXPECT_GT(noted.height(), plain.height());
    // The path in it can be picked out and copied.
    noted.findChild<QLabel*>("NoteLabel")->setSelection(static_cast<int>(kMissingReason.indexOf(u'/')), 12);
    EXPECT_EQ(note.selectedText(), "/dev/ttyUSB0");

    // An empty TSetupNote hides the note, and the dialog shrinks back to exactly the plain size.
    noted.ShowNote({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(note.isVisible());
    EXPECT_EQ(noted.size(), plain.size());
}

// A device path longer than the dialog is wide cannot wrap: the dialog
// widens to show it whole.
TEST(SetupDialogFormTest, ALongPathWidensTheDialog) {
    // The path has no spaces, so it cannot wrap; the dialog must grow wider than its drawn 301
    // pixels so the note's minimum width fits.
    Tcomdlg dialog;
    dialog.ShowNote(
        {.reason = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI_Zentrale_Obergeschoss"
                                  "_Anrufe-if00-port0 ist keine serielle Schnittstelle."),
         .whenChanged = {}});
    dialog.show();
    QCoreApplication::processEvents();
    const QLabel& note = dialog.Note();
    EXPECT_GT(dialog.width(), 301);
    EXPECT_LE(note.minimumSizeHint().width(), note.width());
    EXPECT_GE(note.height(), note.heightForWidth(note.width()));
}

// The reason shows from the start; when the values count is said once one
// of them differs from what the dialog opened with, and no longer once it
// is back.
TEST_F(SetupDialogTest, TheNoteSaysWhenChangedValuesCount) {
    // The note text expected at first, after one value is changed, and after it is changed back.
    struct Seen {
        QString atFirst;
        QString changed;
        QString changedBack;
    };
    // With only whenChanged, the note is empty until a change; with both, the reason is followed
    // by a newline and whenChanged; with only a reason, the text never changes.
    const std::vector<std::tuple<const char*, TSetupNote, Seen>> cases = {
        {"port open", {.reason = {}, .whenChanged = kNextStart}, {"", kNextStart, ""}},
        {"port closed",
         {.reason = kMissingReason, .whenChanged = kNextStart},
         {kMissingReason, kMissingReason + "\n" + kNextStart, kMissingReason}},
        {"at start", {.reason = kMissingReason, .whenChanged = {}}, {kMissingReason, kMissingReason, kMissingReason}},
    };
    const auto shown = [](const Tcomdlg& dialog) {
        return dialog.Note().isVisibleTo(&dialog) ? dialog.Note().text() : QString();
    };
    for (const auto& [name, note, expected] : cases) {
        runSetup(
            port,
            [&, &expected = expected, &name = name](Tcomdlg& dialog, Ui::Tcomdlg& form) {
                EXPECT_EQ(shown(dialog), expected.atFirst) << name;
                // Parity indexes follow the enum order of the list (1 "Odd", 2 "Even"), so going
                // back to p_Even restores the opening value; typing 19200 counts as a change too.
                form.ParityBox->setCurrentIndex(p_Odd);
                EXPECT_EQ(shown(dialog), expected.changed) << name;
                form.ParityBox->setCurrentIndex(p_Even);
                EXPECT_EQ(shown(dialog), expected.changedBack) << name;
                form.baudcombo->setCurrentText("19200");
                EXPECT_EQ(shown(dialog), expected.changed) << name << ", typed";
                form.Button2->click();
            },
            note);
    }
}

// The note changes nothing of the keys: the list of ports has the focus,
// Enter confirms from a list and from the note clicked into, Escape cancels.
TEST_F(SetupDialogTest, EnterConfirmsAndEscapeCancelsWithTheNoteShown) {
    // Each key is tried with the focus in a list and with the focus in the note; Return and Enter
    // must confirm and store 19200, and Escape must cancel and keep 9600.
    const TSetupNote note{.reason = kMissingReason, .whenChanged = kNextStart};
    for (const bool inNote : {false, true}) {
        for (const auto& [key, confirmed] :
             {std::pair{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}}) {
            const bool result = runSetup(
                port,
                [key = key, inNote](Tcomdlg& dialog, Ui::Tcomdlg& form) {
                    EXPECT_TRUE(dialog.Note().isVisibleTo(&dialog));
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
                    EXPECT_EQ(dialog.focusWidget(), form.comportCombo);
                    form.baudcombo->setFocus();
                    form.baudcombo->setCurrentText("19200");
                    if (inNote) {
                        auto* label = dialog.findChild<QLabel*>("NoteLabel");
                        // Clicking inside the note label must give it the focus, so the key is
                        // sent from the note itself.
                        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, 5));
                        EXPECT_EQ(dialog.focusWidget(), label);
                    }
                    QTest::keyClick(dialog.focusWidget(), key);
                },
                note);
            EXPECT_EQ(result, confirmed) << key << (inNote ? " in the note" : "");
            EXPECT_EQ(port.Baudrate(), confirmed ? 19200 : kStart.baudrate) << key;
            // A confirmed case leaves 19200 in the port, so the next key starts from kStart again.
            assign(port, kStart);
        }
    }
}

// The frame's centre may be off the centre of the available screen area by at most 2 pixels in
// total, which allows for rounding.
TEST(SetupDialogFormTest, OpensInTheMiddleOfTheScreen) {
    Tcomdlg dialog;
    dialog.show();
    const QPoint middle = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frameGeometry().center() - middle).manhattanLength(), 2);
}

}  // namespace
