/*
 * Program-wide facts for the windows: the title, Qt's German texts, and whether a display exists.
 */
#include "ui/Program.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString ProgramTitle() {
    return QStringLiteral("Marbelin");
}

bool LoadGermanQtTexts() {
    // Parented to the application, so that an installed translator lives as long as it does; one
    // that fails to load is deleted at once.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}
