// The calls window's file dialogs: which names they take and which they
// refuse, with the reason, staying open for another choice.
#include "calls/MemoFrm.h"

#include "logger/LoggerCore.h"
#include "tests/support/Files.h"
#include "tests/support/ModalScript.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using testing_support::ModalScript;
using testing_support::readFile;
using testing_support::writeFile;

constexpr QFileDialog::AcceptMode kOpen = QFileDialog::AcceptOpen;
constexpr QFileDialog::AcceptMode kSave = QFileDialog::AcceptSave;

void typeAndConfirm(QWidget* modal, const QString& path) {
    auto* dialog = static_cast<QFileDialog*>(modal);
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
    testing_support::accept(dialog);
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.SetCallsFileName(callsFile.toStdString());
        writeFile(callsFile, "alt\r\n");
    }

    // A window of its own each time: a dialog is built once per window,
    // and the script answers each dialog once.
    std::unique_ptr<TMemoForm> openWindow() {
        auto form = std::make_unique<TMemoForm>(core);
        form->show();
        return form;
    }

    // Chooses `path` in the open or the save dialog, the reason for a
    // refusal confirmed, the dialog then cancelled. What appeared: the
    // dialog, and the message if there was one.
    std::vector<QString> choose(QFileDialog::AcceptMode mode, const QString& path) {
        const std::unique_ptr<TMemoForm> form = openWindow();
        ModalScript script({[path](QWidget* dialog) {
                                typeAndConfirm(dialog, path);
                                if (dialog->isVisible())
                                    testing_support::reject(dialog);
                            },
                            testing_support::okay});
        if (mode == kOpen)
            form->CallsFileBtnClick();
        else
            form->SaveAsBtnClick();
        return script.seen();
    }

    QString pathOf(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    const QString callsFile = folder.filePath("Anrufe.txt");
    TLoggerCore core;
    const std::string& CallsFileName = core.CallsFileName();
};

TEST_F(FileDialogTest, RefusesMissingFoldersAndReadOnlyFiles) {
    writeFile(pathOf("alt.txt"), "geschützt\r\n");
    ASSERT_TRUE(QFile::setPermissions(pathOf("alt.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    struct Case {
        QFileDialog::AcceptMode mode;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {kOpen, pathOf("fehlt/Neu.txt"), QStringLiteral("Der Ordner %1 existiert nicht.").arg(pathOf("fehlt"))},
        {kSave, pathOf("fehlt/Neu.txt"), QStringLiteral("Der Ordner %1 existiert nicht.").arg(pathOf("fehlt"))},
        {kOpen, pathOf("alt.txt"), QStringLiteral("%1 ist schreibgeschützt.").arg(pathOf("alt.txt"))},
        // Refused before Qt asks whether to replace it.
        {kSave, pathOf("alt.txt"), QStringLiteral("%1 ist schreibgeschützt.").arg(pathOf("alt.txt"))},
    };
    for (const Case& c : cases) {
        const QString dialog = c.mode == kOpen ? "OpenDialog" : "SaveDialog";
        SCOPED_TRACE((dialog + u' ' + c.path).toStdString());
        EXPECT_EQ(choose(c.mode, c.path), (std::vector<QString>{dialog, c.message}));
        EXPECT_EQ(CallsFileName, callsFile.toStdString());
        EXPECT_EQ(readFile(pathOf("alt.txt")), "geschützt\r\n");
        EXPECT_FALSE(QFile::exists(pathOf("fehlt")));
    }
}

TEST_F(FileDialogTest, TakesANewFileInAFolderThatTakesFiles) {
    EXPECT_EQ(choose(kSave, pathOf("Kopie.txt")), std::vector<QString>{"SaveDialog"});
    EXPECT_EQ(readFile(pathOf("Kopie.txt")), "alt\r\n");

    EXPECT_EQ(choose(kOpen, pathOf("Neu.txt")), std::vector<QString>{"OpenDialog"});
    EXPECT_EQ(CallsFileName, pathOf("Neu.txt").toStdString());
    EXPECT_FALSE(QFile::exists(pathOf("Neu.txt")));  // the first call line makes it
}

TEST_F(FileDialogTest, AfterARefusalTheDialogTakesAnotherChoice) {
    ModalScript script({[&](QWidget* dialog) {
                            typeAndConfirm(dialog, pathOf("fehlt/Neu.txt"));
                            typeAndConfirm(dialog, pathOf("Neu.txt"));
                        },
                        testing_support::okay});
    openWindow()->CallsFileBtnClick();
    EXPECT_EQ(script.seen(),
              (std::vector<QString>{"OpenDialog",
                                    QStringLiteral("Der Ordner %1 existiert nicht.").arg(pathOf("fehlt"))}));
    EXPECT_EQ(CallsFileName, pathOf("Neu.txt").toStdString());
}

// The folder button and the diskette button each open a dialog that says
// what it is for.
TEST_F(FileDialogTest, EachDialogSaysWhatItIsFor) {
    const std::unique_ptr<TMemoForm> form = openWindow();
    struct Case {
        QToolButton* button;
        QString title;
    };
    const Case cases[] = {
        {form->CallsFileBtn, "Andere Anrufdatei angeben"},
        {form->SaveAsBtn, "Anrufdatei sichern unter"},
    };
    for (const auto& [button, title] : cases) {
        QString shown;
        ModalScript script({[&](QWidget* dialog) {
            shown = dialog->windowTitle();
            testing_support::reject(dialog);
        }});
        button->click();
        EXPECT_EQ(shown, title);
    }
}

// A name confirmed while its completions show: the list goes with the
// dialog, in either dialog, also when it is cancelled.
TEST_F(FileDialogTest, LeavesNoCompletionListBehind) {
    writeFile(pathOf("Anrufe-alt.txt"), "");
    for (const auto& [mode, end] : {std::pair{kOpen, &QDialog::accept}, std::pair{kSave, &QDialog::reject}}) {
        const std::unique_ptr<TMemoForm> form = openWindow();
        QPointer<QWidget> completions;
        ModalScript script({[&, end](QWidget* modal) {
            auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
            name->clear();
            QTest::keyClicks(name, "Anr");
            // The folder is read in the background: typed before it was,
            // the list shows once the user types on; so it does here.
            QCompleter* completer = name->completer();
            const auto shown = [completer] {
                if (!completer->popup()->isVisible() && completer->completionCount() > 0)
                    completer->complete();
                return completer->popup()->isVisible();
            };
            if (completer != nullptr && QTest::qWaitFor(shown, 10000))
                completions = completer->popup();
            (static_cast<QDialog*>(modal)->*end)();
        }});
        if (mode == kOpen)
            form->CallsFileBtnClick();
        else
            form->SaveAsBtnClick();
        ASSERT_NE(completions, nullptr) << "the dialog showed no completions";
        QCoreApplication::processEvents();
        EXPECT_FALSE(completions->isVisible());
    }
}

// Root may write into any folder, so the refusal is seen by other users only.
TEST_F(FileDialogTest, RefusesFoldersThatTakeNoFiles) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into write-protected folders";
    ASSERT_TRUE(QDir(folder.path()).mkdir("gesperrt"));
    const QString locked = pathOf("gesperrt");
    writeFile(locked + "/Anrufe.txt", "drin\r\n");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString message = QStringLiteral("In %1 darf nicht geschrieben werden.").arg(locked);
    // Opened, an existing file only grows; saved, it is replaced through a
    // new file beside it.
    EXPECT_EQ(choose(kOpen, locked + "/Neu.txt"), (std::vector<QString>{"OpenDialog", message}));
    EXPECT_EQ(choose(kSave, locked + "/Anrufe.txt"), (std::vector<QString>{"SaveDialog", message}));
    EXPECT_EQ(choose(kOpen, locked + "/Anrufe.txt"), std::vector<QString>{"OpenDialog"});
    EXPECT_EQ(CallsFileName, (locked + "/Anrufe.txt").toStdString());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
