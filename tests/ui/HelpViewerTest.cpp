// The help viewer: where it finds the document, how it opens it, and what a
// missing document gives.
#include "ui/HelpViewer.h"

#include "tests/support/Files.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::writeFile;

// Topic 1000 lies far below the top, so that opening it must scroll.
QByteArray longDocument() {
    // There are 150 paragraphs before the anchor named "1000" and 150 after it. This keeps the top
    // and the anchor far apart, so a scroll to either shows in topVisibleText.
    QByteArray html = "<html><body><h1>Anfang</h1>";
    for (int i = 0; i < 150; ++i)
        html += "<p>Zeile " + QByteArray::number(i) + "</p>";
    html += "<h2><a name=\"1000\">Thema 1000</a></h2>";
    for (int i = 0; i < 150; ++i)
        html += "<p>Rest</p>";
    return html + "</body></html>";
}

std::string topVisibleText(QTextBrowser* browser) {
    // cursorForPosition at (1, 1) finds the block at the viewport's top-left corner. Its text
    // shows which part of the document is scrolled into view.
    return browser->cursorForPosition(QPoint(1, 1)).block().text().trimmed().toStdString();
}

bool viewerVisible() {
    // instance() can be null before any help has been shown, so it is checked before isVisible.
    return HelpViewer::instance() && HelpViewer::instance()->isVisible();
}

struct MessageBoxSeen {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Runs `action`, closing the modal message box it opens.
MessageBoxSeen closeMessageBoxOf(const std::function<void()>& action) {
    // The timer fires every 10 ms inside the modal loop that action starts. It records the box's
    // text and format, then rejects the box so that action can return. If no box opens, seen stays
    // empty.
    MessageBoxSeen seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->text(), box->textFormat()};
            box->reject();
        }
    });
    closer.start(10);
    action();
    return seen;
}

// QDesktopServices::setUrlHandler calls its slot by name ("open"), which is why this needs
// Q_OBJECT, a slot and the moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each test writes a fresh long document into its own temporary folder.
        document = dir.filePath("Kalvorin.hlp");
        writeFile(document, longDocument());
    }
    void TearDown() override {
        // The viewer instance outlives a single test, so it is closed here to keep viewerVisible
        // false at the start of the next test.
        if (HelpViewer::instance())
            HelpViewer::instance()->close();
    }

    QTemporaryDir dir;
    QString document;
};

TEST_F(HelpViewerTest, OpensAtTheTopicsAnchorAndAtTheTopInOneReusedWindow) {
    ShowHelpTopic(document, 1000);
    HelpViewer* viewer = HelpViewer::instance();
    ASSERT_TRUE(viewerVisible());
    EXPECT_EQ(viewer->windowTitle(), "Marbelin - Hilfe");
    // The source, minus its fragment, must be the document file, and the fragment must be the
    // topic number as text.
    EXPECT_EQ(viewer->browser()->source().adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(document));
    EXPECT_EQ(viewer->browser()->source().fragment(), "1000");
    EXPECT_EQ(topVisibleText(viewer->browser()), "Thema 1000");

    // Closing the viewer and showing help again must reuse the same instance, and the contents
    // open scrolled to 0.
    viewer->close();
    ShowHelpContents(document);
    EXPECT_EQ(HelpViewer::instance(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->browser()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(topVisibleText(viewer->browser()), "Anfang");

    ShowHelpTopic(document, 1000);
    EXPECT_EQ(topVisibleText(viewer->browser()), "Thema 1000");
}

TEST_F(HelpViewerTest, EscapeClosesTheViewer) {
    ShowHelpTopic(document, 1000);
    HelpViewer* viewer = HelpViewer::instance();
    ASSERT_TRUE(viewerVisible());
    // The viewer must be the active window before the key click, or the Escape would not reach it.
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    viewer->browser()->setFocus();
    QTest::keyClick(viewer->browser(), Qt::Key_Escape);
    EXPECT_FALSE(viewerVisible());
}

TEST_F(HelpViewerTest, TheHelpDocumentHasTheCallsWindowTopic) {
    // MARBELIN_SOURCE_DIR is a string macro joined to the literal. This test opens the shipped
    // help document rather than the generated one.
    ShowHelpTopic(MARBELIN_SOURCE_DIR "/resources/Kalvorin.hlp", 1000);
    ASSERT_TRUE(viewerVisible());
    QTextBrowser* browser = HelpViewer::instance()->browser();
    EXPECT_EQ(topVisibleText(browser), "Das Fenster „Bisherige Anrufe“");
    EXPECT_TRUE(browser->toPlainText().contains("Schließen"));
}

TEST_F(HelpViewerTest, AMissingOrUnreadableFileGivesOnlyTheViewersMessage) {
    // The cases are an absolute path that does not exist (with markup in it), a bare name found in
    // no search folder, and an existing folder, which cannot be read as a file.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/nicht/da/<b>Kalvorin</b>.hlp", "Die Hilfedatei /nicht/da/<b>Kalvorin</b>.hlp wurde nicht gefunden."},
        {"Nirgends.hlp", "Die Hilfedatei Nirgends.hlp wurde nicht gefunden."},
        {dir.path(), "Die Hilfedatei " + dir.path() + " kann nicht gelesen werden."},
    };
    for (const auto& [name, message] : cases) {
        const MessageBoxSeen seen = closeMessageBoxOf([&] { ShowHelpContents(name); });
        EXPECT_EQ(seen.text.toStdString(), message.toStdString());
        // Plain text format means the <b> in the first name is shown literally instead of being
        // rendered.
        EXPECT_EQ(seen.format, Qt::PlainText) << name.toStdString();
        EXPECT_FALSE(viewerVisible()) << name.toStdString();
    }
}

TEST_F(HelpViewerTest, LinksMoveWithinTheDocumentAndOnlyWebAndMailLeaveIt) {
    UrlCatcher catcher;
    // Handlers are set for all four schemes, so any link passed to the desktop services is caught.
    // Only https and mailto should arrive.
    const QStringList schemes{"https", "mailto", "file", "javascript"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    ShowHelpContents(document);
    QTextBrowser* browser = HelpViewer::instance()->browser();
    for (const char* link : {"https://example.org/", "mailto:info@example.org", "file:///etc/passwd",
                             "javascript:alert(1)", "other.html", "#1000"})
        emit browser->anchorClicked(QUrl(link));

    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl("https://example.org/"), QUrl("mailto:info@example.org")}));
    EXPECT_EQ(browser->source().adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(document));
    EXPECT_EQ(topVisibleText(browser), "Thema 1000");
}

TEST(HelpFileLookup, ABareNameIsTakenFromTheFirstFolderThatHoldsIt) {
    QTemporaryDir besideExe, dataFolder;
    const QStringList folders{besideExe.path(), dataFolder.path()};
    const QString inExe = besideExe.filePath("Kalvorin.hlp");
    const QString inData = dataFolder.filePath("Kalvorin.hlp");

    // When no folder holds the file, the result is an empty string.
    EXPECT_EQ(locateHelpFile("Kalvorin.hlp", folders), "");
    writeFile(inData, "data");
    EXPECT_EQ(locateHelpFile("Kalvorin.hlp", folders), inData);
    // A folder with the help file's name in the first search folder must be passed over, so the
    // data folder's file is still found.
    ASSERT_TRUE(QDir().mkdir(besideExe.filePath("Kalvorin.hlp")));
    EXPECT_EQ(locateHelpFile("Kalvorin.hlp", folders), inData) << "a folder of that name is no help file";
    ASSERT_TRUE(QDir().rmdir(inExe));
    writeFile(inExe, "exe");
    EXPECT_EQ(locateHelpFile("Kalvorin.hlp", folders), inExe);
    // A name with a folder part is returned unchanged, without a search.
    EXPECT_EQ(locateHelpFile("hilfe/Kalvorin.hlp", folders), "hilfe/Kalvorin.hlp");

    const QString exeDir = QCoreApplication::applicationDirPath();
    // The search order is the executable's folder first, then ../share/kalvorin relative to it,
    // cleaned of the "..".
    EXPECT_EQ(helpSearchFolders(), (QStringList{exeDir, QDir::cleanPath(exeDir + "/../share/kalvorin")}));
}

}  // namespace

#include "HelpViewerTest.moc"
#include "tests/support/Files.h"
