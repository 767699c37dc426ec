// Message boxes, and the guard that every handler connected to a Qt signal
// runs through, so that no exception crosses Qt's frames. Every box also
// writes its text to stderr (rtl/StderrLine.h); while the program ends
// unattended (ui/Unattended.h) that line is all it does.
#pragma once

#include <QMessageBox>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

class QWidget;

// Every box of the program: text shown as it is, never read as markup
// (paths and file contents end up in such texts), with an OK button. The
// text also goes to stderr as one line, so that a run without a display, a
// user service's journal or a terminal shows it too.
void ShowPlainTextBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent = nullptr);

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
