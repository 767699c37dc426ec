// The about box: its pages and how the user steps through them, the links
// it hands to the desktop, and the live figures of page "System".
#include "about/aboutdlg.h"

#include "about/AboutLinks.h"
#include "about/InfoAdd.h"
#include "about/Scroller.h"
#include "about/Stamps.h"
#include "tests/support/ModalScript.h"
#include "ui_aboutdlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop: records what would have been opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registering handlers for these four schemes makes QDesktopServices::openUrl call open
    // instead of the desktop, so clicks in the box are recorded, not launched.
    UrlRecorder() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregistering on destruction hands the schemes back to the desktop for later tests.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Each URL that would have been opened, in the order of the calls.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        iniFileName = folder.filePath("Kalvorin.ini");
        box = std::make_unique<TAboutBox>(iniFileName.toStdString());
        // With InfoAdds the notebook holds 18 pages, with the icon page first.
        box->AddInfoPages(InfoAdds);
        box->show();
    }

    Ui::TAboutBox& form() { return box->form(); }
    QString pageName() { return form().Notebook->currentWidget()->objectName(); }
    // Keys are sent to the OK button; the tests expect the box to turn pages from there.
    void press(int key) { QTest::keyClick(form().OKButton, static_cast<Qt::Key>(key)); }

    QTemporaryDir folder;
    QString iniFileName;
    // Declared before box, so it is destroyed after the box and still records anything opened up
    // to the box's end.
    UrlRecorder desktop;
    std::unique_ptr<TAboutBox> box;
};

TEST_F(AboutDialogTest, OpensOnTheIconPageWithTheInfoPagesBehind) {
    EXPECT_EQ(pageName(), "Icon");
    // Index 1 is System; later pages are named by their index, as 2 and 17 show.
    EXPECT_EQ(form().Notebook->count(), 18);
    EXPECT_EQ(form().Notebook->widget(1)->objectName(), "System");
    EXPECT_EQ(form().Notebook->widget(17)->objectName(), "17");
    EXPECT_FALSE(form().TimeStamp->isVisible());
    EXPECT_TRUE(form().Version->text().startsWith("Version "));
    // The version text ends with a bracketed count and the build's word size, where 8-byte
    // pointers give 64-Bit.
    EXPECT_TRUE(form().Version->text().endsWith(sizeof(void*) == 8 ? " (6) 64-Bit" : " (6) 32-Bit"));
}

TEST_F(AboutDialogTest, ScrollerRunsFromTheFirstToTheLastPageAndClamps) {
    TScroller* scroller = form().Scroller;
    EXPECT_EQ(scroller->Min(), 0);
    EXPECT_EQ(scroller->Max(), 17);
    // A click near the left end (x 3) steps down and stays at 0 on the first page; a click near
    // the right end steps one page up, from Icon to System.
    QTest::mouseClick(scroller, Qt::LeftButton, {}, QPoint(3, 6));
    EXPECT_EQ(pageName(), "Icon");
    QTest::mouseClick(scroller, Qt::LeftButton, {}, QPoint(scroller->width() - 3, 6));
    EXPECT_EQ(pageName(), "System");
    // Positions beyond Max are clamped: 40 becomes 17, and the notebook follows.
    scroller->setPosition(40);
    EXPECT_EQ(scroller->Position(), 17);
    EXPECT_EQ(pageName(), "17");
}

TEST_F(AboutDialogTest, PageKeysTurnPagesWithinTheRange) {
    // PageUp on page 0 does nothing. Two PageDowns from 0 give page 2, PageUp goes back to 1
    // (System), and PageDown on 17 stays there.
    press(Qt::Key_PageUp);
    EXPECT_EQ(pageName(), "Icon");
    press(Qt::Key_PageDown);
    press(Qt::Key_PageDown);
    EXPECT_EQ(pageName(), "2");
    press(Qt::Key_PageUp);
    EXPECT_EQ(pageName(), "System");
    form().Scroller->setPosition(17);
    press(Qt::Key_PageDown);
    EXPECT_EQ(pageName(), "17");
}

TEST_F(AboutDialogTest, KeyIShowsAndHidesTheTimeStamp) {
    QTest::keyClick(form().OKButton, 'I', Qt::ShiftModifier);
    EXPECT_TRUE(form().TimeStamp->isVisible());
    QTest::keyClick(form().OKButton, 'i');
    EXPECT_FALSE(form().TimeStamp->isVisible());
}

TEST(AboutLinks, ACaptionWithTheWebSchemeIsItsOwnHint) {
    const std::pair<QString, QString> cases[] = {
        {"http://www.example.com/", "http://www.example.com/"},
        {"HTTP://www.example.com/", "HTTP://www.example.com/"},
        {"https://www.example.com/a", "https://www.example.com/a"},
        {"www.example.com", "http://www.example.com"},
    };
    for (const auto& [caption, hint] : cases)
        EXPECT_EQ(LinkHint(caption), hint) << caption.toStdString();
}

TEST_F(AboutDialogTest, LinksOpenTheirAddresses) {
    EXPECT_EQ(form().LinkLabel->toolTip(), QString::fromLatin1(kMakerWebSite));
    QTest::mouseClick(form().LinkLabel, Qt::LeftButton);
    // The mail label is given the address first, so the mail link the click opens carries that
    // address as its path.
    form().MailLabel->setText(QString::fromLatin1(kProductMailAddress));
    QTest::mouseClick(form().MailLabel, Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[0], QUrl(QString::fromLatin1(kMakerWebSite)));
    EXPECT_EQ(desktop.opened[1].path(), QString::fromLatin1(kProductMailAddress));
    // The mail link's query carries a subject with the product name and version.
    EXPECT_TRUE(desktop.opened[1].query().startsWith("subject=Marbelin: Version "));
}

TEST_F(AboutDialogTest, OnlyTheFifteenthParagraphOpensTheSecondSite) {
    // A page's first QLabel child is taken as its paragraph.
    const auto paragraphLabel = [&](int page) { return form().Notebook->widget(page)->findChild<QLabel*>(); };
    form().Scroller->setPosition(15);
    // Page 15's paragraph opens nothing; page 16's opens the second site's root over http.
    QTest::mouseClick(paragraphLabel(15), Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.isEmpty());
    form().Scroller->setPosition(16);
    QTest::mouseClick(paragraphLabel(16), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl("http://" + QString::fromLatin1(kSecondSiteHost) + "/"));
}

TEST_F(AboutDialogTest, FiguresAreMeasuredOnlyOnTheSystemPage) {
    // Called directly instead of waiting for the timer. Off the System page the labels keep their
    // design text, 234 and 0.
    box->AboutTimerTimer();
    EXPECT_EQ(form().FreeMemLabel->text(), "234");
    EXPECT_EQ(form().MhzLabel->text(), "0");

    // Once System is current, the free memory is measured and written in Mb, replacing the design
    // text.
    form().Scroller->setPosition(1);
    box->AboutTimerTimer();
    EXPECT_TRUE(form().FreeMemLabel->text().endsWith(" Mb"));
    EXPECT_NE(form().FreeMemLabel->text(), "234");
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(form().MhzLbLabel->isVisible());
    EXPECT_FALSE(form().MhzLabel->text().isEmpty());
#endif
}

TEST_F(AboutDialogTest, SettingsFileIsNamedAndItsFolderOpens) {
    EXPECT_EQ(form().IniLabel->text(), "Kalvorin.ini");
    EXPECT_EQ(form().IniLabel->toolTip(), iniFileName);
    // The label shows only the file name and its tooltip the full path; a double click opens the
    // folder holding the file as a local-file URL.
    QTest::mouseDClick(form().IniLabel, Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(folder.path()));
}

TEST(AboutFigures, WrittenAsTheUserReadsThem) {
    // Under the German locale MhzText rounds to one decimal and shows two places with a comma:
    // 2893.4567 becomes 2893,50. A negative rate gives an empty text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::pair<double, QString> cases[] = {{0.0, "0,00"},
                                                {2893.4567, "2893,50"},
                                                {99.999999, "100,00"},
                                                {-1.0, ""}};
    for (const auto& [mhz, text] : cases)
        EXPECT_EQ(MhzText(mhz), text) << mhz;
    // The two byte counts are added and shown in MiB: 24 GiB is 24576, plus 1.5 MiB gives
    // 24577.50, with a point even under the German locale.
    EXPECT_EQ(FreeMemText(uint64_t{24} << 30, 3 * 1024 * 1024 / 2), "24577.50 Mb");
    // Restored so that later tests see the system locale.
    QLocale::setDefault(QLocale::system());
}

TEST(AboutBox, ShowsModallyWithProductNameMailAndInfoPages) {
    QString productName, mail;
    int pages = 0, pointSize = 0;
    bool isAboutBox = false;
    // Whatever window comes is closed again, so a failure cannot hang the test.
    const testing_support::ModalScript script({[&](QWidget* modal) {
        if (auto* box = qobject_cast<TAboutBox*>(modal)) {
            isAboutBox = true;
            productName = box->form().ProductName->text();
            pointSize = box->form().ProductName->font().pointSize();
            mail = box->form().MailLabel->text();
            pages = box->form().Notebook->count();
        }
        modal->close();
    }});
    // Returns only once the modal box is closed, so the values read by the script are checked
    // after it.
    ShowAboutBox("Kalvorin.ini");
    // Exactly one modal window appeared.
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_TRUE(isAboutBox) << script.seen().front().toStdString();
    EXPECT_EQ(productName, "Marbelin");
    EXPECT_EQ(pointSize, 17);
    EXPECT_EQ(mail, QString::fromLatin1(kProductMailAddress));
    EXPECT_EQ(pages, 18);
}

}  // namespace

#include "AboutDialogTest.moc"
