// What the windows know of the program as a whole: its name, Qt's own texts
// in German, and the owner window of the platform it comes from.
#pragma once

#include <QString>

// The program's name, the title of its windows and message boxes.
QString ProgramTitle();

// False without a display at all (a service, a headless run on Qt's
// offscreen or minimal platform): nobody would see a window there.
bool HasDisplay();

// Qt's own texts (file dialogs, context menus, standard buttons) in German,
// whatever the locale: the program's own texts are German throughout.
// False when the translation is not installed.
bool LoadGermanQtTexts();

// Windows hide the application's own task-bar window at a few points. On
// Linux no such window carries a task-bar button, so there is nothing to
// hide; the call stays where the program's windows come and go.
inline void HideOwnerWindow() {}
