// The program's help: one window that shows the HTML help document, opened
// at its start or at a numbered topic.
#pragma once

#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QUrl;

// The program's help file, looked for as helpSearchFolders() says.
QString ProgramHelpFile();

// Shows the help document from its top.
void ShowHelpContents(const QString& helpFileName);
// Shows the help document at the anchor named by the topic's number.
void ShowHelpTopic(const QString& helpFileName, int topic);

// Where a bare help file name is looked for, in this order: beside the
// executable, then in the installed data folder.
QStringList helpSearchFolders();
// The help file to open: a name with a folder part as it is, a bare name in
// the first folder that holds it; empty when none does.
QString locateHelpFile(const QString& helpFileName, const QStringList& searchFolders);

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // Finds and checks the help file, then shows it in the one viewer window
    // at `anchor` (its top when empty); a file that is missing or cannot be
    // read gives a message box and nothing else.
    static void open(const QString& helpFileName, const QString& anchor);
    // The viewer window, or null while none was opened.
    static HelpViewer* instance();

    QTextBrowser* browser() const { return browser_; }

private:
    HelpViewer();
    static HelpViewer* openInstance();
    void showDocument(const QString& path, const QString& anchor);
    void followLink(const QUrl& link);

    QTextBrowser* browser_;
};
