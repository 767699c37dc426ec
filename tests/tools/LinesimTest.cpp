// The simulated device, driven as tests and the run script drive it.
#include "tools/linesim/Script.h"

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"
#include "tests/support/Loopback.h"
#include "tests/support/PtyPair.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

TEST(LinesimScript, ReadsChunksPausesAndEscapes) {
    std::istringstream script("# header\nsend a\\r\\n\\x41\\0\\\\\r\n\npause 250\nsend  b \n");
    const auto steps = linesim::parseScript(script);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].bytes, "a\r\nA\0\\"s);
    EXPECT_EQ(steps[1].kind, linesim::Step::Kind::Pause);
    EXPECT_EQ(steps[1].milliseconds, 250);
    EXPECT_EQ(steps[2].bytes, " b ");

    std::istringstream withClose("send a\nclose\n");
    EXPECT_EQ(linesim::parseScript(withClose).at(1).kind, linesim::Step::Kind::Close);

    for (const char* bad : {"shout x\n", "close now\n", "pause -1\n", "pause x\n", "send \\x4\n"}) {
        std::istringstream in(bad);
        EXPECT_THROW(linesim::parseScript(in), std::runtime_error) << bad;
    }
}

TEST(LinesimScript, DemoLinesLookLikeACallLog) {
    const std::string line = linesim::demoCallLine(3);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_NE(line.find("unbekannt"), std::string::npos);
    EXPECT_EQ(line[2], '.');
}

// Chunks arrive as the script cuts them, and what the port sends is recorded.
TEST(Linesim, PlaysItsScriptIntoThePortAndRecordsWhatComesBack) {
    QTemporaryDir folder;
    const QString link = folder.filePath("ttyDEMO");
    const QString record = folder.filePath("sent.bin");
    QFile script(folder.filePath("script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("send first\\r\\n\npause 300\nsend second\\0\\r\\n\n");
    script.close();

    QProcess device;
    device.start(LINESIM_PATH, {"--link", link, "--record", record, "--wait-open", "--script", script.fileName()});
    ASSERT_TRUE(device.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(device.readLine()).trimmed();
    EXPECT_TRUE(slave.startsWith("/dev/pts/"));

    tComPort port(nullptr);
    port.PortDevices().SetDevicePath(1, link.toStdString());
    port.setComport(Com1);
    std::vector<std::string> chunks;
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        char buffer[4096];
        const int n = port.Read(buffer, static_cast<uint16_t>(std::min(inBound, 4096)));
        if (n > 0)
            chunks.emplace_back(buffer, static_cast<size_t>(n));
    });
    ASSERT_EQ(port.Open(), 0);
    EXPECT_TRUE(testing_support::waitFor([&] { return chunks.size() == 2; }, 5s));
    EXPECT_EQ(chunks, (std::vector<std::string>{"first\r\n", "second\0\r\n"s}));

    EXPECT_TRUE(port.SendString("ATZ"));
    QFile sent(record);
    EXPECT_TRUE(testing_support::waitFor([&] { return sent.size() == 3; }, 2s));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), "ATZ");

    port.Close();
    device.terminate();
    EXPECT_TRUE(device.waitForFinished(5000));
    EXPECT_EQ(device.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(link)) << "the link goes with the device";
}

// A script for the network: a line, a dropped connection, the next line.
QString networkScript(const QTemporaryDir& folder) {
    QFile script(folder.filePath("script.txt"));
    script.open(QIODevice::WriteOnly);
    script.write("send erste\\r\\nhal\npause 300\nclose\nsend zweite\\r\\n\n");
    return script.fileName();
}

// A system in listen mode: the script plays to each connection in turn, and
// what a connection sends is recorded.
TEST(Linesim, ListensAndPlaysOnToTheNextConnection) {
    QTemporaryDir folder;
    const QString record = folder.filePath("sent.bin");
    QProcess system;
    system.start(LINESIM_PATH, {"--tcp-listen", "127.0.0.1:0", "--record", record, "--script", networkScript(folder)});
    ASSERT_TRUE(system.waitForReadyRead(5000));
    const QString announced = QString::fromLocal8Bit(system.readLine()).trimmed();
    ASSERT_TRUE(announced.startsWith("127.0.0.1:")) << announced.toStdString();
    const auto port = static_cast<uint16_t>(announced.section(':', 1).toUInt());

    auto first = testing_support::TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(first);
    first->send("ATZ");
    EXPECT_EQ(first->receive(100, 5s), "erste\r\nhal") << "all up to the close";
    auto second = testing_support::TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->receive(8, 5s), "zweite\r\n");
    QFile sent(record);
    EXPECT_TRUE(testing_support::waitFor([&] { return sent.size() == 3; }, 5s));

    system.terminate();
    EXPECT_TRUE(system.waitForFinished(5000));
    EXPECT_EQ(system.exitCode(), 0);
}

// A system in send mode connects, and connects again after its close.
TEST(Linesim, ConnectsAndConnectsAgainAfterAClose) {
    QTemporaryDir folder;
    testing_support::LoopbackListener logger;
    const QString target = "127.0.0.1:" + QString::number(logger.port());
    QProcess system;
    system.start(LINESIM_PATH, {"--tcp-connect", target, "--script", networkScript(folder)});
    ASSERT_TRUE(system.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromLocal8Bit(system.readLine()).trimmed(), target);

    auto first = logger.accept(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->receive(100, 5s), "erste\r\nhal");
    auto second = logger.accept(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->receive(8, 5s), "zweite\r\n");

    system.terminate();
    EXPECT_TRUE(system.waitForFinished(5000));
}

}  // namespace
