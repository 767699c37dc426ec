// The whole program, as a user runs it: the simulated device on a
// pseudo-terminal, the program with a settings file of its own, and a
// SIGTERM at the end.
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using testing_support::readFile;
using testing_support::writeFile;



struct Mode {
    const char* fullLine;
    QByteArray expected;
};

TEST(Program, LogsWhatTheDeviceSendsAndSavesItsSettingsOnSigterm) {
    // Line feed and carriage return swapped at a chunk's end; a NUL byte
    // inside a chunk; a line that is completed only by the next chunk.
    const QByteArray script = "send A1\\r\\n\npause 150\nsend B2\\n\\r\npause 150\n"
                              "send C3\\0\\r\\n\npause 150\nsend D4\\r\\n\n";
    const std::vector<Mode> modes = {
        {"0", QByteArray("A1\r\nB2\r\nC3\0\r\nD4\r\n", 17)},
        {"1", QByteArray("A1\r\nB2\r\nC3D4\r\n")},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string("FullLine=") + mode.fullLine);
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

        EXPECT_TRUE(testing_support::waitFor([&] { return readFile(calls) == mode.expected.toStdString(); }, 10s))
            << readFile(calls);
        program.terminate();  // SIGTERM
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        const QString saved = QString::fromStdString(readFile(ini));
        EXPECT_EQ(saved.count(QRegularExpression("^\\w+=", QRegularExpression::MultilineOption)), 16 + 1)
            << "all sixteen keys, and the user's own port line";
        EXPECT_TRUE(saved.contains("Baudrate=38400"));
        EXPECT_TRUE(saved.contains(QString("FullLine=") + mode.fullLine));
        EXPECT_TRUE(saved.contains("COM2=" + link));
        device.terminate();
        device.waitForFinished(5000);
    }
}

}  // namespace
