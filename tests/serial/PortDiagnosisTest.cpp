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

// Every errno in the loop gets one and the same text, naming the path and the settings section;
// the errno is streamed so a failure shows which of the three cases broke.
TEST(PortDiagnosis, NamesTheReasonAndTheRemedy) {
    // A pulled adapter's device file may still be there: the kernel then
    // answers ENXIO or ENODEV, which mean the same to the user.
    for (const int missing : {ENOENT, ENXIO, ENODEV})
        EXPECT_EQ(DescribeOpenFailure("/dev/ttyUSB7", missing),
                  "Das Gerät /dev/ttyUSB7 ist nicht vorhanden; ist das Gerät angeschlossen und im Abschnitt [Ports] "
                  "der Einstellungsdatei richtig eingetragen?")
            << missing;
    // ENOTTY gets a sentence of its own, while an errno with no special text, such as EIO on the
    // next line, falls back to the path followed by strerror's wording.
    EXPECT_EQ(DescribeOpenFailure("/dev/null", ENOTTY), "/dev/null ist keine serielle Schnittstelle.");
    EXPECT_EQ(DescribeOpenFailure("/dev/ttyS0", EIO), "/dev/ttyS0: " + std::string(strerror(EIO)));
    // No port chosen: no "Das Gerät  ist nicht vorhanden" without a name.
    EXPECT_EQ(DescribeOpenFailure("", ENODEV), "Es ist kein Comport gewählt; bitte einen von COM1: bis COM9: wählen.");
}

// Network ports: each state change in one line that names the peer and,
// for a failure, the likely cause.
TEST(PortDiagnosis, NetworkStatesNameThePeerAndTheCause) {
    using Kind = platform::NetworkReport::Kind;
    // Each case holds only a fragment of the expected text, so the wording around the peer and the
    // cause may change without breaking the table.
    struct Case {
        platform::NetworkReport report;
        const char* expectedPart;
    };
    // Within one kind the errno picks the cause: Lost with 0 means the other side ended it and
    // with ETIMEDOUT that it stopped answering, while EHOSTUNREACH and ENETUNREACH both come out
    // as having no route.
    const Case cases[] = {
        {{Kind::Connected, 0, "fritz.box:1012"}, "Verbunden mit fritz.box:1012."},
        {{Kind::Lost, 0, "10.0.0.2:1752"}, "mit 10.0.0.2:1752 wurde von der Gegenseite beendet"},
        {{Kind::Lost, ETIMEDOUT, "10.0.0.2:1752"}, "die Gegenseite antwortet nicht mehr"},
        {{Kind::ConnectFailed, ECONNREFUSED, "[::1]:1012"}, "[::1]:1012 lehnt die Verbindung ab"},
        {{Kind::ConnectFailed, EHOSTUNREACH, "10.9.9.9:1012"}, "10.9.9.9:1012 ist nicht erreichbar: keine Route"},
        {{Kind::ConnectFailed, ENETUNREACH, "10.9.9.9:1012"}, "keine Route dorthin"},
        {{Kind::NameNotFound, 0, "fritz.bx:1012"}, "Der Rechnername von fritz.bx:1012 ist unbekannt"},
        {{Kind::LookupFailed, 0, "fritz.box:1012"}, "kein Namensserver antwortet"},
        {{Kind::Listening, 0, "0.0.0.0:1752"}, "Warte auf Verbindungen an 0.0.0.0:1752."},
        {{Kind::ListenFailed, EADDRINUSE, "0.0.0.0:1752"}, "von einem anderen Programm belegt"},
        {{Kind::ListenFailed, EACCES, "0.0.0.0:752"}, "Ports unter 1024 sind dem Systemverwalter vorbehalten"},
        {{Kind::PeerRefused, 0, "192.168.1.99"}, "Verbindung von 192.168.1.99 abgewiesen"},
        {{Kind::PeerReplaced, 0, "192.168.1.20:50000"}, "192.168.1.20:50000 ist durch eine neuere Verbindung abgelöst"},
        {{Kind::RefusalsUnnamed, 0, "0.0.0.0:1752"}, "An 0.0.0.0:1752 wurden Verbindungen von 256 Adressen"},
    };
    // Each text must contain its fragment and no newline, so every state change stays on one line.
    for (const Case& c : cases) {
        const std::string text = DescribeNetworkReport(c.report);
        EXPECT_NE(text.find(c.expectedPart), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    // A refused connection also announces further attempts; this sits apart from the table because
    // each case there checks one fragment only.
    EXPECT_NE(DescribeNetworkReport({Kind::ConnectFailed, ECONNREFUSED, "x:1"}).find("Neue Versuche folgen"),
              std::string::npos);
    // The malformed-address text is compared whole: the address in quotes, the settings section
    // named, and the reason appended with a closing full stop.
    EXPECT_EQ(DescribeMalformedAddress("tcp://fritz.box", "die Portnummer fehlt"),
              "Die Netzwerkadresse \"tcp://fritz.box\" im Abschnitt [Ports] der Einstellungsdatei ist ungültig: die "
              "Portnummer fehlt.");
}

// The right to a device comes with its group: the message names it. The
// errno is played; only root can hand a file to another group here.
TEST(PortDiagnosis, MissingRightNamesTheGroupToJoin) {
    // getgrnam gives null when the system has no such group; both the group and root are needed,
    // since only root can chown the file to another group.
    const group* dialout = getgrnam("dialout");
    if (geteuid() != 0 || dialout == nullptr)
        GTEST_SKIP() << "needs root and a dialout group";
    QTemporaryDir folder;
    const std::string device = folder.filePath("ttyUSB0").toStdString();
    // An empty regular file is enough; EACCES is passed in below instead of coming from a real
    // open.
    testing_support::writeFile(device, "");
    ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    // The text goes on past this prefix to name the group that owns the file, which is dialout
    // after the chown above.
    const std::string text = DescribeOpenFailure(device, EACCES);
    EXPECT_TRUE(text.starts_with("Keine Berechtigung für " + device + ": der Benutzer ")) << text;
    EXPECT_NE(text.find("Mitglied der Gruppe \"dialout\""), std::string::npos) << text;
}

TEST(PortDiagnosis, NamesTheProgramThatHoldsTheDevice) {
    QTemporaryDir folder;
    const QString device = folder.filePath("ttyDEMO");
    testing_support::writeFile(device, "");
    // An unheld file yields an empty text, which means no warning at all.
    EXPECT_EQ(DescribeSharedDevice(device.toStdString()), "");

    QProcess holder;
    // As the child's standard input, the file stays open in that process while sleep runs, which
    // makes it a holder that can be found.
    holder.setStandardInputFile(device);
    holder.start("sleep", {"30"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    const std::string pid = std::to_string(holder.processId());
    // EBUSY turns into the holder's name and PID; for the same holder DescribeSharedDevice gives
    // the warning about received data going astray.
    EXPECT_EQ(DescribeOpenFailure(device.toStdString(), EBUSY),
              device.toStdString() + " wird von einem anderen Programm benutzt: sleep (PID " + pid + ").");
    EXPECT_EQ(DescribeSharedDevice(device.toStdString()),
              "Achtung: " + device.toStdString() + " ist auch von sleep (PID " + pid +
                  ") geöffnet; empfangene Daten können dort landen und in der Anrufdatei fehlen.");
    // Killing and reaping the sleep keeps it from holding the temporary file for up to thirty
    // seconds after the test.
    holder.kill();
    holder.waitForFinished(5000);
}

// A simulated device holds its pseudo-terminal's slave as well as the
// master: it plays the device and takes no bytes away.
TEST(PortDiagnosis, TheSimulatedDeviceItselfIsNoRival) {
    QProcess device;
    // The simulator's first output line is its slave's path, which waitForReadyRead and readLine
    // pick up.
    device.start(LINESIM_PATH, {"--demo"});
    ASSERT_TRUE(device.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(device.readLine()).trimmed();
    // The simulator holds the slave too, yet nothing is reported, so the device's own process does
    // not count as a rival.
    EXPECT_EQ(DescribeSharedDevice(slave.toStdString()), "");

    QProcess reader;
    reader.setStandardInputFile(slave);
    reader.start("sleep", {"30"});
    ASSERT_TRUE(reader.waitForStarted(5000));
    // A second process on the same slave is named, which shows the empty result above did not come
    // from seeing no holders at all.
    EXPECT_NE(DescribeSharedDevice(slave.toStdString()).find("sleep (PID "), std::string::npos);
    reader.kill();
    reader.waitForFinished(5000);
    device.terminate();
    device.waitForFinished(5000);
}

// Port grabbers that run as root (ModemManager, brltty, gpsd) hide their
// open files: whether they hold the device is unknown, so a USB device gets
// the warning with the remedy, unless udev already keeps the grabber off.
TEST(PortDiagnosis, KnownPortGrabbersAreNamedWithTheirRemedy) {
    // The surroundings are built from these records directly, so the expected texts carry exactly
    // these names and PIDs.
    const platform::ProcessInfo modemManager{612, "ModemManager"}, brltty{700, "brltty"}, gpsd{800, "gpsd"},
        minicom{4711, "minicom"};
    const std::string device = "/dev/serial/by-id/usb-FTDI-if00";
    const std::string mmRemedy =
        " ModemManager lässt das Gerät in Ruhe mit einer udev-Regel in /etc/udev/rules.d/ wie SUBSYSTEM==\"tty\", "
        "KERNEL==\"ttyUSB0\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" (danach sudo udevadm control --reload und das Gerät "
        "neu anstecken).";
    const std::string brlttyRemedy =
        " brltty (für Braillezeilen) hält USB-Adapter fest; ohne Braillezeile hilft sudo apt remove brltty.";
    const std::string gpsdRemedy =
        " gpsd lässt USB-Geräte in Ruhe mit USBAUTO=\"false\" in /etc/default/gpsd (oder sudo systemctl disable "
        "--now gpsd gpsd.socket).";
    // The text for a holder that cannot be seen, with the device path inside; each remedy follows
    // it, starting with its own space.
    const std::string unseen = " läuft unter einem anderen Benutzer und greift gern auf USB-Schnittstellen zu; ob " +
                               device +
                               " dort geöffnet ist, lässt sich von hier nicht sehen. Fehlen Daten in der Anrufdatei:";
    const std::string seen = "Achtung: " + device + " ist auch von ";
    const std::string taken = " geöffnet; empfangene Daten können dort landen und in der Anrufdatei fehlen.";
    struct Case {
        const char* what;
        TPortSurroundings surroundings;
        std::string expected;
    };
    // By the cases, the fields are the holders seen, the hidden ones, whether the device is on
    // USB, the udev flag and the kernel name; a hidden grabber warns only on USB, and the udev
    // flag silences the first grabber's warning but, as the two-grabber case shows, not the other
    // two.
    const Case cases[] = {
        {"nobody", {{}, {}, true, false, "ttyUSB0"}, ""},
        {"a grabber seen holding it",
         {{modemManager}, {}, true, false, "ttyUSB0"},
         seen + "ModemManager (PID 612)" + taken + mmRemedy},
        {"a hidden grabber, USB device",
         {{}, {modemManager}, true, false, "ttyUSB0"},
         "Achtung: ModemManager (PID 612)" + unseen + mmRemedy},
        {"a hidden grabber kept off by udev", {{}, {modemManager}, true, true, "ttyUSB0"}, ""},
        {"a hidden grabber, port on the board", {{}, {modemManager, brltty}, false, false, "ttyS0"}, ""},
        {"two hidden grabbers",
         {{}, {brltty, gpsd}, true, true, "ttyUSB0"},
         "Achtung: brltty (PID 700), gpsd (PID 800)" + unseen + brlttyRemedy + gpsdRemedy},
        {"one seen, one hidden",
         {{minicom}, {brltty}, true, false, "ttyUSB0"},
         seen + "minicom (PID 4711)" + taken + " Achtung: brltty (PID 700)" + unseen + brlttyRemedy},
    };
    // The case's label goes with each failure, naming which surroundings gave the wrong text.
    for (const Case& c : cases)
        EXPECT_EQ(DescribeSharedDevice(device, c.surroundings), c.expected) << c.what;
}

}  // namespace
