// The port component on a network connection, on loopback: the same
// handlers as for a serial device, and the end of a connection after its
// last bytes.
#include "serial/uComPort.h"

#include "tests/support/Loopback.h"
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace std::chrono_literals;
using testing_support::TcpPeer;
using testing_support::waitFor;

namespace {

// A port on COM1 whose handlers note what came: the bytes, and "|" where a
// connection ended.
struct NetworkPort {
    explicit NetworkPort(const std::string& address) {
        port.PortDevices().SetDevicePath(1, address);
        port.StoreSettings({Com1, 9600, 10, 8, p_None});
        port.setOnDataAvail([this](QObject*, int32_t inBound) {
            char buffer[4096];
            const int n = port.Read(buffer, static_cast<uint16_t>(std::min(inBound, 4096)));
            if (n > 0)
                received.append(buffer, static_cast<size_t>(n));
        });
        port.setOnLineEnd([this](QObject*) { received += '|'; });
    }
    tComPort port{nullptr};
    std::string received;
};

TEST(NetworkPort, OpensAtOnceAndRefusesOnlyAMalformedAddress) {
    NetworkPort unreachable("tcp://127.0.0.1:" + std::to_string(testing_support::unusedPort()));
    EXPECT_EQ(unreachable.port.Open(), tComPort::kOk);
    EXPECT_TRUE(unreachable.port.isNetwork());
    EXPECT_EQ(unreachable.port.ApplySettings(), tComPort::kOk) << "no line settings to refuse";
    EXPECT_FALSE(unreachable.port.SendString("AT")) << "nobody to send to";

    NetworkPort malformed("tcp-listen://fritz.box:1752");
    EXPECT_EQ(malformed.port.Open(), tComPort::kPlatformFailed);
    EXPECT_EQ(malformed.port.LastOpenError().error(), EINVAL);
    EXPECT_NE(malformed.port.AddressProblem().find("keinen Namen"), std::string::npos);
    EXPECT_FALSE(malformed.port.isOpen());
}

// The system connects to the port: its bytes reach onDataAvail, the end of
// its connection comes after them, commands go back to it, and the next
// connection's bytes follow.
TEST(NetworkPort, HandsOnBytesThenTheEndAndSendsToThePeer) {
    const uint16_t number = testing_support::unusedPort();
    NetworkPort listening("tcp-listen://127.0.0.1:" + std::to_string(number));
    ASSERT_EQ(listening.port.Open(), tComPort::kOk);
    std::unique_ptr<TcpPeer> system;
    ASSERT_TRUE(waitFor([&] { return (system = TcpPeer::connect("127.0.0.1", number)) != nullptr; }, 5s));
    system->send("RING 1\r\nRI");
    ASSERT_TRUE(waitFor([&] { return listening.received == "RING 1\r\nRI"; }, 5s)) << listening.received;
    EXPECT_TRUE(listening.port.SendString("ATZ"));
    EXPECT_EQ(system->receive(3, 5s), "ATZ");
    system->close();
    ASSERT_TRUE(waitFor([&] { return listening.received == "RING 1\r\nRI|"; }, 5s)) << listening.received;

    auto next = TcpPeer::connect("127.0.0.1", number);
    ASSERT_TRUE(next);
    next->send("RING 2\r\n");
    EXPECT_TRUE(waitFor([&] { return listening.received == "RING 1\r\nRI|RING 2\r\n"; }, 5s)) << listening.received;
    EXPECT_EQ(listening.port.Close(), tComPort::kOk);
    EXPECT_TRUE(next->closedByOtherEnd(5s));
}

}  // namespace
