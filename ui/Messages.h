// Message boxes, and the guard that every handler connected to a Qt signal
// runs through, so that no exception crosses Qt's frames.
#pragma once

#include <QMessageBox>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

class QWidget;

// The program's name, the title of its windows and message boxes.
QString ProgramTitle();
// The help file, looked for beside the program and in its data folder.
QString ProgramHelpFile();

// Qt's own texts (file dialogs, context menus, standard buttons) in German,
// whatever the locale: the program's own texts are German throughout.
// False when the translation is not installed.
bool LoadGermanQtTexts();

// One line on stderr, prefixed with the program's name: what a run without
// a display, a user service's journal or a terminal shows.
void ReportOnStderr(const QString& text);

// Every box of the program: text shown as it is, never read as markup
// (paths and file contents end up in such texts), with an OK button. The
// text also goes to stderr as one line, so that a run without a display, a
// user service's journal or a terminal shows it too.
void ShowPlainTextBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent = nullptr);

// False without a display at all (a service, a headless run on Qt's
// offscreen or minimal platform): nobody would see a window there.
bool HasDisplay();

// Once the program ends unattended (a termination signal: a logout, a
// service stop), nobody may be waited for: boxes then only write their line
// to stderr.
void SetUnattended(bool unattended);
bool Unattended();

// A plain message box with the program's title.
void ShowMessage(const QString& text);
// The message of an error, in a message box.
void ShowException(const std::exception_ptr& error);

// `handler` wrapped so that an exception leaving it is shown the way the
// application's default error handler shows it, and goes no further. The
// signal's arguments reach the handler when it takes them.
template <typename Handler>
auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... arguments) {
        try {
            if constexpr (std::is_invocable_v<const Handler&, decltype(arguments)...>)
                handler(std::forward<decltype(arguments)>(arguments)...);
            else
                handler();
        } catch (...) {
            ShowException(std::current_exception());
        }
    };
}

// Windows hide the application's own task-bar window at a few points. On
// Linux no such window carries a task-bar button, so there is nothing to
// hide; the call stays where the program's windows come and go.
inline void HideOwnerWindow() {}
