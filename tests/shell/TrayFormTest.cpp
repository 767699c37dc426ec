// The tray form: its menu, the start-up loop that opens the port, and the
// way out. Modal dialogs are answered by a timer, as a user would.
#include "shell/uMain.h"

#include "calls/MemoFrm.h"
#include "platform/IniFile.h"
#include "platform/SerialNames.h"
#include "serial/uComPort.h"
#include "serial/uComdlg.h"
#include "shell/IniHelp.h"
#include "tests/support/PtyPair.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Answers each modal window that appears with the next step, and records
// what appeared: "dialog" for the setup dialog, the text for a message box.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(20);
    }
    const std::vector<QString>& seen() const { return seen_; }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == last_)
            return;
        last_ = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen_.push_back(box->text());
        else
            seen_.push_back(qobject_cast<Tcomdlg*>(modal) ? "dialog" : modal->metaObject()->className());
        if (next_ < steps_.size())
            steps_[next_++](modal);
        else
            modal->close();  // an unexpected window must not hang the test
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<QString> seen_;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

void reject(QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }
void accept(QWidget* modal) { static_cast<QDialog*>(modal)->accept(); }
void okay(QWidget* modal) { static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); }

class TrayFormTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setSerialDevicePath(2, "/nonexistent/ttyMISSING"); }
    void TearDown() override { platform::setSerialDevicePath(2, ""); }

    TTrayForm form;
};

TEST_F(TrayFormTest, MenuHoldsTheSixItemsInOrder) {
    QStringList captions;
    for (QAction* action : form.PopupMenu->actions())
        captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, QStringList({"&Anrufe...", "Einstellungen...", "&Beenden", "-", "&Hilfe", "&Info..."}));
    EXPECT_EQ(form.TrayIcon->contextMenu(), form.PopupMenu);
    EXPECT_EQ(TrayForm, &form);
    EXPECT_EQ(form.ComPort->Comport(), Com2);
}

TEST_F(TrayFormTest, PresentPortOpensWithoutAsking) {
    testing_support::PtyPair pty;
    platform::setSerialDevicePath(2, pty.slavePath());
    ModalScript script({});
    form.FormShow();
    EXPECT_TRUE(form.ComPort->isOpen());
    EXPECT_TRUE(script.seen().empty());
}

TEST_F(TrayFormTest, MissingPortLeadsIntoTheDialogWithoutAMessage) {
    ModalScript script({reject});
    form.FormShow();
    EXPECT_FALSE(form.ComPort->isOpen());
    EXPECT_EQ(script.seen(), std::vector<QString>{"dialog"});
}

TEST_F(TrayFormTest, ConfirmedMissingPortIsReportedAndAskedAgain) {
    ModalScript script({accept, okay, reject});
    form.FormShow();
    EXPECT_FALSE(form.ComPort->isOpen());
    EXPECT_EQ(script.seen(),
              (std::vector<QString>{"dialog", "Der angegebene Comport kann nicht geöffnet werden!", "dialog"}));
}

TEST_F(TrayFormTest, PortChosenInTheDialogOpens) {
    testing_support::PtyPair pty;
    platform::setSerialDevicePath(3, pty.slavePath());
    ModalScript script({[](QWidget* modal) {
        modal->findChild<QComboBox*>("comportCombo")->setCurrentIndex(Com3);
        accept(modal);
    }});
    form.FormShow();
    EXPECT_TRUE(form.ComPort->isOpen());
    EXPECT_EQ(form.ComPort->Comport(), Com3);
    platform::setSerialDevicePath(3, "");
}

TEST_F(TrayFormTest, QuittingClosesThePortBeforeTheLoopEnds) {
    testing_support::PtyPair pty;
    platform::setSerialDevicePath(2, pty.slavePath());
    form.FormShow();
    bool portOpenAtClose = true;
    QObject::connect(&form, &TTrayForm::closed, [&] { portOpenAtClose = form.ComPort->isOpen(); });
    form.Beenden1Click();
    EXPECT_FALSE(portOpenAtClose);
}

// The settings go in at start-up and out at tear-down, values changed
// during the run included.
TEST_F(TrayFormTest, SettingsAreLoadedAtCreationAndSavedAtDestruction) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath("Kalvorin.ini").toStdString();
    {
        TIniFile file(ini);
        file.WriteInteger("ComPort", "Baudrate", 9600);
        file.WriteBool("General", "FullLine", true);
    }
    SetIniFileName(ini);
    form.FormCreate();
    EXPECT_EQ(form.FIniFileName, ini);
    EXPECT_EQ(form.ComPort->Baudrate(), 9600);
    EXPECT_TRUE(form.FFullLine);
    EXPECT_EQ(CallsFileName, folder.filePath("Kalvorin.txt").toStdString());

    form.ComPort->setStopBits(20);
    form.FormDestroy();
    EXPECT_EQ(MemoFont, nullptr);
    TIniFile saved(ini);
    EXPECT_EQ(saved.ReadInteger("ComPort", "StopBits", 0), 20);
    EXPECT_EQ(saved.ReadInteger("ComPort", "Baudrate", 0), 9600);
    EXPECT_EQ(saved.ReadString("MemoForm", "FontFaceName", ""), "Courier New");
    SetIniFileName("");
    CallsFileName.clear();
}

TEST_F(TrayFormTest, NoSettingsPathSavesNothing) {
    MemoFont = nullptr;
    EXPECT_NO_THROW(form.FormDestroy());
}

}  // namespace
