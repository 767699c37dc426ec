// The real program started as a user starts it, with a settings file of
// the test's own: what the tests of whole runs share.
#pragma once

#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <string>

// The program with COM2 at `port` (a device path or "tcp://..."), its calls
// file in a folder of its own, and its stderr kept.
class LoggerProcess {
public:
    explicit LoggerProcess(const QString& port, const char* fullLine = "1") {
        calls = folder.filePath("Anrufe.txt");
        const QString ini = folder.filePath("Kalvorin.ini");
        testing_support::writeFile(ini, "[General]\nCallsFile=" + calls.toUtf8() + "\nFullLine=" + fullLine +
                                            "\n[Ports]\nCOM2=" + port.toUtf8() + "\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", folder.path());
        program.setProcessEnvironment(environment);
        program.start(KALVORIN_PATH, {"-i", ini});
    }
    ~LoggerProcess() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    QString stderrText() {
        errors += QString::fromUtf8(program.readAllStandardError());
        return errors;
    }
    bool said(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return testing_support::waitFor([&] { return stderrText().contains(text); }, limit);
    }
    void signal(int number) const { ::kill(static_cast<pid_t>(program.processId()), number); }
    // SIGTERM: true when the program ended by itself, normally, within the time.
    bool terminate(std::chrono::milliseconds limit) {
        if (program.state() != QProcess::NotRunning)
            program.terminate();
        // A signal sent before may have ended it already.
        const bool ended =
            program.state() == QProcess::NotRunning || program.waitForFinished(static_cast<int>(limit.count()));
        stderrText();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }
    std::string callsFile() const { return testing_support::readFile(calls); }
    bool callsFileIs(const std::string& expected) {
        return testing_support::waitFor([&] { return callsFile() == expected; }, std::chrono::seconds(10));
    }

    QTemporaryDir folder;
    QString calls;
    QProcess program;
    QString errors;
};
