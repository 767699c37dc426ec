// A typed command on its way into the calls file: behind what was received
// before it, and nothing of it when it cannot go in whole.
#include "logger/CallsCommand.h"

#include "logger/CallsFile.h"
#include "logger/ReceivedData.h"
#include "rtl/Errors.h"
#include "tests/support/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing_support::readFile;

class CallsCommandTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    const std::string CallsFileName = folder.filePath("Anrufe.txt").toStdString();
    TCallsFile callsFile{CallsFileName};
};

TEST_F(CallsCommandTest, IsRefusedWithoutWritingAnything) {
    try {
        RecordCommand(callsFile, "ATZ");
        ADD_FAILURE() << "no error";
    } catch (const EFileNotFound& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
    EXPECT_EQ(readFile(CallsFileName), "<missing>");

    callsFile.AppendToCallsFile("old\r\n");
    EXPECT_THROW(RecordCommand(callsFile, std::string(65536, 'A')), ECommandTooLong);
    EXPECT_EQ(readFile(CallsFileName), "old\r\n");
}

// Received bytes held back while another program locked the file go in
// before the command, and a command that cannot follow them is dropped.
TEST_F(CallsCommandTest, FollowsTheReceivedBytesStillWaiting) {
    callsFile.AppendToCallsFile("RING\r\n");
    const int lock = ::open(CallsFileName.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EXPECT_THROW(callsFile.AppendToCallsFile("030 1234"), EFOpenError);
    EXPECT_THROW(RecordCommand(callsFile, "ATH"), EFOpenError);
    ::close(lock);

    RecordCommand(callsFile, "ATA");
    EXPECT_EQ(readFile(CallsFileName), "RING\r\n030 1234ATA\r\n");
    EXPECT_EQ(callsFile.backlog(), 0u);
}

}  // namespace
