// The runtime folder for sockets and locks when the session names none: a
// private one of the user's own, and none that someone else could reach.
#include "platform/Environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The variables as a test sets them, and as they were afterwards.
class ScopedVariable {
public:
    // Keeps the value the variable had, then sets the new one; a null value removes the variable,
    // as the case without a session needs.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    }
    // Puts back the value kept at construction, or removes the variable when none was kept.
    ~ScopedVariable() {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::string old_;
};

TEST(Environment, RuntimeFolderIsTheSessionsOrAPrivateOne) {
    QTemporaryDir temporary;
    const std::string base = temporary.path().toStdString();
    // The folder expected when no session names one: under TMPDIR, the program name and the
    // effective user id joined by a dash, e.g. Kalvorin-1000 for user 1000.
    const std::string own = base + "/Kalvorin-" + std::to_string(geteuid());
    {
        // The inner scope puts the variable back before the cases run.
        const ScopedVariable session("XDG_RUNTIME_DIR", "/run/user/4711");
        EXPECT_EQ(platform::userRuntimeFolder("Kalvorin").value(), "/run/user/4711");
    }
    const ScopedVariable noSession("XDG_RUNTIME_DIR", nullptr);
    const ScopedVariable temporaryFolder("TMPDIR", base.c_str());

    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool accepted;
    };
    const Case cases[] = {
        {"made when missing", [] {}, true},
        {"taken when it is the user's own and private", [&] { ::mkdir(own.c_str(), 0700); }, true},
        {"refused when others may enter", [&] { ::mkdir(own.c_str(), 0755); }, false},
        {"refused when it is a link",
         [&] {
             ::mkdir((base + "/elsewhere").c_str(), 0700);
             EXPECT_EQ(::symlink((base + "/elsewhere").c_str(), own.c_str()), 0);
         },
         false},
        {"refused when it is a file", [&] { ::close(::creat(own.c_str(), 0600)); }, false},
        {"refused when someone else owns it",
         [&] {
             ::mkdir(own.c_str(), 0700);
             // Only root can give the folder to another owner; for any other user it stays their
             // own, so the case then expects it to be accepted.
             if (geteuid() == 0) {
                 ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
             }
         },
         geteuid() != 0},
    };
    // Each case starts with nothing at the path: rmdir clears a folder, unlink a file or link, and
    // whichever does not fit just fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(own.c_str());
        ::unlink(own.c_str());
        c.prepare();
        const platform::Result<std::string> folder = platform::userRuntimeFolder("Kalvorin");
        EXPECT_EQ(folder.ok(), c.accepted) << folder.status().text();
        if (!c.accepted) {
            EXPECT_EQ(folder.error(), EPERM);
            continue;
        }
        EXPECT_EQ(folder.value(), own);
        struct stat status {};
        // lstat does not follow a link, so a folder reached through one would fail the directory
        // check.
        ASSERT_EQ(::lstat(own.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

}  // namespace
