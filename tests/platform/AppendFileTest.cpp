// Appending to a file kept open: what log rotation, editors and FIFO
// readers do to it meanwhile.
#include "platform/Files.h"

#include "tests/support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

using platform::AppendFile;
using testing_support::readFile;

namespace {

// Whatever happens to the file between two appends, the second one goes to
// the file that has the name then; what was written before stays where the
// first one went.
TEST(AppendFile, FollowsTheNameWhenTheFileIsRotatedReplacedRemovedOrTruncated) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        std::string expected;  // the file under the name afterwards
        std::string rotated;   // path + ".1" afterwards, if any
    };
    const Case cases[] = {
        {"renamed away, as logrotate does",
         [](const std::string& path) { std::rename(path.c_str(), (path + ".1").c_str()); }, "b", "a"},
        {"renamed away, a new one created",
         [](const std::string& path) {
             std::rename(path.c_str(), (path + ".1").c_str());
             testing_support::writeFile(path, "new\n");
         },
         "new\nb", "a"},
        {"replaced by an editor's save",
         [](const std::string& path) {
             testing_support::writeFile(path + ".tmp", "edited\n");
             std::rename((path + ".tmp").c_str(), path.c_str());
         },
         "edited\nb", ""},
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, "b", ""},
        {"emptied in place (copytruncate)", [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 0), 0); },
         "b", ""},
    };
    // The file asks its watch before each append, or the caller's event
    // loop tells it when the watch has news.
    for (const bool loopWatches : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + std::string(loopWatches ? ", told by the loop" : ", asked each append"));
            QTemporaryDir folder;
            const std::string path = folder.filePath("calls.txt").toStdString();
            AppendFile file;
            const int watch = loopWatches ? file.watchNameFromLoop() : -1;
            ASSERT_TRUE(file.append(path, "a").ok());
            c.change(path);
            if (pollfd ready{watch, POLLIN, 0}; loopWatches && ::poll(&ready, 1, 0) == 1)
                file.nameWatchReady();  // inotify has the news once the change has returned
            ASSERT_TRUE(file.append(path, "b").ok());
            EXPECT_EQ(readFile(path), c.expected);
            if (!c.rotated.empty()) {
                EXPECT_EQ(readFile(path + ".1"), c.rotated);
            }
        }
}

TEST(AppendFile, AnotherNameIsAnotherFile) {
    QTemporaryDir folder;
    const std::string first = folder.filePath("one.txt").toStdString();
    const std::string second = folder.filePath("two.txt").toStdString();
    AppendFile file;
    ASSERT_TRUE(file.append(first, "1").ok());
    ASSERT_TRUE(file.append(second, "2").ok());
    ASSERT_TRUE(file.append(first, "3").ok());
    EXPECT_EQ(readFile(first), "13");
    EXPECT_EQ(readFile(second), "2");
}

TEST(AppendFile, AFileLockedByAnotherProgramCannotBeOpened) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("calls.txt").toStdString();
    AppendFile file;
    ASSERT_TRUE(file.append(path, "a").ok());
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const platform::AppendResult refused = file.append(path, "b");
    EXPECT_EQ(refused.failedStep, platform::AppendResult::Step::Open);
    EXPECT_EQ(refused.written, 0u);
    ::close(other);
    EXPECT_TRUE(file.append(path, "c").ok());
    EXPECT_EQ(readFile(path), "ac");
}

std::string readAvailable(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// A reader such as `cat fifo` gets every append, not only the first: the
// FIFO stays open while it has a reader. Without one, nothing blocks and
// nothing is taken; the next reader is waited for.
TEST(AppendFile, AFifoStaysOpenWhileItHasAReader) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("calls.fifo").toStdString();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    AppendFile file;
    const platform::AppendResult noReader = file.append(path, "lost?");
    EXPECT_EQ(noReader.status.error(), ENXIO);
    EXPECT_EQ(noReader.failedStep, platform::AppendResult::Step::Open);

    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(file.append(path, "one\n").ok());
    EXPECT_EQ(readAvailable(reader), "one\n");
    char probe;
    EXPECT_EQ(::read(reader, &probe, 1), -1) << "the reader saw the end of the FIFO after one append";
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(file.append(path, "two\n").ok());
    EXPECT_EQ(readAvailable(reader), "two\n");
    ::close(reader);

    const platform::AppendResult gone = file.append(path, "three\n");
    EXPECT_FALSE(gone.ok());
    EXPECT_EQ(gone.written, 0u);
    EXPECT_EQ(gone.failedStep, platform::AppendResult::Step::Open) << "no reader: waiting for one, as at the start";

    const int next = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(next, 0);
    ASSERT_TRUE(file.append(path, "four\n").ok());
    EXPECT_EQ(readAvailable(next), "four\n");
    ::close(next);
}

}  // namespace
