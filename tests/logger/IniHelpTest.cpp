// Which settings file a run uses: the command line, the file beside the
// executable, or the per-user folder.
#include "logger/CmdLine.h"
#include "logger/IniHelp.h"
#include "rtl/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each test gets a fresh temporary folder holding an empty "bin", where the executable is said to
// live.
class IniHelpTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(dir.path()).mkdir("bin"); }

    std::string at(const std::string& relative) const {
        return dir.filePath(QString::fromStdString(relative)).toStdString();
    }
    static bool isFolder(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }
    static bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

    QTemporaryDir dir;
    std::map<std::string, std::string> environment;
    // The searches read the executable path and the environment only through these two functions,
    // so nothing of the real process is used; a name missing from `environment` reads as empty.
    const IniHelpSources sources{
        [this] { return at("bin/Kalvorin"); },
        [this](const std::string& name) {
            const auto found = environment.find(name);
            return found == environment.end() ? std::string() : found->second;
        },
    };
};

TEST_F(IniHelpTest, FileBesideTheExecutableWins) {
    QFile(QString::fromStdString(at("bin/Kalvorin.ini"))).open(QIODevice::WriteOnly);
    environment["APPDATA"] = at("appdata");
    EXPECT_EQ(GetIniFileName(sources), at("bin/Kalvorin.ini"));
    // The search stops at the file beside the executable and creates no per-user folder.
    EXPECT_FALSE(exists(at("appdata")));
}

TEST_F(IniHelpTest, PerUserFolderIsCreatedButNotTheFile) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // APPDATA comes before XDG_CONFIG_HOME and HOME, and an empty APPDATA counts as unset. A
    // relative XDG_CONFIG_HOME is passed over for HOME/.config, and with nothing set the name
    // beside the executable is returned.
    const std::vector<Case> cases = {
        {"APPDATA", {{"APPDATA", at("appdata")}, {"HOME", at("home")}}, at("appdata/Hellwerk/Kalvorin/Kalvorin.ini")},
        {"APPDATA with a trailing /", {{"APPDATA", at("appdata") + "/"}}, at("appdata/Hellwerk/Kalvorin/Kalvorin.ini")},
        {"XDG_CONFIG_HOME",
         {{"APPDATA", ""}, {"XDG_CONFIG_HOME", at("xdg")}, {"HOME", at("home")}},
         at("xdg/Hellwerk/Kalvorin/Kalvorin.ini")},
        {"relative XDG_CONFIG_HOME",
         {{"XDG_CONFIG_HOME", "xdg"}, {"HOME", at("home")}},
         at("home/.config/Hellwerk/Kalvorin/Kalvorin.ini")},
        {"HOME", {{"HOME", at("home")}}, at("home/.config/Hellwerk/Kalvorin/Kalvorin.ini")},
        {"nothing set", {}, at("bin/Kalvorin.ini")},
    };
    QDir(dir.path()).mkdir("home");
    for (const Case& c : cases) {
        environment = c.environment;
        EXPECT_EQ(GetIniFileName(sources), c.expected) << c.what;
        // The folder of the result exists afterwards, made as needed, even when it was missing.
        EXPECT_TRUE(isFolder(c.expected.substr(0, c.expected.rfind('/')))) << c.what;
        EXPECT_FALSE(exists(c.expected)) << c.what;
    }
}

TEST_F(IniHelpTest, FolderThatCannotBeCreatedRaisesTheIoError) {
    QDir(dir.path()).mkdir("appdata");
    // A file named "Hellwerk" now takes the place where the vendor folder would be made.
    QFile(QString::fromStdString(at("appdata/Hellwerk"))).open(QIODevice::WriteOnly);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {at("no/such/root"), "Ungültiger Dateiname"},
        {at("appdata"), "E/A-Fehler 17"},  // a file where the vendor folder belongs
    };
    // Both failures raise `EInOutError`, each with its own message.
    for (const auto& [appData, message] : cases) {
        environment["APPDATA"] = appData;
        try {
            GetIniFileName(sources);
            ADD_FAILURE() << "no error for " << appData;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.what(), message) << appData;
        }
    }
}

TEST_F(IniHelpTest, CommandLineNamesTheFileOrLeavesItToTheSearch) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;  // empty: the search's result
    };
    // Only lowercase "-i" with a value that follows counts, kept as given, relative too. A later
    // "-i" overrides an earlier one, and a trailing "-i" or one followed by another "-i" takes no
    // value.
    const std::vector<Case> cases = {
        {{"-i", "relative/x.ini"}, "relative/x.ini"},
        {{"-min", "-i", "/etc/k.ini", "other"}, "/etc/k.ini"},
        {{"-i"}, ""},
        {{}, ""},
        {{"-I", "x.ini"}, ""},
        {{"-i", "a.ini", "-i", "b.ini"}, "b.ini"},
        {{"-i", "-i", "b.ini"}, "b.ini"},
        {{"-i", "a.ini", "-i"}, "a.ini"},
    };
    for (const Case& c : cases) {
        // With the test's empty environment and no file beside the executable, the search returns
        // bin/Kalvorin.ini.
        const std::string expected = c.expected.empty() ? at("bin/Kalvorin.ini") : c.expected;
        EXPECT_EQ(TCommandLineHandler(c.arguments, sources).IniName(), expected) << testing::PrintToString(c.arguments);
        EXPECT_FALSE(exists(at("relative"))) << "a folder named by -i is not created";
    }
}

}  // namespace
