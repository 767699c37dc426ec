#include "calls/CallsFileDialog.h"

#include "ui/Messages.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kFileFilter = QStringLiteral("Textdatei (*.txt)|*.txt|Rest (*.*)|*.*");

// No write bit at all counts as read-only, also for root, whom the system
// lets write anyway.
bool isReadOnly(const QFileInfo& file) {
    return !file.isWritable() || !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// Why `path` will not do as the calls file or as the file to save to, or
// nothing. The file itself may be new; its folder must exist. Saving
// replaces the file through a new one beside it, so its folder must take
// new files even when the file exists.
QString refusalOf(const QString& path, QFileDialog::AcceptMode mode) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("Der Ordner %1 existiert nicht.").arg(folder.filePath());
    if (file.exists() && isReadOnly(file))
        return QStringLiteral("%1 ist schreibgeschützt.").arg(file.filePath());
    if ((!file.exists() || mode == QFileDialog::AcceptSave) && !folder.isWritable())
        return QStringLiteral("In %1 darf nicht geschrieben werden.").arg(folder.filePath());
    return QString();
}

// Takes any file name, as Qt's dialog does for AnyFile, but refuses the
// ones that refusalOf() names and stays open for another choice.
class TCallsFileDialog : public QFileDialog {
public:
    TCallsFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        // A native dialog has closed already when accept() is called: it
        // could not stay open after a refusal.
        setOption(QFileDialog::DontUseNativeDialog);
    }

    void accept() override {
        guarded([this] {
            const QString path = selectedFiles().value(0);
            // An empty name or a folder: Qt's dialog opens the folder.
            if (!path.isEmpty() && !QFileInfo(path).isDir()) {
                const QString refusal = refusalOf(path, acceptMode());
                if (!refusal.isEmpty()) {
                    ShowPlainTextBox(QMessageBox::Warning, windowTitle(), refusal, this);
                    return;
                }
            }
            QFileDialog::accept();
        })();
    }

    // The name's completion list is a window of its own: confirmed while
    // it shows, it would outlive the dialog.
    void done(int result) override {
        for (const QCompleter* completer : findChildren<QCompleter*>())
            completer->popup()->hide();
        QFileDialog::done(result);
    }
};

}  // namespace

QFileDialog* CallsFileDialog(QWidget* parent, const QString& name, const QString& title, QFileDialog::AcceptMode mode) {
    auto* dialog = new TCallsFileDialog(parent, title);
    dialog->setObjectName(name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFiltersFrom(kFileFilter));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    return dialog;
}

QStringList nameFiltersFrom(const QString& filter) {
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(shownPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ').replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters << description + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}
