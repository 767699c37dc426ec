/*
 * Each box writes its text to stderr first, then shows a modal plain-text box unless the run is
 * unattended.
 */
#include "ui/Messages.h"

#include "rtl/StderrLine.h"
#include "ui/Program.h"
#include "ui/Unattended.h"

void ShowPlainTextBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
    rtl::ReportOnStderr(text.toStdString());
    if (IsUnattended())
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
        // Rethrowing recovers the error's type: a std::exception shows its what() text, read as
        // UTF-8, and anything else shows a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowPlainTextBox(QMessageBox::Critical, ProgramTitle(), QString::fromUtf8(e.what()));
    } catch (...) {
        ShowPlainTextBox(QMessageBox::Critical, ProgramTitle(), QStringLiteral("Unbekannter Fehler"));
    }
}
