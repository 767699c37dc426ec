// Test entry shared by every test program: a QApplication exists for the
// whole run, and nothing needs a display or touches the user's own folders.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Settings, caches and runtime files that the code under test or Qt itself
// writes (the settings file's default place, a file dialog's history) go to
// a home of this run's own, which goes with the run. The machine's locale
// and language settings do not reach the tests either.
bool usePrivateHome(const QTemporaryDir& root) {
    if (!root.isValid())
        return false;
    const auto setFolder = [&](const char* variable, const QString& name) {
        const QString path = root.filePath(name);
        if (!QDir().mkpath(path))
            return false;
        return setenv(variable, QFile::encodeName(path).constData(), 1) == 0;
    };
    const bool folders = setFolder("HOME", "home") && setFolder("XDG_CONFIG_HOME", "config") &&
                         setFolder("XDG_DATA_HOME", "data") && setFolder("XDG_CACHE_HOME", "cache") &&
                         setFolder("XDG_RUNTIME_DIR", "runtime");
    if (!folders)
        return false;
    // Qt warns about a runtime folder that others may enter.
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    unsetenv("APPDATA");  // it would come before the XDG folders
    // The desktop's session bus stays out of reach: a test that needs one
    // starts a bus of its own.
    const QByteArray noBus = "unix:path=" + QFile::encodeName(root.filePath("no-bus"));
    setenv("DBUS_SESSION_BUS_ADDRESS", noBus.constData(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // gtest_discover_tests runs this binary at build time, where there may be
    // no display at all.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marbelin-test-XXXXXX"));
    if (!usePrivateHome(root)) {
        std::fprintf(stderr, "no private home folder for the tests in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }

    int result = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
