#include "ui/Messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

QString ProgramTitle() {
    return QStringLiteral("Marbelin");
}

QString ProgramHelpFile() {
    return QStringLiteral("Kalvorin.hlp");
}

namespace {

bool unattended = false;

}  // namespace

void SetUnattended(bool value) {
    unattended = value;
}

bool Unattended() {
    return unattended;
}

bool LoadGermanQtTexts() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void ReportOnStderr(const QString& text) {
    const QByteArray line = text.simplified().toUtf8();
    std::fprintf(stderr, "Kalvorin: %s\n", line.constData());
}

bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

void ShowPlainTextBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
    ReportOnStderr(text);
    if (unattended)
        return;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowMessage(const QString& text) {
    ShowPlainTextBox(QMessageBox::NoIcon, ProgramTitle(), text);
}

void ShowException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowPlainTextBox(QMessageBox::Critical, ProgramTitle(), QString::fromUtf8(e.what()));
    } catch (...) {
        ShowPlainTextBox(QMessageBox::Critical, ProgramTitle(), QStringLiteral("Unbekannter Fehler"));
    }
}
