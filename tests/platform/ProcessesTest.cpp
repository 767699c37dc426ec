// Which other programs may hold a device: those this user can see, and the
// known ones whose open files are hidden from this user.
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

// A program that hides its open files from its own user, as one of another
// user does (root still sees them).
TEST(Processes, ProgramsWithHiddenFilesAreFoundByName) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, "ModemManager");
        ::prctl(PR_SET_DUMPABLE, 0);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);

    const std::vector<platform::ProcessInfo> hidden = platform::hiddenProcessesNamed({"brltty", "ModemManager"});
    const bool found =
        std::find(hidden.begin(), hidden.end(), platform::ProcessInfo{child, "ModemManager"}) != hidden.end();
    EXPECT_EQ(found, ::geteuid() != 0) << "root sees every program's files";
    const std::vector<platform::ProcessInfo> others = platform::hiddenProcessesNamed({"gpsd"});
    EXPECT_TRUE(std::none_of(others.begin(), others.end(), [&](const auto& p) { return p.pid == child; }));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
