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

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

TEST(LinesimScript, ReadsChunksPausesAndEscapes) {
    // The expectations show that comment and blank lines give no step, \x takes two hex digits
    // (\x41 is A), \0 is a NUL byte, a trailing CR is dropped, and after "send" one blank is a
    // separator while further blanks stay, so "send  b " sends " b ".
    std::istringstream script("# header\nsend a\\r\\n\\x41\\0\\\\\r\n\npause 250\nsend  b \n");
    const auto steps = linesim::parseScript(script);
    ASSERT_EQ(steps.size(), 3u);
    // The s suffix makes a std::string that keeps the NUL inside; a plain literal would end at it.
    EXPECT_EQ(steps[0].bytes, "a\r\nA\0\\"s);
    EXPECT_EQ(steps[1].kind, linesim::Step::Kind::Pause);
    EXPECT_EQ(steps[1].milliseconds, 250);
    EXPECT_EQ(steps[2].bytes, " b ");

    std::istringstream withClose("send a\nclose\n");
    EXPECT_EQ(linesim::parseScript(withClose).at(1).kind, linesim::Step::Kind::Close);

    // Each is refused: an unknown word, close with an argument, a negative or non-numeric pause,
    // and a hex escape with only one digit.
    for (const char* bad : {"shout x\n", "close now\n", "pause -1\n", "pause x\n", "send \\x4\n"}) {
        std::istringstream in(bad);
        EXPECT_THROW(linesim::parseScript(in), std::runtime_error) << bad;
    }
}

// A kind of line of a demo format, and the shape that all lines of that
// kind have.
struct LineShape {
    std::string kind;
    std::regex shape;
};

// The kind of the first shape that `line` has; "" for none.
std::string kindOf(const std::vector<LineShape>& shapes, const std::string& line) {
    // The first match wins, so where shapes overlap, as smdr's "missed" and "incoming" do at
    // 00:00:00, the narrower one is listed first.
    for (const LineShape& candidate : shapes)
        if (std::regex_match(line, candidate.shape))
            return candidate.kind;
    return "";
}

const std::string kLogStamp = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)";
const std::string kRecordStamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)";
const std::string kRecordTail = R"(,\d*,[01],\d{7},0,E\d{3},[A-Z][a-z]+ [A-Z][a-z]+,[ET]\d{3,4},[^,]+,\d+,\d+\r\n)";

struct DemoCase {
    linesim::DemoFormat format;
    std::string name;
    std::vector<LineShape> shapes;     // every line has one, and each occurs
    std::vector<std::string> opening;  // the kinds of the first lines
    // The least pause any line of the format may ask for; the modem case allows 0.
    int shortestPauseMs;
};

const std::vector<DemoCase>& demoCases() {
    // Built once on first use, since each std::regex is compiled when it is constructed.
    static const std::vector<DemoCase> cases = {
        {linesim::DemoFormat::Text,
         "text",
         {{"number", std::regex(kLogStamp + R"(  0[1-4]  0\d+ *  2\d\r\n)")},
          {"unknown", std::regex(kLogStamp + R"(  0[1-4]  unbekannt *  2\d\r\n)")}},
         {"number", "number", "number", "unknown"},
         linesim::kDemoPaceMs},
        {linesim::DemoFormat::CallMonitor,
         "callmonitor",
         {{"RING", std::regex(kLogStamp + R"(;RING;\d;0\d{6,};0\d+;SIP\d;\n)")},
          {"RING withheld", std::regex(kLogStamp + R"(;RING;\d;;0\d+;SIP\d;\n)")},
          {"CALL", std::regex(kLogStamp + R"(;CALL;\d;\d+;0\d+;0\d{6,};SIP\d;\n)")},
          {"CONNECT", std::regex(kLogStamp + R"(;CONNECT;\d;\d+;(0\d{6,})?;\n)")},
          {"DISCONNECT", std::regex(kLogStamp + R"(;DISCONNECT;\d;[1-9]\d*;\n)")},
          {"DISCONNECT unanswered", std::regex(kLogStamp + R"(;DISCONNECT;\d;0;\n)")}},
         {"RING", "CONNECT", "DISCONNECT", "RING", "DISCONNECT unanswered", "CALL"},
         1000},
        {linesim::DemoFormat::Modem,
         "modem",
         {{"RING", std::regex("RING\r\n")},
          {"blank", std::regex("\r\n")},
          {"DATE", std::regex(R"(DATE = (0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])\r\n)")},
          {"TIME", std::regex(R"(TIME = ([01]\d|2[0-3])[0-5]\d\r\n)")},
          {"NMBR", std::regex(R"(NMBR = 0\d{6,}\r\n)")},
          {"NMBR withheld", std::regex("NMBR = P\r\n")},
          {"NMBR unavailable", std::regex("NMBR = O\r\n")},
          {"NAME", std::regex(R"(NAME = [A-Z][A-Z ]*\r\n)")},
          {"+CLIP", std::regex(R"(\+CLIP: "0\d{6,}",129,"",,"",0\r\n)")}},
         {"RING", "blank", "DATE", "TIME", "NMBR", "NAME", "RING", "RING"},
         0},
        {linesim::DemoFormat::Smdr,
         "smdr",
         {{"missed", std::regex(kRecordStamp + R"(,00:00:00,[1-9]\d*,0\d{6,},I,\d{3},\d{3})" + kRecordTail)},
          {"incoming", std::regex(kRecordStamp + R"(,\d\d:[0-5]\d:[0-5]\d,\d+,0\d{6,},I,\d{3},\d{3})" + kRecordTail)},
          {"withheld", std::regex(kRecordStamp + R"(,\d\d:[0-5]\d:[0-5]\d,\d+,,I,\d{3},\d{3})" + kRecordTail)},
          {"outgoing", std::regex(kRecordStamp + R"(,\d\d:[0-5]\d:[0-5]\d,\d+,\d{3},O,0\d{6,},0\d{6,})" + kRecordTail)},
          {"internal", std::regex(kRecordStamp + R"(,\d\d:[0-5]\d:[0-5]\d,\d+,\d{3},O,\d{3},\d{3})" + kRecordTail)}},
         {"incoming", "missed", "outgoing"},
         1000},
    };
    return cases;
}

// One fixed moment is passed to every next call, so the lines made do not depend on the clock.
constexpr std::time_t kMoment = 1797330031;

// One loop and more of each format: every line has the format's shape, all
// its kinds of line occur, and the pauses are a device's.
TEST(LinesimDemo, EachFormatPlaysItsLines) {
    for (const DemoCase& format : demoCases()) {
        SCOPED_TRACE(format.name);
        EXPECT_EQ(linesim::demoFormatNamed(format.name), format.format);
        linesim::Demo demo(format.format);
        std::vector<std::string> kinds;
        // If a format's loop grows beyond 60 lines, the kinds it never reaches fail the find check
        // below.
        for (int i = 0; i < 60; ++i) {
            const linesim::DemoLine line = demo.next(kMoment);
            kinds.push_back(kindOf(format.shapes, line.text));
            EXPECT_NE(kinds.back(), "") << line.text;
            // Each pause must lie between the format's shortest and 10 seconds.
            EXPECT_GE(line.pauseMs, format.shortestPauseMs) << line.text;
            EXPECT_LE(line.pauseMs, 10000) << line.text;
        }
        for (const LineShape& shape : format.shapes)
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), shape.kind), kinds.end()) << shape.kind;
        // The first lines must be exactly the opening kinds: for callmonitor a RING that connects
        // and ends, a RING that ends unanswered, then a CALL.
        EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + format.opening.size()), format.opening);
    }
    EXPECT_EQ(linesim::demoFormatNamed("fax"), std::nullopt);
}

// A call-monitor call opens with RING or CALL, may CONNECT to the number
// rung or called, and ends with a DISCONNECT under its id, after 0 seconds
// if it never connected.
TEST(LinesimDemo, CallMonitorEventsHoldTogether) {
    struct OpenCall {
        std::string number;
        bool connected;
    };
    std::map<std::string, OpenCall> open;
    size_t mostAtOnce = 0;
    linesim::Demo demo(linesim::DemoFormat::CallMonitor);
    for (int i = 0; i < 60; ++i) {
        const std::string line = demo.next(kMoment).text;
        SCOPED_TRACE(line);
        std::vector<std::string> fields;
        std::istringstream in(line);
        // Splitting on ';' puts the stamp in fields[0], the event in [1] and the call id in [2]; a
        // RING's remote number is field 3, a CALL's field 5.
        for (std::string field; std::getline(in, field, ';');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 4u);
        const std::string& event = fields[1];
        const std::string& id = fields[2];
        if (event == "RING" || event == "CALL") {
            // An id must not be reused while its call is still open.
            EXPECT_EQ(open.count(id), 0u);
            open[id] = {fields[event == "RING" ? 3 : 5], false};
        } else if (event == "CONNECT") {
            ASSERT_EQ(open.count(id), 1u);
            // CONNECT's field 4 must equal the saved number, which is empty for a withheld RING.
            EXPECT_EQ(fields[4], open[id].number);
            open[id].connected = true;
        } else {
            ASSERT_EQ(event, "DISCONNECT");
            ASSERT_EQ(open.count(id), 1u);
            // The duration field is "0" exactly when the call never connected.
            EXPECT_EQ(fields[3] == "0", !open[id].connected);
            open.erase(id);
        }
        mostAtOnce = std::max(mostAtOnce, open.size());
    }
    // Over 60 lines the calls must overlap two at a time at some point but never three.
    EXPECT_EQ(mostAtOnce, 2u) << "two calls at once";
}

// Chunks arrive as the script cuts them, and what the port sends is recorded.
TEST(Linesim, PlaysItsScriptIntoThePortAndRecordsWhatComesBack) {
    QTemporaryDir folder;
    const QString link = folder.filePath("ttyDEMO");
    const QString record = folder.filePath("sent.bin");
    QFile script(folder.filePath("script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Two sends split by a 300 ms pause, which the test expects the port's handler to read as two
    // separate chunks.
    script.write("send first\\r\\n\npause 300\nsend second\\0\\r\\n\n");
    script.close();

    QProcess device;
    device.start(LINESIM_PATH, {"--link", link, "--record", record, "--wait-open", "--script", script.fileName()});
    ASSERT_TRUE(device.waitForReadyRead(5000));
    // The device's first line names its pts slave; the port below is pointed at the link instead.
    const QString slave = QString::fromLocal8Bit(device.readLine()).trimmed();
    EXPECT_TRUE(slave.startsWith("/dev/pts/"));

    tComPort port(nullptr);
    port.PortDevices().SetDevicePath(1, link.toStdString());
    port.setComport(Com1);
    std::vector<std::string> chunks;
    port.setOnDataAvail([&](QObject*, int32_t inBound) {
        char buffer[4096];
        // Reads at most 4096 bytes, the buffer's size, however many the notice reports.
        const int n = port.Read(buffer, static_cast<uint16_t>(std::min(inBound, 4096)));
        if (n > 0)
            chunks.emplace_back(buffer, static_cast<size_t>(n));
    });
    ASSERT_EQ(port.Open(), 0);
    EXPECT_TRUE(testing_support::waitFor([&] { return chunks.size() == 2; }, 5s));
    EXPECT_EQ(chunks, (std::vector<std::string>{"first\r\n", "second\0\r\n"s}));

    EXPECT_TRUE(port.SendString("ATZ"));
    QFile sent(record);
    // Passes once the three bytes of ATZ are in the record file.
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
    // The close after "hal" cuts the connection in mid-line; the next send goes to whoever
    // connects next.
    script.write("send erste\\r\\nhal\npause 300\nclose\nsend zweite\\r\\n\n");
    return script.fileName();
}

// A system in listen mode: the script plays to each connection in turn, and
// what a connection sends is recorded.
TEST(Linesim, ListensAndPlaysOnToTheNextConnection) {
    QTemporaryDir folder;
    const QString record = folder.filePath("sent.bin");
    QProcess system;
    // Port 0 lets the system pick a free port, which the tool announces as its first line.
    system.start(LINESIM_PATH, {"--tcp-listen", "127.0.0.1:0", "--record", record, "--script", networkScript(folder)});
    ASSERT_TRUE(system.waitForReadyRead(5000));
    const QString announced = QString::fromLocal8Bit(system.readLine()).trimmed();
    ASSERT_TRUE(announced.startsWith("127.0.0.1:")) << announced.toStdString();
    const auto port = static_cast<uint16_t>(announced.section(':', 1).toUInt());

    auto first = testing_support::TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(first);
    first->send("ATZ");
    // More bytes are asked for than the script sends before the close, so receive ends at the
    // close.
    EXPECT_EQ(first->receive(100, 5s), "erste\r\nhal") << "all up to the close";
    auto second = testing_support::TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(second);
    // The second connection takes the script up where the first left off: the 8 bytes of
    // "zweite\r\n".
    EXPECT_EQ(second->receive(8, 5s), "zweite\r\n");
    QFile sent(record);
    // The ATZ sent on the first connection is recorded even though the device closed that
    // connection.
    EXPECT_TRUE(testing_support::waitFor([&] { return sent.size() == 3; }, 5s));

    system.terminate();
    EXPECT_TRUE(system.waitForFinished(5000));
    EXPECT_EQ(system.exitCode(), 0);
}

// A system in send mode connects, and connects again after its close.
TEST(Linesim, ConnectsAndConnectsAgainAfterAClose) {
    QTemporaryDir folder;
    // The listener stands in for the logger the system connects to, on a port of its own choosing.
    testing_support::LoopbackListener logger;
    const QString target = "127.0.0.1:" + QString::number(logger.port());
    QProcess system;
    system.start(LINESIM_PATH, {"--tcp-connect", target, "--script", networkScript(folder)});
    ASSERT_TRUE(system.waitForReadyRead(5000));
    // In connect mode the first line names the target the system connects to.
    EXPECT_EQ(QString::fromLocal8Bit(system.readLine()).trimmed(), target);

    auto first = logger.accept(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->receive(100, 5s), "erste\r\nhal");
    // After its close the system connects again, and the next send goes to the new connection.
    auto second = logger.accept(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->receive(8, 5s), "zweite\r\n");

    system.terminate();
    EXPECT_TRUE(system.waitForFinished(5000));
}

// A demo in another format plays its lines, the ones made before the first
// connection waiting for it; a format the device does not know is refused.
TEST(Linesim, DemoLinesWaitForTheFirstConnection) {
    QProcess system;
    system.start(LINESIM_PATH, {"--tcp-listen", "127.0.0.1:0", "--demo", "callmonitor", "--interval", "30"});
    ASSERT_TRUE(system.waitForReadyRead(5000));
    const QString announced = QString::fromLocal8Bit(system.readLine()).trimmed();
    const auto port = static_cast<uint16_t>(announced.section(':', 1).toUInt());
    std::this_thread::sleep_for(300ms);  // a few lines are made meanwhile

    auto logger = testing_support::TcpPeer::connect("127.0.0.1", port);
    ASSERT_TRUE(logger);
    std::istringstream received(logger->receive(200, 5s));
    linesim::Demo demo(linesim::DemoFormat::CallMonitor);
    // Only the first two lines are compared, from the first ';' on: the stamps come from the
    // device's clock, while the rest must match a fresh Demo, so the queued lines come first and
    // in order.
    for (int i = 0; i < 2; ++i) {
        std::string line;
        std::getline(received, line);
        const std::string expected = demo.next(kMoment).text;
        const size_t stamp = expected.find(';');
        // getline drops the '\n' that the expected line keeps, hence the append.
        EXPECT_EQ(line.substr(stamp) + "\n", expected.substr(stamp));
    }
    system.terminate();
    EXPECT_TRUE(system.waitForFinished(5000));

    QProcess unknown;
    unknown.start(LINESIM_PATH, {"--demo", "fax"});
    EXPECT_TRUE(unknown.waitForFinished(5000));
    // Exit code 2 marks the refused format, apart from the 0 of an ordinary end.
    EXPECT_EQ(unknown.exitCode(), 2);
}

}  // namespace
