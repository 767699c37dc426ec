// The whole program, as a user runs it: the simulated device on a
// pseudo-terminal, the program with a settings file of its own, and a
// signal at the end.
#include "shell/SingleInstance.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SessionBus.h"

#include "tests/support/NotificationStandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstring>

using namespace std::chrono_literals;

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// A logout (SIGHUP), Ctrl-C (SIGINT) and `kill` (SIGTERM) each end the
// program as "Beenden" does.
struct Mode {
    const char* fullLine;
    int endingSignal;
};

TEST(Program, LogsWhatTheDeviceSendsAndSavesItsSettingsOnEachEndingSignal) {
    // Line feed and carriage return swapped at a chunk's end; a NUL byte
    // inside a chunk; a line that is completed only by the next chunk.
    const QByteArray script =
        "send A1\\r\\n\npause 150\nsend B2\\n\\r\npause 150\n"
        "send C3\\0\\r\\n\npause 150\nsend D4\\r\\n\n";
    const QByteArray expected("A1\r\nB2\r\nC3\0\r\nD4\r\n", 17);
    const std::vector<Mode> modes = {{"0", SIGTERM}, {"1", SIGINT}, {"0", SIGHUP}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string("FullLine=") + mode.fullLine + ", " + sigabbrev_np(mode.endingSignal));
        QTemporaryDir folder;
        const QString link = folder.filePath("ttyDEMO");
        const QString calls = folder.filePath("Anrufe.txt");
        const QString ini = folder.filePath("Kalvorin.ini");
        writeFile(folder.filePath("script.txt"), script);
        writeFile(ini, "[General]\nCallsFile=" + calls.toUtf8() + "\nFullLine=" + mode.fullLine +
                           "\n[Ports]\nCOM2=" + link.toUtf8() + "\n");

        QProcess device;
        device.start(LINESIM_PATH, {"--link", link, "--wait-open", "--script", folder.filePath("script.txt")});
        ASSERT_TRUE(device.waitForReadyRead(5000));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.start(KALVORIN_PATH, {"-i", ini});
        ASSERT_TRUE(program.waitForStarted(5000));

        EXPECT_TRUE(testing_support::waitFor([&] { return readFile(calls) == expected.toStdString(); }, 10s))
            << readFile(calls);
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), mode.endingSignal), 0);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        const QString saved = QString::fromStdString(readFile(ini));
        EXPECT_EQ(saved.count(QRegularExpression("^\\w+=", QRegularExpression::MultilineOption)), 22 + 1)
            << "all twenty-two keys, and the user's own port line";
        EXPECT_TRUE(saved.contains("Baudrate=38400"));
        EXPECT_TRUE(saved.contains(QString("FullLine=") + mode.fullLine));
        EXPECT_TRUE(saved.contains("COM2=" + link));
        device.terminate();
        device.waitForFinished(5000);
    }
}

// The program on a pseudo-terminal the test plays the device on, with a
// settings file of its own; its stderr is kept.
class RunningProgram {
public:
    enum class Stderr { Kept, ClosedPipe };
    RunningProgram(const QTemporaryDir& folder, const QByteArray& settings, QStringList arguments = {},
                   const QProcessEnvironment& extra = {}, Stderr stderrMode = Stderr::Kept) {
        ini = folder.filePath("Kalvorin.ini");
        device.holdSlave();  // to see what the program has not read yet
        writeFile(ini, settings + "\n[Ports]\nCOM2=" + QByteArray::fromStdString(device.slavePath()) + "\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", folder.path());
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setWorkingDirectory(folder.path());
        if (arguments.isEmpty())
            arguments = {"-i", ini};
        if (stderrMode == Stderr::ClosedPipe) {
            // A pipe whose reader is gone: every write to it raises SIGPIPE.
            int ends[2];
            EXPECT_EQ(::pipe(ends), 0);
            ::close(ends[0]);
            program.setChildProcessModifier([writeEnd = ends[1]] { ::dup2(writeEnd, STDERR_FILENO); });
            program.start(KALVORIN_PATH, arguments);
            ::close(ends[1]);
            return;
        }
        program.start(KALVORIN_PATH, arguments);
    }
    ~RunningProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // SIGTERM; true when the program ended by itself within `limit`.
    bool terminate(std::chrono::milliseconds limit) {
        program.terminate();
        const bool ended = program.waitForFinished(static_cast<int>(limit.count()));
        errors += program.readAllStandardError();
        return ended && program.exitStatus() == QProcess::NormalExit;
    }
    // Waits until the program holds the device (the port is open).
    bool portOpen() {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program.processId());
        return testing_support::waitFor(
            [&] {
                for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
                    if (fd.symLinkTarget().toStdString() == device.slavePath())
                        return true;
                return false;
            },
            10s);
    }
    QByteArray stderrText() {
        errors += program.readAllStandardError();
        return errors;
    }
    // Another start with the same settings file and environment.
    void startAlso(QProcess& other) const {
        other.setProcessEnvironment(program.processEnvironment());
        other.setWorkingDirectory(program.workingDirectory());
        other.start(KALVORIN_PATH, {"-i", ini});
    }

    testing_support::PtyPair device;
    QProcess program;
    QString ini;
    QByteArray errors;
};

QByteArray settingsFor(const QString& calls, const char* fullLine = "0") {
    return "[General]\nCallsFile=" + calls.toUtf8() + "\nFullLine=" + fullLine + "\n";
}

// Calls that the file could not take at first, and the end of the program:
// nothing is lost, and nothing waits for a person once a signal came.
TEST(Program, NothingReceivedIsLostAndASignalEndsItAtOnce) {
    struct Case {
        const char* what;
        const char* fullLine;
        QByteArray sent;
        QByteArray expected;  // empty: as sent
        bool folderAppearsLater;
    };
    const QByteArray longLine(200 * 1024, 'x');
    const Case cases[] = {
        {"folder appears after the last call", "0", "RING 1\r\nRING 2\r\n", {}, true},
        {"whole-line mode: NULs as raw mode writes them, the unfinished line at the end", "1",
         QByteArray("\0\0RING 1\r\n\0RI\0NG 2\r\nRING 3\0\0 unfinished", 39),
         QByteArray("\0\0RING 1\r\n\0RI\0NG 2\r\nRING 3\0\0 unfinished", 39), false},
        {"a line longer than any chunk, whole-line mode", "1", longLine, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString calls = folder.filePath(c.folderAppearsLater ? "later/Anrufe.txt" : "Anrufe.txt");
        RunningProgram run(folder, settingsFor(calls, c.fullLine));
        ASSERT_TRUE(run.portOpen());
        for (qsizetype at = 0; at < c.sent.size(); at += 4000) {
            run.device.write(c.sent.mid(at, 4000).toStdString());
            testing_support::waitFor([] { return false; }, 20ms);
        }
        ASSERT_TRUE(run.device.waitUntilReadBySlave(10s))
            << run.device.unreadBySlave() << " bytes not read by the program";
        if (c.folderAppearsLater) {
            ASSERT_TRUE(QDir().mkpath(folder.filePath("later")));
        }
        ASSERT_TRUE(run.terminate(5s)) << run.stderrText().toStdString();
        const QByteArray expected = c.expected.isEmpty() ? c.sent : c.expected;
        EXPECT_EQ(readFile(calls), expected.toStdString());
    }
}

TEST(Program, ASignalEndsItFromAnyBoxAndTheErrorsGoToStderr) {
    {
        SCOPED_TRACE("the settings file cannot be written at the end");
        QTemporaryDir folder;
        RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")));
        ASSERT_TRUE(run.portOpen());
        QFile::setPermissions(run.ini, QFile::ReadOwner | QFile::ReadGroup);
        run.program.terminate();
        ASSERT_TRUE(run.program.waitForFinished(5000)) << "a box waits for nobody after a signal";
        EXPECT_TRUE(run.stderrText().contains("kann nicht geschrieben werden")) << run.stderrText().toStdString();
    }
    {
        SCOPED_TRACE("a box at start-up");
        QTemporaryDir folder;
        writeFile(folder.filePath("notAFolder"), "x");
        QProcessEnvironment environment;
        environment.insert("XDG_CONFIG_HOME", folder.filePath("notAFolder/config"));
        environment.insert("APPDATA", "");
        RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")), {"-x"}, environment);
        ASSERT_TRUE(testing_support::waitFor([&] { return run.stderrText().contains("Ungültiger Dateiname"); }, 10s))
            << run.stderrText().toStdString();
        EXPECT_TRUE(run.terminate(5s)) << "the signal is not lost while the box runs";
        EXPECT_EQ(run.program.exitCode(), 1) << "it ran without its settings";
    }
}

// A FIFO as the calls file feeds the calls to another program: without a
// reader nothing blocks, and once one comes every byte arrives in order.
TEST(Program, AFifoWithoutAReaderBlocksNothing) {
    QTemporaryDir folder;
    const QString calls = folder.filePath("Anrufe.fifo");
    ASSERT_EQ(mkfifo(calls.toLocal8Bit().constData(), 0600), 0);
    RunningProgram run(folder, settingsFor(calls));
    ASSERT_TRUE(run.portOpen());
    run.device.write("RING 1\r\n");
    testing_support::waitFor([] { return false; }, 300ms);
    run.device.write("RING 2\r\n");
    ASSERT_TRUE(testing_support::waitFor([&] { return run.stderrText().contains("Anrufe.fifo"); }, 5s));

    const int reader = ::open(calls.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << strerror(errno);
    std::string received;
    testing_support::waitFor(
        [&] {
            char buffer[256];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, static_cast<size_t>(n));
            return received.size() >= 16;
        },
        10s);
    EXPECT_EQ(received, "RING 1\r\nRING 2\r\n");
    ::close(reader);
    EXPECT_TRUE(run.terminate(5s)) << run.stderrText().toStdString();
}

// One logger per settings file: a second start hands over to the first and
// ends; a start with another settings file runs beside it.
TEST(Program, ASecondStartWithTheSameSettingsHandsOverAndEnds) {
    QTemporaryDir folder;
    RunningProgram first(folder, settingsFor(folder.filePath("Anrufe.txt")));
    ASSERT_TRUE(first.portOpen());

    QProcess second;
    first.startAlso(second);
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Nothing that speaks of a program that goes on (offscreen there is no
    // notification area).
    const QByteArray errors = second.readAllStandardError();
    EXPECT_TRUE(errors.contains("Kalvorin: läuft bereits")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Infobereich")) << errors.toStdString();
    first.device.write("RING 1\r\n");
    EXPECT_TRUE(testing_support::waitFor([&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\n"; }, 5s))
        << "the first one logs on";

    QTemporaryDir otherFolder;
    RunningProgram beside(otherFolder, settingsFor(otherFolder.filePath("Anrufe.txt")));
    EXPECT_TRUE(beside.portOpen()) << "another settings file, another logger";
    EXPECT_TRUE(beside.terminate(5s));
    EXPECT_TRUE(first.terminate(5s));
}

// A logger that was killed leaves its socket behind; it must not keep the
// next start from running.
TEST(Program, AStaleSocketDoesNotBlockANewStart) {
    QTemporaryDir folder;
    {
        RunningProgram killed(folder, settingsFor(folder.filePath("Anrufe.txt")));
        ASSERT_TRUE(killed.portOpen());
        killed.program.kill();
        killed.program.waitForFinished(5000);
    }
    RunningProgram next(folder, settingsFor(folder.filePath("Anrufe.txt")));
    EXPECT_TRUE(next.portOpen());
    EXPECT_TRUE(next.terminate(5s));
}

// Starts at the same moment (an autostart and a click): one logger, the
// others hand over to it.
TEST(Program, StartsAtTheSameMomentLeaveOneLogger) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir folder;
        RunningProgram first(folder, settingsFor(folder.filePath("Anrufe.txt")));
        QProcess others[2];
        for (QProcess& other : others)
            first.startAlso(other);
        QProcess* const all[] = {&first.program, &others[0], &others[1]};
        const auto ended = [&] {
            return std::count_if(std::begin(all), std::end(all),
                                 [](QProcess* p) { return p->state() == QProcess::NotRunning; });
        };
        ASSERT_TRUE(testing_support::waitFor([&] { return ended() == 2; }, 15s)) << ended() << " ended";
        for (QProcess* p : all) {
            if (p->state() != QProcess::NotRunning)
                continue;
            EXPECT_EQ(p->exitCode(), 0);
            EXPECT_TRUE(p->readAllStandardError().contains("läuft bereits"));
        }
        for (QProcess* p : all)
            p->terminate();
        for (QProcess* p : all)
            p->waitForFinished(5000);
    }
}

// A running logger that does not answer (stopped, hung): a later start says
// so and ends with an error instead of waiting.
TEST(Program, AHandOverWithoutAnswerEndsWithAnError) {
    QTemporaryDir folder;
    RunningProgram first(folder, settingsFor(folder.filePath("Anrufe.txt")));
    ASSERT_TRUE(first.portOpen());
    ASSERT_EQ(::kill(static_cast<pid_t>(first.program.processId()), SIGSTOP), 0);
    QProcess second;
    first.startAlso(second);
    const bool ended = second.waitForFinished(15000);
    ::kill(static_cast<pid_t>(first.program.processId()), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_NE(second.exitCode(), 0);
    const QByteArray errors = second.readAllStandardError();
    EXPECT_TRUE(errors.contains("läuft bereits")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("antwortet nicht")) << errors.toStdString();
    EXPECT_TRUE(first.terminate(5s));
}

// Nobody can see a calls window without a display: a hand-over does not
// load the calls file into one.
TEST(Program, AHandOverWithoutADisplayBuildsNoCallsWindow) {
    QTemporaryDir folder;
    const QString calls = folder.filePath("Anrufe.txt");
    writeFile(calls, QByteArray(8 * 1024 * 1024, 'x') + "\r\n");
    RunningProgram first(folder, settingsFor(calls));
    ASSERT_TRUE(first.portOpen());
    const auto bytesRead = [&] {
        const QByteArray io =
            QByteArray::fromStdString(readFile(QStringLiteral("/proc/%1/io").arg(first.program.processId())));
        const QRegularExpressionMatch match = QRegularExpression("rchar: (\\d+)").match(QString::fromLatin1(io));
        return match.captured(1).toLongLong();
    };
    const qint64 before = bytesRead();
    QProcess second;
    first.startAlso(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    first.device.write("RING 1\r\n");
    ASSERT_TRUE(testing_support::waitFor([&] { return QFileInfo(calls).size() == 8 * 1024 * 1024 + 10; }, 10s));
    EXPECT_LT(bytesRead() - before, 1024 * 1024) << "the calls file was read";
    EXPECT_TRUE(first.terminate(5s));
}

// Whatever connects to the socket cannot make the logger hold more than a
// request's worth of bytes for it.
TEST(Program, AnEndlessRequestOnTheSocketIsCutOff) {
    QTemporaryDir folder;
    RunningProgram first(folder, settingsFor(folder.filePath("Anrufe.txt")));
    ASSERT_TRUE(first.portOpen());
    QLocalSocket client;
    client.connectToServer(TSingleInstance::SocketPath(first.ini.toStdString()));
    ASSERT_TRUE(client.waitForConnected(5000));
    const QByteArray chunk(64 * 1024, 'x');
    const bool cutOff = testing_support::waitFor(
        [&] {
            if (client.state() != QLocalSocket::ConnectedState)
                return true;
            if (client.bytesToWrite() < chunk.size())
                client.write(chunk);
            return false;
        },
        10s);
    EXPECT_TRUE(cutOff) << "the connection stays open for an endless request";
    first.device.write("RING 1\r\n");
    EXPECT_TRUE(testing_support::waitFor([&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\n"; }, 5s));
    EXPECT_TRUE(first.terminate(5s));
}

// The texts a user asks for: printed, and nothing else happens (no
// display needed, no file or folder made).
TEST(Program, HelpAndVersionTouchNoFile) {
    struct Case {
        QStringList arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        {{"--help"}, "Aufruf: Kalvorin [-i EINSTELLUNGSDATEI]"},
        {{"-h"}, "~/.config/Hellwerk/Kalvorin/Kalvorin.ini"},
        {{"-x", "--help", "-i", "a.ini"}, "-i DATEI"},
        {{"--version"}, "Kalvorin 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QTemporaryDir folder;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");  // no display here: the texts need none
        environment.insert("DISPLAY", ":4711");
        environment.insert("HOME", folder.path());
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
        environment.remove("APPDATA");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(KALVORIN_PATH, c.arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(program.readAllStandardOutput().contains(c.expected));
        EXPECT_EQ(program.readAllStandardError(), "");
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A session bus that takes connections and never answers (a stopped
// daemon) holds up nothing: the port opens, lines are logged, a signal ends
// the program, and stderr says why there are no desktop notifications.
TEST(Program, ASilentSessionBusHoldsUpNothing) {
    QTemporaryDir folder;
    testing_support::PrivateSessionBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGSTOP), 0);
    QProcessEnvironment environment;
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")) + "Notify=1\n", {}, environment);
    EXPECT_TRUE(run.portOpen());
    run.device.write("RING 1\r\n");
    EXPECT_TRUE(testing_support::waitFor([&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\n"; }, 10s));
    EXPECT_TRUE(run.terminate(10s));
    EXPECT_TRUE(run.stderrText().contains("Der Sitzungsbus antwortet nicht")) << run.stderrText().toStdString();
    ::kill(static_cast<pid_t>(bus.processId()), SIGCONT);
}

// Without a display nobody answers a setup dialog: a device that is not
// there at the start is waited for, said once on stderr, and logged from as
// soon as it appears.
TEST(Program, WithoutADisplayAMissingDeviceIsWaitedFor) {
    QTemporaryDir folder;
    testing_support::PtyPair device;
    const QString late = folder.filePath("ttyLATE");
    const QString ini = folder.filePath("Kalvorin.ini");
    writeFile(ini, settingsFor(folder.filePath("Anrufe.txt")) + "[Ports]\nCOM2=" + late.toUtf8() + "\n");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", folder.path());
    program.setProcessEnvironment(environment);
    program.start(KALVORIN_PATH, {"-i", ini});
    QByteArray errors;
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return (errors += program.readAllStandardError()).contains("wartet auf das Gerät"); }, 10s))
        << errors.toStdString();
    ASSERT_TRUE(QFile::link(QString::fromStdString(device.slavePath()), late));
    device.write("RING 1\r\n");
    EXPECT_TRUE(testing_support::waitFor([&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\n"; }, 10s));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    errors += program.readAllStandardError();
    EXPECT_EQ(errors.count("wartet auf das Gerät"), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains("kann nicht geöffnet werden")) << errors.toStdString();
}

// A start script whose variable went missing: "-i" that names nothing
// starts nothing (no other settings file, no calls file) and says why.
TEST(Program, AnIniOptionThatNamesNothingStartsNothing) {
    const QStringList cases[] = {{"-i"}, {"-i", ""}, {"-x", "-i"}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir folder;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", folder.path());
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.remove("APPDATA");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(KALVORIN_PATH, arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().contains("Nach -i fehlt der Name der Einstellungsdatei"));
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A settings folder that cannot be made: the start says so and the logger
// runs on without settings, and its end reports the failure in its exit
// code. Qt's own options are taken, not reported as ignored.
TEST(Program, ASettingsFolderThatCannotBeMadeEndsWithAnError) {
    QTemporaryDir folder;
    writeFile(folder.filePath("blocker"), "");
    QProcessEnvironment environment;
    environment.insert("XDG_CONFIG_HOME", folder.filePath("blocker/config"));
    RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")), {"-platform", "offscreen"}, environment);
    ASSERT_TRUE(testing_support::waitFor([&] { return run.stderrText().contains("Kalvorin:"); }, 10s));
    run.program.terminate();
    ASSERT_TRUE(run.program.waitForFinished(10000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.exitCode(), 1);
    EXPECT_FALSE(run.stderrText().contains("ignoriert")) << run.stderrText().toStdString();
}

// A typo in an autostart line: the logger runs as the rules say, and stderr
// tells what was ignored and which settings file is used.
TEST(Program, AnIgnoredArgumentIsNamed) {
    QTemporaryDir folder;
    const QString ini = folder.filePath("Kalvorin.ini");
    RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")), {"--hlep", "-i", ini});
    ASSERT_TRUE(run.portOpen());
    EXPECT_TRUE(run.terminate(5s));
    const QString errors = QString::fromUtf8(run.stderrText());
    EXPECT_TRUE(errors.contains("Argument „--hlep“ wird ignoriert")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Einstellungsdatei: " + ini)) << errors.toStdString();
}

// A settings file that is a FIFO or a folder: the save at the end would put
// a plain file in its place. The start is refused with the reason.
TEST(Program, ASettingsFileThatIsNoPlainFileIsRefused) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath("Kalvorin.fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& ini : {fifo, folder.path()}) {
        SCOPED_TRACE(ini.toStdString());
        RunningProgram run(folder, settingsFor(folder.filePath("Anrufe.txt")), {"-i", ini});
        ASSERT_TRUE(run.program.waitForFinished(10000));
        EXPECT_EQ(run.program.exitCode(), 1);
        EXPECT_TRUE(run.stderrText().contains("Die Einstellungsdatei " + ini.toUtf8() + " ist keine gewöhnliche Datei"))
            << run.stderrText().toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is still a FIFO";
    }
}

// Started from a session without a runtime folder and with stderr a pipe
// nobody reads any more (a launcher that went away): the program runs, logs
// and still knows a second start.
TEST(Program, RunsWithoutRuntimeFolderAndWithAClosedStderr) {
    QTemporaryDir folder;
    QProcessEnvironment environment;
    environment.insert("XDG_RUNTIME_DIR", "");
    environment.insert("TMPDIR", folder.path());
    RunningProgram first(folder, settingsFor(folder.filePath("Anrufe.txt")),
                         {"-x", "-i", folder.filePath("Kalvorin.ini")}, environment,
                         RunningProgram::Stderr::ClosedPipe);
    ASSERT_TRUE(first.portOpen()) << "alive after writing to a closed stderr";
    first.device.write("RING 1\r\n");
    EXPECT_TRUE(testing_support::waitFor([&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\n"; }, 5s));

    QProcess second;
    first.startAlso(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray errors = second.readAllStandardError();
    EXPECT_TRUE(errors.contains("läuft bereits")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath("Kalvorin-" + QString::number(getuid()))).isDir());
    EXPECT_TRUE(first.terminate(5s));
}

// A settings path with a line break gives a calls-file path with one, which
// no INI file can hold: that key alone is left out, with its own message,
// and everything else is saved.
TEST(Program, AValueTheSettingsFileCannotHoldIsLeftOutAlone) {
    QTemporaryDir folder;
    const QString odd = folder.filePath("Zeilen\numbruch");
    ASSERT_TRUE(QDir().mkpath(odd));
    const QString ini = odd + "/Kalvorin.ini";
    writeFile(ini, "[General]\nFullLine=1\n");
    RunningProgram run(folder, "", {"-i", ini});
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            const QByteArray errors = run.stderrText();
            return errors.contains("kann nicht geöffnet werden") || errors.contains("wartet auf das Gerät");
        },
        10s))
        << "the start-up is done";
    ASSERT_TRUE(run.terminate(5s));
    const QString saved = QString::fromStdString(readFile(ini));
    EXPECT_TRUE(saved.contains("FullLine=1")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Baudrate=38400")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("CallsFile")) << saved.toStdString();
    const QString errors = QString::fromUtf8(run.stderrText());
    EXPECT_TRUE(errors.contains("Der Wert von CallsFile im Abschnitt [General] enthält einen Zeilenumbruch"))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("kann nicht geschrieben werden")) << errors.toStdString();
}

QByteArray vcardOf(const QByteArray& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL;TYPE=work:+49 30 1234567\r\nEND:VCARD\r\n";
}

// The program's settings with call notifications on and the phone book;
// its session bus is the stand-in service's.
QByteArray notifyingSettings(const QTemporaryDir& folder) {
    return settingsFor(folder.filePath("Anrufe.txt")) +
           "Notify=1\nPhoneBook=" + folder.filePath("Kontakte.vcf").toUtf8() + "\nAreaCode=30\n";
}

QProcessEnvironment onTheBusOf(const NotificationStandIn& desktop) {
    QProcessEnvironment environment;
    environment.insert("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress());
    return environment;
}

// The desktop's notification service, played by a stand-in on a bus of the
// test's own, is asked to show each call with the caller named from the
// phone book; a phone book changed on disk (replaced, as editors save)
// names the next call, without a restart.
TEST(Program, NotifiesThroughTheDesktopsServiceNamingTheCallerFromThePhoneBookAsItIsNow) {
    QTemporaryDir folder;
    NotificationStandIn desktop(folder.path());
    ASSERT_FALSE(desktop.busAddress().isEmpty());
    writeFile(folder.filePath("Kontakte.vcf"), vcardOf("Erika Mustermann"));
    RunningProgram run(folder, notifyingSettings(folder), {}, onTheBusOf(desktop));
    ASSERT_TRUE(run.portOpen());

    // The phone book is read in the background: calls come until one names
    // the caller, each after the pause that keeps notifications apart.
    const auto callUntilNamed = [&](const QString& summary) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 30s) {
            const size_t before = desktop.calls().size();
            run.device.write("RING 0301234567\r\n");
            desktop.waitForCalls(before + 1, 3s);
            testing_support::waitFor([] { return false; }, 1200ms);
            const std::vector<QJsonObject> calls = desktop.calls();
            for (size_t i = before; i < calls.size(); ++i)
                if (calls[i]["summary"] == summary)
                    return calls[i];
        }
        ADD_FAILURE() << "no notification \"" << summary.toStdString() << "\"";
        return QJsonObject();
    };
    const QJsonObject first = callUntilNamed("Anruf von Erika Mustermann");
    EXPECT_EQ(first["body"].toString(), "RING 0301234567");
    EXPECT_EQ(first["app_icon"].toString(), "Kalvorin");
    EXPECT_EQ(first["image"].toString(), "48x48");
    EXPECT_EQ(first["desktop_entry"].toString(), "Kalvorin");
    EXPECT_EQ(first["actions"].toArray(), QJsonArray({"default", "Anrufe anzeigen"}));

    writeFile(folder.filePath("Kontakte.vcf.neu"), vcardOf("Erika Musterfrau"));
    ASSERT_EQ(::rename(qPrintable(folder.filePath("Kontakte.vcf.neu")), qPrintable(folder.filePath("Kontakte.vcf"))),
              0);
    const QJsonObject renamed = callUntilNamed("Anruf von Erika Musterfrau");
    EXPECT_EQ(renamed["body"].toString(), "RING 0301234567");
    EXPECT_EQ(renamed["replaces_id"], 0) << "a call of its own, after the pause";

    // A burst (here two calls in one chunk): the first call at once, the
    // second at the end of the pause, in the place of the first and
    // standing for both.
    const size_t before = desktop.calls().size();
    run.device.write("RING 0301234567\r\nRING 0309876543\r\n");
    ASSERT_TRUE(desktop.waitForCalls(before + 2, 10s));
    const QJsonObject burstBegins = desktop.calls()[before];
    const QJsonObject burstEnds = desktop.calls()[before + 1];
    EXPECT_EQ(burstBegins["summary"].toString(), "Anruf von Erika Musterfrau");
    EXPECT_EQ(burstBegins["replaces_id"], 0);
    EXPECT_EQ(burstEnds["summary"].toString(), "Anruf");
    EXPECT_EQ(burstEnds["body"].toString(), "RING 0309876543\nund 1 weitere");
    EXPECT_EQ(burstEnds["replaces_id"], burstBegins["id"]);

    EXPECT_TRUE(run.terminate(10s));
    EXPECT_TRUE(QString::fromStdString(readFile(folder.filePath("Anrufe.txt"))).startsWith("RING 0301234567\r\n"))
        << "the calls file keeps the lines as they came";
}

// A notification service that takes the requests and never answers: the
// calls are logged all the same and a signal still ends the program.
TEST(Program, ANotificationServiceThatDoesNotAnswerHoldsUpNothing) {
    QTemporaryDir folder;
    NotificationStandIn desktop(folder.path(), /*silent=*/true);
    ASSERT_FALSE(desktop.busAddress().isEmpty());
    writeFile(folder.filePath("Kontakte.vcf"), vcardOf("Erika Mustermann"));
    RunningProgram run(folder, notifyingSettings(folder), {}, onTheBusOf(desktop));
    ASSERT_TRUE(run.portOpen());
    run.device.write("RING 1\r\n");
    ASSERT_TRUE(desktop.waitForCalls(1, 10s)) << "the request went out";
    run.device.write("RING 2\r\nRING 3\r\n");
    EXPECT_TRUE(testing_support::waitFor(
        [&] { return readFile(folder.filePath("Anrufe.txt")) == "RING 1\r\nRING 2\r\nRING 3\r\n"; }, 10s))
        << readFile(folder.filePath("Anrufe.txt"));
    EXPECT_TRUE(run.terminate(10s));
}

}  // namespace
