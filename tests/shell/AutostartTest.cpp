// "Mit der Sitzung starten": the autostart entry names this program and its
// settings file so that a desktop starts exactly that logger, whatever the
// path holds; the menu item shows whether there is one.
#include "shell/Autostart.h"

#include "shell/uMain.h"
#include "tests/support/Files.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Autostart, ExecNamesTheProgramAndTheSettingsFileQuoted) {
    const struct {
        const char* executable;
        const char* ini;
        const char* exec;
    } cases[] = {
        {"/usr/bin/Kalvorin", "", "Exec=\"/usr/bin/Kalvorin\"\n"},
        {"/usr/bin/Kalvorin", "/home/erika/Anrufe Büro.ini",
         "Exec=\"/usr/bin/Kalvorin\" -i \"/home/erika/Anrufe Büro.ini\"\n"},
        {"/opt/x/Kalvorin", "/tmp/a\"b$c`d\\e%f.ini",
         "Exec=\"/opt/x/Kalvorin\" -i \"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f.ini\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        const std::string entry = AutostartEntry(c.executable, c.ini);
        EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
        EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n")) << entry;
    }
}

// The item shows the entry there is for the settings file of the run, and
// each settings file has an entry of its own.
TEST(Autostart, TheMenuItemShowsTheEntryOfTheRunsSettingsFile) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath("Büro.ini").toStdString();
    const std::string other = folder.filePath("Lager.ini").toStdString();
    EXPECT_NE(AutostartEntryPath(ini), AutostartEntryPath(other));
    SetAutostart(ini, true);
    EXPECT_NE(testing_support::readFile(AutostartEntryPath(ini)).find(" -i \"" + ini + "\""), std::string::npos);
    for (const auto& [file, ticked] : {std::pair{ini, true}, std::pair{other, false}}) {
        TTrayForm form;
        form.FormCreate(std::vector<std::string>{"-i", file});
        bool shown = false;
        for (QAction* action : form.PopupMenu->actions())
            if (action->text() == "Mit der &Sitzung starten")
                shown = action->isChecked();
        EXPECT_EQ(shown, ticked) << file;
    }
    SetAutostart(ini, false);
    EXPECT_FALSE(AutostartEnabled(ini));
    EXPECT_NO_THROW(SetAutostart(ini, false)) << "removing what is not there is no error";
}

}  // namespace
