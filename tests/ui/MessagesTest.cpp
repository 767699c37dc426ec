// What the windows share: German texts from Qt itself, and the guard that
// keeps an exception of a handler out of Qt's frames.
#include "ui/Messages.h"
#include "ui/Program.h"
#include "ui/Unattended.h"

#include "rtl/Errors.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Messages, QtsOwnTextsAreGerman) {
    ASSERT_TRUE(LoadGermanQtTexts()) << "qtbase_de missing (package qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.join('|').contains("Rückgängig")) << texts.join('|').toStdString();
}

TEST(Messages, GuardedHandlerShowsTheErrorAndGoesNoFurther) {
    SetUnattended(true);  // the text goes to stderr only
    QPushButton button;
    bool ran = false;
    QObject::connect(&button, &QPushButton::clicked, guarded([&] {
        ran = true;
        throw EFileNotFound();
    }));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(button.click());
    const std::string printed = testing::internal::GetCapturedStderr();
    SetUnattended(false);
    EXPECT_TRUE(ran);
    EXPECT_EQ(printed, "Kalvorin: Datei nicht gefunden\n");
}

}  // namespace
