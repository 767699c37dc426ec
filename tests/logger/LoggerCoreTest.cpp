// The logger core between the port and the calls file: bytes that the file
// refused are tried again by themselves, and the end of the program writes
// what is left.
#include "logger/LoggerCore.h"

#include "rtl/Errors.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using testing_support::readFile;
using testing_support::waitFor;

class LoggerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.ComPort.PortDevices().SetDevicePath(2, pty.slavePath());
        core.ComPort.setOnDataAvail([this](QObject*, int32_t inBound) {
            try {
                core.ReceiveData(inBound, {});
            } catch (const Exception&) {
                ++errors;
            }
        });
        ASSERT_EQ(core.ComPort.Open(), 0);
    }
    void TearDown() override { CallsFileName.clear(); }

    QTemporaryDir folder;
    testing_support::PtyPair pty;
    TLoggerCore core;
    int errors = 0;
};

TEST_F(LoggerCoreTest, HeldBytesReachTheFileWithoutAnotherCall) {
    const QString later = folder.filePath("later");
    CallsFileName = (later + "/Anrufe.txt").toStdString();
    core.setRetryPeriod(50ms);
    pty.write("RING 1\r\n");
    ASSERT_TRUE(waitFor([&] { return core.CallsFile.backlog() == 8; }, 5s));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(core.retryPending());

    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_TRUE(waitFor([&] { return readFile(CallsFileName) == "RING 1\r\n"; }, 5s));
    EXPECT_FALSE(core.retryPending()) << "no timer runs while nothing waits";
    EXPECT_EQ(errors, 1);
}

TEST_F(LoggerCoreTest, TheEndWritesTheUnfinishedLineAndWhatWaits) {
    CallsFileName = folder.filePath("Anrufe.txt").toStdString();
    core.FullLine = true;
    pty.write("RING 1\r\nRING 2 unfinished");
    ASSERT_TRUE(waitFor([&] { return readFile(CallsFileName) == "RING 1\r\n"; }, 5s));
    core.FlushAtEnd();
    EXPECT_EQ(readFile(CallsFileName), "RING 1\r\nRING 2 unfinished");
    EXPECT_EQ(core.CallsFile.backlog(), 0u);
}

}  // namespace
