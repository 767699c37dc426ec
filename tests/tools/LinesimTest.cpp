// The simulated device, driven as tests and the run script drive it.
#include "tools/linesim/Script.h"

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"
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

    for (const char* bad : {"shout x\n", "pause -1\n", "pause x\n", "send \\x4\n"}) {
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

}  // namespace
