// The calls window from the keyboard: Tab reaches every control, the
// buttons answer Return, and the menu opens ready for Return.
#include "calls/FindRow.h"
#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "logger/LoggerCore.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 20000;  // a loaded machine; passing runs never wait this long

class CallsWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        menu.addAction("Anrufe &melden");
        menu.addAction("&Beenden");
        form = openWindow();
    }
    void TearDown() override { delete form.data(); }

    TMemoForm* openWindow() {
        auto* window = new TMemoForm(core);
        window->show();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Where the focus goes with Tab from `start`, once round the window.
    std::vector<QWidget*> tabRound(QWidget* start) {
        std::vector<QWidget*> visited{start};
        start->setFocus();
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            visited.push_back(QApplication::focusWidget());
        }
        return visited;
    }

    TLoggerCore core;
    QMenu menu;
    QPointer<TMemoForm> form;
};

// The controls in the order they stand: the bottom row from "Schließen" on,
// the file name, the list, the find row below it, the command line.
TEST_F(CallsWindowKeys, TabWalksRoundEveryControlFromSchliessen) {
    form->SetProgramMenu(&menu);
    form->FindRow->Open();
    QCoreApplication::processEvents();
    const std::vector<QWidget*> expected{form->CloseBtn,         form->CopyBtn,           form->SaveAsBtn,
                                         form->MenuBtn,          form->CallsFileBtn,      form->CallsFileEdit,
                                         form->CallsMemo,        form->FindRow->FindEdit, form->FindRow->PreviousBtn,
                                         form->FindRow->NextBtn, form->InputEdit};
    EXPECT_EQ(tabRound(form->CloseBtn), expected);
}

TEST_F(CallsWindowKeys, ReturnOrEnterOnSchliessenClosesTheWindow) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QPointer<TMemoForm> window = openWindow();
        window->InputEdit->setFocus();
        QTest::keyClick(window->InputEdit, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), window->CloseBtn);
        QTest::keyClick(window->CloseBtn, key);
        EXPECT_FALSE(window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window, nullptr) << "a closed window frees itself";
        delete window.data();
    }
}

// Keyboard users open the menu, from the focused button or with its Alt
// key, and choose its first command with Return.
TEST_F(CallsWindowKeys, TheMenuOpensWithItsFirstCommandChosen) {
    form->SetProgramMenu(&menu);
    struct Case {
        const char* how;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Space on the button", form->MenuBtn, Qt::Key_Space, Qt::NoModifier},
                          {"Alt+M", form->InputEdit, Qt::Key_M, Qt::AltModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QSignalSpy firstChosen(menu.actions().first(), &QAction::triggered);
        QAction* active = nullptr;
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitFor([&] { return menu.isVisible(); }, kWaitMs))
                active = menu.activeAction();
            QTest::keyClick(&menu, Qt::Key_Return);
        });
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        c.target->setFocus();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstChosen.count() == 1; }, kWaitMs));
        EXPECT_EQ(active, menu.actions().first());
        EXPECT_FALSE(menu.isVisible());
    }
}

}  // namespace
