// The calls window as the user meets it: opened from the tray, fed by the
// port, writing commands into the calls file and out to the device.
#include "calls/MemoFrm.h"

#include "calls/FindRow.h"
#include "calls/XMemo.h"
#include "rtl/ComCodes.h"
#include "rtl/Errors.h"
#include "serial/uComPort.h"
#include "shell/uMain.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/ModalScript.h"
#include "tests/support/PtyPair.h"
#include "ui/HelpViewer.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ModalScript;

namespace {

using testing_support::readFile;
using testing_support::TcpPeer;
using testing_support::waitFor;
using testing_support::writeFile;

class MemoFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDevicePath(2, "/nonexistent/ttyMISSING");
        tray.Core().SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
    }
    void TearDown() override { tray.DestroyCallsWindow(); }

    void setDevicePath(int port, const std::string& path) { settings.PortDevices.SetDevicePath(port, path); }
    // The port on a pseudo-terminal that plays the device.
    void openPort(const testing_support::PtyPair& pty) {
        setDevicePath(2, pty.slavePath());
        ASSERT_EQ(tray.Core().OpenPort(), 0);
    }
    TMemoForm& open() {
        tray.Anrufe1Click();
        return *tray.CallsWindow();
    }
    bool pressReturn() { return tray.CallsWindow()->InputEditKeyPress(QChar(13)); }
    // The port on a telephone system on the network that the test plays on
    // loopback: the program connects to it, or it connects to the program.
    // The test's end of the connection, once a line it sent came through.
    std::unique_ptr<TcpPeer> connectToSystem(bool programListens) {
        std::unique_ptr<TcpPeer> system;
        if (programListens) {
            const uint16_t port = testing_support::unusedPort();
            setDevicePath(2, "tcp-listen://127.0.0.1:" + std::to_string(port));
            EXPECT_EQ(tray.Core().OpenPort(), 0);
            waitFor([&] { return (system = TcpPeer::connect("127.0.0.1", port)) != nullptr; }, 10s);
        } else {
            const testing_support::LoopbackListener listener;
            setDevicePath(2, "tcp://127.0.0.1:" + std::to_string(listener.port()));
            EXPECT_EQ(tray.Core().OpenPort(), 0);
            waitFor([&] { return (system = listener.accept(0ms)) != nullptr; }, 10s);
        }
        if (!system)
            return nullptr;
        system->send("RING\r\n");
        if (!waitFor([&] { return readFile(CallsFileName) == "RING\r\n"; }, 10s))
            return nullptr;
        return system;
    }

    QTemporaryDir folder;
    TTrayForm tray;
    TSettings& settings = tray.Core().Settings();
    const std::string& CallsFileName = tray.Core().CallsFileName();
};

TEST_F(MemoFormTest, ShowsTheCallsFileWithTheCaretOnTheLastLineAndTheFocusOnClose) {
    writeFile(CallsFileName, "first\r\nsecond\r\nthird");
    TMemoForm& form = open();
    EXPECT_EQ(form.windowTitle(), "Bisherige Anrufe");
    EXPECT_EQ(form.CallsFileEdit->text().toStdString(), CallsFileName);
    EXPECT_EQ(form.CallsMemo->Text(), "first\r\nsecond\r\nthird");
    EXPECT_EQ(form.CallsMemo->GetCaretLine(), 3);
    EXPECT_EQ(form.focusWidget(), form.CloseBtn);
    EXPECT_EQ(form.InputEdit->toolTip(), "Befehlsstring absenden    Abschließen mit Return");
}

TEST_F(MemoFormTest, StoredPlacementsAboveZeroAreApplied) {
    struct Case {
        int32_t left, top, width, height;
        QRect expected;
    };
    const Case cases[] = {
        {0, 0, 560, 440, QRect(200, 104, 560, 440)},
        {-1280, -3, 0, -1, QRect(200, 104, 477, 382)},
        {300, 150, 0, 400, QRect(300, 150, 477, 400)},
    };
    for (const Case& c : cases) {
        settings.MemoFormLeft = c.left;
        settings.MemoFormTop = c.top;
        settings.MemoFormWidth = c.width;
        settings.MemoFormHeight = c.height;
        TMemoForm& form = open();
        EXPECT_EQ(QRect(form.pos(), form.size()), c.expected);
        form.close();  // stores the placement
        EXPECT_EQ(QRect(settings.MemoFormLeft, settings.MemoFormTop, settings.MemoFormWidth, settings.MemoFormHeight),
                  c.expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(tray.CallsWindow(), nullptr);
    }
}

TEST_F(MemoFormTest, OpeningAgainRaisesTheOpenWindowWithoutReloading) {
    writeFile(CallsFileName, "old\r\n");
    TMemoForm& form = open();
    form.move(333, 222);
    form.showMinimized();
    writeFile(CallsFileName, "new\r\n");
    tray.Anrufe1Click();
    EXPECT_EQ(tray.CallsWindow(), &form);
    EXPECT_EQ(form.CallsMemo->Text(), "old\r\n");
    EXPECT_EQ(form.pos(), QPoint(333, 222));
    EXPECT_TRUE(form.isMinimized());
}

TEST_F(MemoFormTest, WithoutACallsFileTheListIsEmptyAndCommandsFail) {
    TMemoForm& form = open();
    EXPECT_EQ(form.CallsMemo->Text(), "");
    EXPECT_EQ(form.CallsMemo->SelStart(), 0);

    form.InputEdit->setText("ATZ");
    try {
        pressReturn();
        ADD_FAILURE() << "no error";
    } catch (const EFileNotFound& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
    EXPECT_EQ(readFile(CallsFileName), "<missing>");
    EXPECT_EQ(form.CallsMemo->Text(), "");
    EXPECT_EQ(form.InputEdit->text(), "ATZ");
}

TEST_F(MemoFormTest, AFileThatCannotBeReadIsReportedAndTheWindowStillOpens) {
    ASSERT_EQ(::mkdir(CallsFileName.c_str(), 0700), 0);  // there, but no file to read
    ModalScript script({testing_support::okay});
    TMemoForm& form = open();
    EXPECT_TRUE(testing_support::waitFor([&] { return !script.seen().empty(); }, 5s));
    EXPECT_EQ(script.seen(),
              std::vector<QString>{QString::fromStdString("Datei " + CallsFileName + " kann nicht geöffnet werden")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.CallsFileEdit->text().toStdString(), CallsFileName);
    EXPECT_EQ(form.CallsMemo->Text(), "");
}

TEST_F(MemoFormTest, ChoosingANewCallsFileKeepsTheListUntilThatFileExists) {
    writeFile(CallsFileName, "a\r\nb\r\n");
    TMemoForm& form = open();
    const std::string chosen = folder.filePath("Neu.txt").toStdString();
    QString preset;
    QStringList filters;
    ModalScript script({[&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        preset = dialog->selectedFiles().value(0);
        filters = dialog->nameFilters();
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(chosen));
        testing_support::accept(dialog);
    }});
    form.CallsFileBtnClick();
    EXPECT_EQ(script.seen(), std::vector<QString>{"OpenDialog"});
    EXPECT_EQ(preset.toStdString(), folder.filePath("Anrufe.txt").toStdString());
    EXPECT_EQ(filters, QStringList({"Textdatei (*.txt)", "Rest (*)"}));
    EXPECT_EQ(CallsFileName, chosen);
    EXPECT_EQ(form.CallsFileEdit->text().toStdString(), chosen);
    EXPECT_EQ(form.CallsMemo->Text(), "a\r\nb\r\n");
}

TEST_F(MemoFormTest, AnEmptyCommandAddsAnEmptyLineAndSendsNothing) {
    testing_support::PtyPair pty;
    openPort(pty);
    writeFile(CallsFileName, "x\r\n");
    TMemoForm& form = open();
    EXPECT_TRUE(pressReturn());
    EXPECT_EQ(readFile(CallsFileName), "x\r\n\r\n");
    EXPECT_EQ(form.CallsMemo->Text(), "x\r\n\r\n");
    EXPECT_EQ(pty.readSent(1, 100ms), "");
}

// The command is recorded at once: in the list before the received line it
// interrupted, in the file behind what of that line was written already.
TEST_F(MemoFormTest, ACommandDuringAnIncompleteReceivedLine) {
    struct Case {
        bool fullLine;
        std::string file;
    };
    const Case cases[] = {
        {false, "RING 1ATA\r\n 030\r\n"},
        {true, "ATA\r\nRING 1 030\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullLine ? "whole lines" : "raw");
        testing_support::PtyPair pty;
        openPort(pty);
        settings.FFullLine = c.fullLine;
        writeFile(CallsFileName, "");
        TMemoForm& form = open();

        pty.write("RING 1");
        ASSERT_TRUE(testing_support::waitFor([&] { return tray.Core().PendingText() == "RING 1"; }, 5s));
        form.InputEdit->setText("ATA");
        pressReturn();
        EXPECT_EQ(pty.readSent(3, 1s), "ATA");
        pty.write(" 030\r\n");
        ASSERT_TRUE(testing_support::waitFor([&] { return form.CallsMemo->GetLineCount() == 3; }, 5s));
        EXPECT_EQ(form.CallsMemo->Text(), "ATA\r\nRING 1 030\r\n");
        EXPECT_EQ(readFile(CallsFileName), c.file);
        tray.Core().ClosePort();
        tray.DestroyCallsWindow();
    }
}

// The live list shows what the calls file gets, as reopening the window
// shows it: NUL bytes inside a line (as "␀") and the lines behind them.
TEST_F(MemoFormTest, ReceivedLinesShowAsTheCallsFileHasThem) {
    testing_support::PtyPair pty;
    openPort(pty);
    writeFile(CallsFileName, "");
    TMemoForm& form = open();
    const std::string received = std::string("\0RING 1\r\nC3\0\r\nD4\r\n", 18);
    pty.write(received);
    ASSERT_TRUE(testing_support::waitFor([&] { return form.CallsMemo->GetLineCount() == 4; }, 5s))
        << form.CallsMemo->Text().toStdString();
    EXPECT_EQ(readFile(CallsFileName), received);
    TXMemo reopened;
    reopened.Lines.LoadFromFile(CallsFileName);
    EXPECT_EQ(form.CallsMemo->Text(), reopened.Text());
    EXPECT_EQ(form.CallsMemo->Text(), "␀RING 1\r\nC3␀\r\nD4\r\n");
}

TEST_F(MemoFormTest, SaveAsOntoTheCallsFileWritesTheListAsShown) {
    writeFile(CallsFileName, "a\r\nb\r\n");
    TMemoForm& form = open();
    QTextCursor cursor(form.CallsMemo->document());
    cursor.insertText("edited ");
    ModalScript script({testing_support::accept,
                        [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); }});
    form.SaveAsBtnClick();
    ASSERT_EQ(script.seen().size(), 2u) << "the dialog, then the question before overwriting";
    EXPECT_EQ(script.seen()[0], "SaveDialog");
    EXPECT_EQ(readFile(CallsFileName), "edited a\r\nb\r\n");
    EXPECT_EQ(CallsFileName, folder.filePath("Anrufe.txt").toStdString());
}

TEST_F(MemoFormTest, CopyTakesTheWholeListWhateverIsSelected) {
    writeFile(CallsFileName, "a\r\nb\r\n");
    TMemoForm& form = open();
    QTextCursor cursor = form.CallsMemo->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    form.CallsMemo->setTextCursor(cursor);
    form.CopyBtnClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\r\nb\r\n");
}

TEST_F(MemoFormTest, ControlsFollowTheWindowsWidth) {
    TMemoForm& form = open();
    form.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.CallsFileEdit->geometry().right() + 1, form.width() - 8);
    EXPECT_EQ(form.CloseBtn->geometry().right() + 1, form.width() - 8);
    EXPECT_EQ(form.InputEdit->width(), form.width());
    EXPECT_EQ(form.CallsMemo->height(), 500 - 41 - form.InputPanel->height() - 41);
}

// The command line looks like a line to type into: it has its frame, and
// while empty it shows what it is for.
TEST_F(MemoFormTest, TheCommandLineIsAFramedEditWithItsHint) {
    TMemoForm& form = open();
    QCoreApplication::processEvents();
    QLineEdit* line = form.InputEdit;
    EXPECT_TRUE(line->hasFrame());
    EXPECT_EQ(line->placeholderText(), "Befehlsstring absenden    Abschließen mit Return");
    EXPECT_EQ(line->placeholderText(), line->toolTip());
    // Wholly inside its panel, which grew for the frame.
    EXPECT_GE(line->height(), line->sizeHint().height());
    EXPECT_TRUE(form.InputPanel->rect().contains(line->geometry()));
    EXPECT_GE(form.InputPanel->height(), 21);
}

// Each Alt+letter in the window belongs to one control: with the find row
// open Alt+S still closes the window.
TEST_F(MemoFormTest, EachAltKeyBelongsToOneControl) {
    TMemoForm& form = open();
    QMenu menu;
    form.SetProgramMenu(&menu);
    form.FindRow->Open();
    QCoreApplication::processEvents();
    std::map<QString, QString> owners;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!widget->isVisibleTo(&form) || key.isEmpty())
            continue;
        const auto [owner, added] = owners.emplace(key.toString(), text);
        EXPECT_TRUE(added) << key.toString().toStdString() << ": " << text.toStdString() << " and "
                           << owner->second.toStdString();
    }
    EXPECT_GE(owners.size(), 3u);

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPointer<TMemoForm> window(&form);
    QTest::keyClick(form.FindRow->findChild<QLineEdit*>(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window == nullptr || !window->isVisible(); }, 5000));
}

// A placement stored on a larger screen, or a window larger than this
// screen: the window opens whole, inside the screen's available area.
TEST_F(MemoFormTest, OpensInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect stored[] = {QRect(area.right() - 50, area.bottom() - 50, 477, 382),
                            QRect(area.left() + 10, area.top() + 10, area.width() + 300, area.height() + 300)};
    for (const QRect& placement : stored) {
        settings.MemoFormLeft = placement.x();
        settings.MemoFormTop = placement.y();
        settings.MemoFormWidth = placement.width();
        settings.MemoFormHeight = placement.height();
        TMemoForm& form = open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(form.frameGeometry()))
            << form.x() << "," << form.y() << " " << form.width() << "x" << form.height();
        tray.DestroyCallsWindow();
    }
}

// The device gets exactly what was typed, a character every 20 ms. Only the
// pauses are timed, from below: a busy machine may deliver late, never early.
TEST_F(MemoFormTest, CommandsReachTheDevicePaced) {
    const QString link = folder.filePath("ttyDEMO");
    const QString record = folder.filePath("sent.bin");
    writeFile(folder.filePath("script.txt").toStdString(), "");
    QProcess device;
    device.start(LINESIM_PATH, {"--link", link, "--record", record, "--script", folder.filePath("script.txt")});
    ASSERT_TRUE(device.waitForReadyRead(30000));
    setDevicePath(2, link.toStdString());
    ASSERT_EQ(tray.Core().OpenPort(), 0);
    writeFile(CallsFileName, "");
    TMemoForm& form = open();

    const std::string command = "AT&F";
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::atomic<bool> givenUp{false};
    // Notes when each byte reaches the record. It ends only once it has seen
    // them all, however late it runs, or when the test gives up.
    std::thread watcher([&] {
        const std::string path = record.toStdString();
        while (arrivals.size() < command.size() && !givenUp) {
            struct stat info {};
            while (::stat(path.c_str(), &info) == 0 && static_cast<size_t>(info.st_size) > arrivals.size())
                arrivals.push_back(std::chrono::steady_clock::now());
            std::this_thread::sleep_for(200us);
        }
    });
    QTest::keyClicks(form.InputEdit, QString::fromStdString(command));
    const auto pressed = std::chrono::steady_clock::now();
    QTest::keyClick(form.InputEdit, Qt::Key_Return);
    const bool recorded =
        testing_support::waitFor([&] { return QFile(record).size() >= static_cast<qint64>(command.size()); }, 30s);
    givenUp = !recorded;
    watcher.join();

    EXPECT_EQ(readFile(record.toStdString()), command);
    EXPECT_EQ(readFile(CallsFileName), command + "\r\n");
    ASSERT_EQ(arrivals.size(), command.size());
    for (size_t i = 0; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - pressed, i * 20ms) << "character " << i + 1;
    EXPECT_EQ(form.InputEdit->selectedText().toStdString(), command);
    tray.Core().ClosePort();
    device.terminate();
    device.waitForFinished(5000);
}

// On the network as on a serial line: the telephone system gets exactly
// what was typed, a character every 20 ms, whether the program connects to
// it or it connects to the program. Typing holds the main thread while the
// command is paced out, so the system's end reads on a thread of its own.
TEST_F(MemoFormTest, CommandsReachTheSystemOnTheNetworkPaced) {
    for (const bool programListens : {false, true}) {
        SCOPED_TRACE(programListens ? "the system connects to the program" : "the program connects to the system");
        const std::unique_ptr<TcpPeer> system = connectToSystem(programListens);
        ASSERT_TRUE(system) << "no connection that brought a line";
        TMemoForm& form = open();

        const std::string command = "AT&F";
        std::string received;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        std::atomic<bool> readerDone = false;
        // Each byte is timed: bytes that come in one read came together.
        std::thread reader([&] {
            while (received.size() < command.size()) {
                const std::string bytes = system->receive(1, 30s);
                if (bytes.empty())
                    break;
                received += bytes;
                arrivals.insert(arrivals.end(), bytes.size(), std::chrono::steady_clock::now());
            }
            readerDone = true;
        });
        form.InputEdit->setText(QString::fromStdString(command));
        const auto pressed = std::chrono::steady_clock::now();
        QTest::keyClick(form.InputEdit, Qt::Key_Return);
        waitFor([&] { return readerDone.load(); }, 40s);  // the characters are paced on the loop
        reader.join();

        EXPECT_EQ(received, command);
        EXPECT_EQ(readFile(CallsFileName), "RING\r\n" + command + "\r\n");
        ASSERT_EQ(arrivals.size(), command.size());
        for (size_t i = 0; i < arrivals.size(); ++i)
            EXPECT_GE(arrivals[i] - pressed, i * 20ms) << "character " << i + 1;
        tray.Core().ClosePort();
        tray.DestroyCallsWindow();
        std::remove(CallsFileName.c_str());
    }
}

// Without a system connected a command goes nowhere: it is in the calls
// file and the list as always, and a system that connects later does not
// get it.
TEST_F(MemoFormTest, WithoutASystemOnTheNetworkACommandIsOnlyRecorded) {
    const uint16_t port = testing_support::unusedPort();
    setDevicePath(2, "tcp-listen://127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(tray.Core().OpenPort(), 0);
    writeFile(CallsFileName, "");
    TMemoForm& form = open();
    form.InputEdit->setText("ATH");
    EXPECT_TRUE(pressReturn());
    EXPECT_EQ(readFile(CallsFileName), "ATH\r\n");
    EXPECT_EQ(form.CallsMemo->Text(), "ATH\r\n");

    std::unique_ptr<TcpPeer> system;
    ASSERT_TRUE(waitFor([&] { return (system = TcpPeer::connect("127.0.0.1", port)) != nullptr; }, 10s));
    system->send("RING\r\n");
    ASSERT_TRUE(waitFor([&] { return readFile(CallsFileName) == "ATH\r\nRING\r\n"; }, 10s)) << readFile(CallsFileName);
    EXPECT_EQ(system->receive(1, 300ms), "");
}

// F1 asks the help system for the calls window's topic. The help file is
// looked for beside the program, so a copy of this test program runs from a
// folder of the test's own, with the help file beside it, presses F1 there
// and reports the topic the viewer shows. Nothing is written beside the
// test program itself.
TEST_F(MemoFormTest, F1OpensTheCallsWindowsHelpTopic) {
    static const char* const kReportTopic = "MARBELIN_REPORT_HELP_TOPIC";
    static const QString kTopicLine = QStringLiteral("help topic: ");
    if (qEnvironmentVariableIsSet(kReportTopic)) {
        ModalScript boxes({});  // a message box instead of the viewer must not hang the copy
        TMemoForm& form = open();
        QShortcut* help = nullptr;
        for (QShortcut* shortcut : form.findChildren<QShortcut*>())
            if (shortcut->key() == QKeySequence(Qt::Key_F1))
                help = shortcut;
        ASSERT_NE(help, nullptr);
        emit help->activated();
        QString topic = HelpViewer::instance() ? HelpViewer::instance()->browser()->source().fragment()
                                               : QStringLiteral("<no viewer>");
        for (const QString& box : boxes.seen())
            topic += QStringLiteral(" <box: %1>").arg(box);
        printf("\n%s%s\n", qPrintable(kTopicLine), qPrintable(topic));
        fflush(stdout);
        return;
    }

    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString self = QCoreApplication::applicationFilePath();
    const QString copy = place.filePath(QFileInfo(self).fileName());
    ASSERT_TRUE(QFile::copy(self, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(self)));
    ASSERT_TRUE(QFile::copy(MARBELIN_SOURCE_DIR "/resources/Kalvorin.hlp", place.filePath("Kalvorin.hlp")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kReportTopic, "1");
    // The copy runs this test alone, once, and leaves no report files.
    for (const QString& name : environment.keys())
        if (name.startsWith("GTEST_"))
            environment.remove(name);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(copy, {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the copy did not finish";
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    QString topic = QStringLiteral("<no report>");
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(kTopicLine))
            topic = line.mid(kTopicLine.size());
    EXPECT_EQ(topic.toStdString(), "1000") << output.toStdString();
}

}  // namespace
