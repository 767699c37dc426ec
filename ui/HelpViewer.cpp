#include "ui/HelpViewer.h"

#include "platform/Environment.h"
#include "rtl/PathText.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString viewerTitle() {
    return QStringLiteral("Marbelin - Hilfe");
}

void complain(const QString& text) {
    HelpViewer* viewer = HelpViewer::instance();
    ShowPlainTextBox(QMessageBox::Warning, viewerTitle(), text, viewer && viewer->isVisible() ? viewer : nullptr);
}

// Only the web and mail leave the program; any other target (another local
// file, a script scheme) is ignored.
bool opensOutside(const QUrl& link) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return schemes.contains(link.scheme(), Qt::CaseInsensitive);
}

}  // namespace

QString ProgramHelpFile() {
    return QStringLiteral("Kalvorin.hlp");
}

void ShowHelpContents(const QString& helpFileName) {
    HelpViewer::open(helpFileName, QString());
}

void ShowHelpTopic(const QString& helpFileName, int topic) {
    HelpViewer::open(helpFileName, QString::number(topic));
}

QStringList helpSearchFolders() {
    const QString exeDir = QFileInfo(rtl::pathToText(platform::executablePath())).absolutePath();
    return {exeDir, QDir::cleanPath(exeDir + QStringLiteral("/../share/kalvorin"))};
}

QString locateHelpFile(const QString& helpFileName, const QStringList& searchFolders) {
    if (helpFileName.contains(QLatin1Char('/')))
        return helpFileName;
    for (const QString& folder : searchFolders) {
        const QString candidate = QDir(folder).filePath(helpFileName);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

void HelpViewer::open(const QString& helpFileName, const QString& anchor) {
    const QString path = locateHelpFile(helpFileName, helpSearchFolders());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        complain(QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(helpFileName));
        return;
    }
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("Die Hilfedatei %1 kann nicht gelesen werden.").arg(path));
        return;
    }
    openInstance()->showDocument(path, anchor);
}

// The viewer is a top-level window of its own; the application's list of
// them is where it is found again.
HelpViewer* HelpViewer::instance() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<HelpViewer*>(window))
            return viewer;
    return nullptr;
}

HelpViewer* HelpViewer::openInstance() {
    if (HelpViewer* viewer = instance())
        return viewer;
    auto* viewer = new HelpViewer;
    // A window without a parent outlives nothing by itself.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, viewer, guarded([] { delete instance(); }));
    return viewer;
}

HelpViewer::HelpViewer() : browser_(new QTextBrowser(this)) {
    setWindowTitle(viewerTitle());
    // Closing the help must never end a program that lives in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, guarded([this](const QUrl& link) { followLink(link); }));
    // Escape puts the help away, as it does a dialog.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            guarded([this] { close(); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 520);
}

void HelpViewer::showDocument(const QString& path, const QString& anchor) {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // Without a fragment the browser scrolls to the top.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    browser_->setSource(url, QTextDocument::HtmlResource);
}

void HelpViewer::followLink(const QUrl& link) {
    const QUrl target = browser_->source().resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == browser_->source().adjusted(QUrl::RemoveFragment))
        browser_->setSource(target, QTextDocument::HtmlResource);
    else if (opensOutside(target))
        QDesktopServices::openUrl(target);
}
