// Received bytes into the calls file and the calls window, fed by a fake
// port that hands out what a test queued.
#include "logger/ReceivedData.h"

#include "logger/CallsFile.h"
#include "rtl/Errors.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <vector>

using namespace std::string_literals;

namespace {

using testing_support::readFile;

// The calls file of every FakePort.
std::string CallsFileName;

// Plays the port: each event reports everything queued, the reader hands
// out what was asked for.
struct FakePort {
    // The whole queue, not just the new chunk, is reported as available, so bytes an earlier event
    // left unread are offered again. A closed window is played by passing an empty LineSink, so
    // nothing reaches shown.
    void receive(const std::string& chunk) {
        waiting += chunk;
        data.ReceiveChunk(static_cast<int32_t>(waiting.size()), reader, fullLine,
                          windowOpen ? sink : TReceivedData::LineSink());
    }
    // Also the events for what one event left waiting.
    void receiveAll(const std::string& chunk) {
        // One event reads at most 4096 bytes (see ReadsAtMostOneChunkPerEvent), so empty events
        // follow until the queue is drained. For example, 5000 bytes take one event for 4096 and a
        // second for the remaining 904.
        receive(chunk);
        while (!waiting.empty())
            receive("");
    }

    // The name is taken when the port is built. A FakePort made inside a test therefore uses the
    // current test's file. The fixture's own port is built before SetUp runs, so SetUp renames it.
    TCallsFile file{CallsFileName};
    // data is handed file, so file must stay declared above data to be constructed first.
    TReceivedData data{file};
    bool fullLine = false;
    bool windowOpen = true;
    std::string waiting;
    std::vector<std::string> shown;
    // Copies min(count, waiting.size()) bytes and drops them from the front of the queue. For
    // example, with 5000 waiting and a count of 4096, it returns 4096 and leaves 904.
    TReceivedData::Reader reader = [this](char* buffer, uint16_t count) {
        const size_t n = std::min<size_t>(count, waiting.size());
        std::copy_n(waiting.data(), n, buffer);
        waiting.erase(0, n);
        return static_cast<int32_t>(n);
    };
    // Collects each line the window would show, in order.
    TReceivedData::LineSink sink = [this](const std::string& line) { shown.push_back(line); };
};

class ReceivedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is deleted with the fixture, so each test starts without a calls file.
        CallsFileName = folder.filePath("calls.txt").toStdString();
        port.file.SetFileName(CallsFileName);
    }
    // Clearing the name keeps a later port from pointing into a folder that is already gone.
    void TearDown() override { CallsFileName.clear(); }

    QTemporaryDir folder;
    FakePort port;
};

// One row of the table: the mode flags, the chunks fed in order, and the expected file bytes,
// window lines and text still pending afterwards.
struct Case {
    const char* what;
    bool fullLine;
    bool windowOpen;
    std::vector<std::string> chunks;
    std::string file;
    std::vector<std::string> shown;
    std::string pending;
};

TEST_F(ReceivedDataTest, ChunksBecomeFileBytesAndLines) {
    // 5000 bytes is more than one 4096-byte event can read, so this line always spans several
    // events.
    const std::string longLine(5000, 'x');
    const std::vector<Case> cases = {
        {"NUL bytes only", false, true, {"\0\0\0"s}, "<missing>", {}, ""},
        {"LF CR swapped at the end", false, true, {"ab\n\r"}, "ab\r\n", {"ab"}, ""},
        {"lone CR waits for its LF", false, true, {"ab\r"}, "ab\r", {}, "ab\r"},
        {"lone CR then LF", false, true, {"ab\r", "\n"}, "ab\r\n", {"ab"}, ""},
        {"single LF, whole-line mode", true, true, {"\n"}, "\n", {""}, ""},
        {"NUL inside a chunk", false, true, {"ab\0cd\r\n"s}, "ab\0cd\r\n"s, {"ab\0cd"s}, ""},
        {"NUL before the line end", false, true, {"C3\0\r\n"s, "D4\r\n"}, "C3\0\r\nD4\r\n"s, {"C3\0"s, "D4"}, ""},
        {"trailing NULs dropped", false, true, {"ab\r\n\0\0"s}, "ab\r\n", {"ab"}, ""},
        {"long line, whole-line mode", true, true, {longLine, "\r\n"}, longLine + "\r\n", {longLine}, ""},
        {"held text completed inside a later chunk, its tail held anew",
         true,
         true,
         {"ab", "c\nd", "e\r\n", "f"},
         "abc\nde\r\n",
         {"abc\nde"},
         "f"},
        {"two lines in one chunk", false, true, {"a\r\nb\r\n"}, "a\r\nb\r\n", {"a\r\nb"}, ""},
        {"two lines, whole-line mode", true, true, {"a\r\nb\r\n"}, "a\r\nb\r\n", {"a\r\nb"}, ""},
        {"LF inside completes the file's line, not the window's", true, true, {"a\nb"}, "a\n", {}, "a\nb"},
        {"whole-line mode keeps the NULs raw mode keeps",
         true,
         true,
         {"\0\0RING 1\r\n\0"s, "\0\0RING\0 2\r\n"s},
         "\0\0RING 1\r\n\0\0RING\0 2\r\n"s,
         {"\0\0RING 1"s, "\0\0RING\0 2"s},
         ""},
        {"two CRs keep one", false, true, {"a\r\r\n"}, "a\r\r\n", {"a\r"}, ""},
        {"two LFs lose both", false, true, {"a\n\n"}, "a\n\n", {"a"}, ""},
        {"whole-line mode, window closed", true, false, {"x\r\n", "y\r\n"}, "x\r\ny\r\n", {}, ""},
    };
    // Each row removes the file and builds a fresh port, so no bytes, lines or pending text carry
    // over between rows. For example, in "lone CR then LF", "ab\r" goes to the file at once and
    // stays pending. The later "\n" completes it, and only then is the window line "ab" shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(CallsFileName));
        // Built after the file was removed, so it takes the current CallsFileName and starts with
        // nothing pending.
        FakePort fresh;
        fresh.fullLine = c.fullLine;
        fresh.windowOpen = c.windowOpen;
        for (const std::string& chunk : c.chunks)
            fresh.receiveAll(chunk);
        EXPECT_EQ(readFile(CallsFileName), c.file);
        EXPECT_EQ(fresh.shown, c.shown);
        EXPECT_EQ(fresh.data.PendingText(), c.pending);
    }
}

// A stream that ends inside a line (a dropped network connection): in
// whole-line mode that half line stands on its own, ahead of the next
// stream's first line; raw mode keeps writing bytes as they came.
TEST_F(ReceivedDataTest, AStreamEndingMidLineKeepsItsHalfLineApart) {
    // Expected file and window lines for one mode after a stream ends inside "hal".
    struct EndCase {
        bool fullLine;
        std::string file;
        std::vector<std::string> shown;
    };
    const EndCase cases[] = {
        {true, "erste\r\nhal\r\nzweite\r\n", {"erste\r\nhal", "zweite"}},
        {false, "erste\r\nhalzweite\r\n", {"erste\r\nhalzweite"}},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.fullLine ? "whole-line mode" : "raw mode");
        QFile::remove(QString::fromStdString(CallsFileName));
        FakePort fresh;
        fresh.fullLine = c.fullLine;
        fresh.receiveAll("erste\r\nhal");
        // In whole-line mode the end of stream gives "hal" a CRLF in the file and appends it to
        // the window line "erste\r\nhal". In raw mode "zweite" simply continues after "hal".
        fresh.data.EndOfStream(c.fullLine, fresh.sink);
        fresh.data.EndOfStream(c.fullLine, fresh.sink);  // a second end adds nothing
        fresh.receiveAll("zweite\r\n");
        EXPECT_EQ(readFile(CallsFileName), c.file);
        EXPECT_EQ(fresh.shown, c.shown);
    }
}

// A reader result of 0 or a negative code must leave the pending "ab" and the file unchanged, even
// though the event claims 10 bytes are available.
TEST_F(ReceivedDataTest, NothingReadLeavesEverythingAsItWas) {
    port.receive("ab");
    for (int32_t code : {0, -1, -4}) {
        port.data.ReceiveChunk(
            10, [code](char*, uint16_t) { return code; }, false, port.sink);
        EXPECT_EQ(port.data.PendingText(), "ab");
    }
    EXPECT_EQ(readFile(CallsFileName), "ab");
}

TEST_F(ReceivedDataTest, ReadsAtMostOneChunkPerEvent) {
    // 5000 queued bytes and one event read exactly 4096, leaving 904 in the queue.
    port.receive(std::string(5000, 'y'));
    EXPECT_EQ(port.waiting.size(), 5000u - 4096u);
}

// A missing folder: reported once, kept in memory, written in order later.
TEST_F(ReceivedDataTest, UnwritableFileLosesNothingAndComplainsOnce) {
    // Both modes run on the same port, each with its own subfolder, so the second pass again
    // starts with a folder that does not exist.
    for (bool wholeLines : {false, true}) {
        SCOPED_TRACE(wholeLines ? "whole-line mode" : "raw mode");
        port.fullLine = wholeLines;
        port.shown.clear();
        const QString sub = folder.filePath(wholeLines ? "later-w" : "later-r");
        CallsFileName = (sub + "/calls.txt").toStdString();
        port.file.SetFileName(CallsFileName);

        // The first failed write raises EFCreateError with the file's name in its message. The
        // second one, in the same streak of failures, stays silent.
        try {
            port.receive("one\r\n");
            FAIL() << "no error raised";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Datei " + CallsFileName + " kann nicht erstellt werden");
        }
        EXPECT_NO_THROW(port.receive("two\r\n")) << "one message per failure streak";
        EXPECT_EQ(port.shown, (std::vector<std::string>{"one", "two"})) << "the window still sees the lines";

        // Once the folder exists, the next write first puts out the kept "one" and "two", then
        // "three", and leaves no backlog.
        ASSERT_TRUE(QDir().mkpath(sub));
        EXPECT_NO_THROW(port.receive("three\r\n"));
        EXPECT_EQ(readFile(CallsFileName), "one\r\ntwo\r\nthree\r\n");
        EXPECT_EQ(port.file.backlog(), 0u);
        EXPECT_EQ(port.data.PendingText(), "");
    }
}

TEST_F(ReceivedDataTest, FileLockedByAnotherProgramCannotBeOpened) {
    // Writing "a" first creates the file, so the other descriptor can open it.
    port.receive("a");
    const int other = ::open(CallsFileName.c_str(), O_RDONLY);
    // An exclusive flock held through another descriptor makes the next write fail with
    // EFOpenError. The "b" is kept and written after the lock is released, giving "abc".
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_THROW(port.receive("b"), EFOpenError);
    ::close(other);
    port.receive("c");
    EXPECT_EQ(readFile(CallsFileName), "abc");
}

// A full disk, played by a file size limit: the part that did not fit is
// written first once there is room again.
TEST_F(ReceivedDataTest, FullDiskLosesNothing) {
    {
        // Writes past 10 bytes fail. "0123456789" lands in the file and "abcdef" is kept. The "gh"
        // that follows joins the backlog without a second error.
        const testing_support::FullDisk full(10);
        EXPECT_THROW(port.receive("0123456789abcdef"), EWriteError);
        EXPECT_NO_THROW(port.receive("gh"));
    }
    // Still the same 10 bytes, because nothing has been written since the limit was lifted.
    EXPECT_EQ(readFile(CallsFileName), "0123456789");
    // The first write with room again puts out the backlog "abcdefgh" ahead of the new "ij".
    port.receive("ij");
    EXPECT_EQ(readFile(CallsFileName), "0123456789abcdefghij");
}

}  // namespace

namespace {

// An endless line must not cost endless memory: past 64 KiB the held text
// counts as a line, in both modes, and nothing is lost on the way.
TEST_F(ReceivedDataTest, HeldTextStaysBoundedAndComplete) {
    std::string stream;
    // 200 KiB of repeating letters a to z, with no line end anywhere.
    for (int i = 0; stream.size() < 200 * 1024; ++i)
        stream += static_cast<char>('a' + i % 26);
    for (bool wholeLines : {false, true}) {
        SCOPED_TRACE(wholeLines ? "whole-line mode" : "raw mode");
        QFile::remove(QString::fromStdString(CallsFileName));
        FakePort fresh;
        fresh.fullLine = wholeLines;
        size_t mostHeld = 0;
        for (size_t at = 0; at < stream.size(); at += 4096) {
            // Feeds the stream in 4096-byte chunks, the most one event reads.
            fresh.receiveAll(stream.substr(at, 4096));
            // Tracks the largest amount held at any point, both as pending text and as held bytes.
            mostHeld = std::max({mostHeld, fresh.data.PendingText().size(), fresh.data.heldBytes()});
        }
        // The held amount may exceed the limit by at most one chunk before it is handed out as a
        // line.
        EXPECT_LE(mostHeld, TReceivedData::kMaxHeldText + 4096);
        // Text with no line ends still has to reach the window, cut at the limit at least twice
        // over 200 KiB.
        EXPECT_GE(fresh.shown.size(), 2u);
        // Writes out what is still held, so the file can be compared byte for byte with the whole
        // stream.
        fresh.data.FlushHeldLine();
        EXPECT_EQ(readFile(CallsFileName), stream);
    }
}

}  // namespace
