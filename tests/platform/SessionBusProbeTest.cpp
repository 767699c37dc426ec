// The session bus asked whether it answers: a live bus does, a stopped one
// takes the connection and stays silent, and where there is nothing to ask
// a client fails by itself.
#include "platform/SessionBusProbe.h"

#include "tests/support/SessionBus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;
using platform::SessionBusAnswer;

namespace {

TEST(SessionBusProbe, ALiveBusAnswersAStoppedOneIsSilent) {
    QTemporaryDir folder;
    testing_support::PrivateSessionBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty());
    const std::string address = bus.address().toStdString();
    EXPECT_EQ(platform::probeSessionBus(address, 10s), SessionBusAnswer::Answers);
    EXPECT_EQ(platform::probeSessionBus("tcp:host=localhost,port=1;" + address, 10s), SessionBusAnswer::Answers)
        << "the first unix socket of the list is asked";

    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGSTOP), 0);
    EXPECT_EQ(platform::probeSessionBus(address, 300ms), SessionBusAnswer::Silent);
    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGCONT), 0);
}

TEST(SessionBusProbe, NothingToAskIsUnknown) {
    QTemporaryDir folder;
    for (const std::string& address : {std::string(), std::string("tcp:host=localhost,port=1"),
                                       "unix:path=" + folder.filePath("no-bus").toStdString(),
                                       std::string("unix:tmpdir=/tmp"), std::string("garbage")}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(platform::probeSessionBus(address, 10s), SessionBusAnswer::Unknown);
    }
}

}  // namespace
