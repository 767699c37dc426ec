// Why the port did not open, in words a user can act on.
#include "serial/PortDiagnosis.h"

#include "tests/support/Files.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <cerrno>

namespace {

TEST(PortDiagnosis, NamesTheReasonAndTheRemedy) {
    EXPECT_EQ(DescribeOpenFailure("/dev/ttyUSB7", ENOENT),
              "Das Gerät /dev/ttyUSB7 ist nicht vorhanden; ist das Gerät angeschlossen und im Abschnitt [Ports] der "
              "Einstellungsdatei richtig eingetragen?");
    EXPECT_EQ(DescribeOpenFailure("/dev/null", ENOTTY), "/dev/null ist keine serielle Schnittstelle.");
    EXPECT_EQ(DescribeOpenFailure("/dev/ttyS0", EIO), "/dev/ttyS0: " + std::string(strerror(EIO)));
}

// The right to a device comes with its group: the message names it. The
// errno is played; only root can hand a file to another group here.
TEST(PortDiagnosis, MissingRightNamesTheGroupToJoin) {
    const group* dialout = getgrnam("dialout");
    if (geteuid() != 0 || dialout == nullptr)
        GTEST_SKIP() << "needs root and a dialout group";
    QTemporaryDir folder;
    const std::string device = folder.filePath("ttyUSB0").toStdString();
    testing_support::writeFile(device, "");
    ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    const std::string text = DescribeOpenFailure(device, EACCES);
    EXPECT_TRUE(text.starts_with("Keine Berechtigung für " + device + ": der Benutzer ")) << text;
    EXPECT_NE(text.find("Mitglied der Gruppe \"dialout\""), std::string::npos) << text;
}

TEST(PortDiagnosis, NamesTheProgramThatHoldsTheDevice) {
    QTemporaryDir folder;
    const QString device = folder.filePath("ttyDEMO");
    testing_support::writeFile(device, "");
    EXPECT_EQ(DescribeSharedDevice(device.toStdString()), "");

    QProcess holder;
    holder.setStandardInputFile(device);
    holder.start("sleep", {"30"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    const std::string pid = std::to_string(holder.processId());
    EXPECT_EQ(DescribeOpenFailure(device.toStdString(), EBUSY),
              device.toStdString() + " wird von einem anderen Programm benutzt: sleep (PID " + pid + ").");
    EXPECT_EQ(DescribeSharedDevice(device.toStdString()),
              "Achtung: " + device.toStdString() + " ist auch von sleep (PID " + pid +
                  ") geöffnet; empfangene Daten können dort landen und in der Anrufdatei fehlen.");
    holder.kill();
    holder.waitForFinished(5000);
}

// A simulated device holds its pseudo-terminal's slave as well as the
// master: it plays the device and takes no bytes away.
TEST(PortDiagnosis, TheSimulatedDeviceItselfIsNoRival) {
    QProcess device;
    device.start(LINESIM_PATH, {"--demo"});
    ASSERT_TRUE(device.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(device.readLine()).trimmed();
    EXPECT_EQ(DescribeSharedDevice(slave.toStdString()), "");

    QProcess reader;
    reader.setStandardInputFile(slave);
    reader.start("sleep", {"30"});
    ASSERT_TRUE(reader.waitForStarted(5000));
    EXPECT_NE(DescribeSharedDevice(slave.toStdString()).find("sleep (PID "), std::string::npos);
    reader.kill();
    reader.waitForFinished(5000);
    device.terminate();
    device.waitForFinished(5000);
}

}  // namespace
