// The calls window's command line takes a command of any length: the
// command's own check decides what is too long, and says so.
#include "calls/MemoFrm.h"

#include "logger/LoggerCore.h"
#include "rtl/Errors.h"
#include "tests/support/Files.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::readFile;
using testing_support::writeFile;

class InputEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.SetCallsFileName(folder.filePath("Anrufe.txt").toStdString());
        writeFile(CallsFileName, "");
        form = new TMemoForm(core);
    }
    void TearDown() override { delete form; }

    QTemporaryDir folder;
    TLoggerCore core;
    const std::string& CallsFileName = core.CallsFileName();
    TMemoForm* form = nullptr;
};

// Longer than the 32,767 characters a line edit keeps by default.
TEST_F(InputEditTest, TypedAndPastedTextStaysWhole) {
    const QString text(40000, u'7');
    form->InputEdit->setText(text);
    EXPECT_EQ(form->InputEdit->text().size(), text.size());

    form->InputEdit->clear();
    QGuiApplication::clipboard()->setText(text);
    form->InputEdit->paste();
    EXPECT_EQ(form->InputEdit->text(), text);
}

// Cut short by the line, it would go out as a shorter command instead.
TEST_F(InputEditTest, ACommandTooLongIsRefusedNotCut) {
    form->InputEdit->setText(QString(70000, u'A'));
    EXPECT_THROW(form->InputEditKeyPress(QChar(13)), ECommandTooLong);
    EXPECT_EQ(readFile(CallsFileName), "");
    EXPECT_EQ(form->InputEdit->text().size(), 70000);
}

}  // namespace
