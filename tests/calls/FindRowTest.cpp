// The find row of the calls window: next, previous, wrap, count, lines
// arriving while it is open, and the way out.
#include "calls/FindRow.h"

#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "logger/LoggerCore.h"
#include "tests/support/Files.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

class FindRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&memo);
        layout->addWidget(&find);
        layout->addWidget(&other);
        memo.setPlainText("RING 030 1234\nRING 040 555\nring 030 1234 again\nend");
        window.show();
        other.setFocus();
    }
    // The selected text and where it starts.
    std::pair<QString, int> selection() const {
        return {memo.textCursor().selectedText(), memo.textCursor().selectionStart()};
    }

    QWidget window;
    TXMemo memo{&window};
    TFindRow find{memo, &window};
    QPushButton other{"other", &window};
};

TEST_F(FindRowTest, FindsIgnoringCaseCountsAndWraps) {
    find.Open();
    EXPECT_TRUE(find.isVisible());
    find.FindEdit->setText("ring");
    EXPECT_EQ(find.MatchCount(), 3);
    EXPECT_EQ(selection(), std::make_pair(QString("RING"), 0));
    EXPECT_EQ(find.CountLabel->text(), "1 von 3");

    find.FindNext();
    find.FindNext();
    EXPECT_EQ(selection(), std::make_pair(QString("ring"), 27));
    EXPECT_EQ(find.CountLabel->text(), "3 von 3");
    EXPECT_TRUE(find.NoteLabel->text().isEmpty());
    find.FindNext();
    EXPECT_EQ(selection().second, 0);
    EXPECT_EQ(find.NoteLabel->text(), "Vom Anfang fortgesetzt");
    find.FindPrevious();
    EXPECT_EQ(selection().second, 27);
    EXPECT_EQ(find.NoteLabel->text(), "Vom Ende fortgesetzt");

    EXPECT_EQ(memo.extraSelections().size(), 3);
    find.FindEdit->setText("0301");
    EXPECT_EQ(find.MatchCount(), 0);
    EXPECT_EQ(find.CountLabel->text(), "nicht gefunden");
    EXPECT_EQ(memo.toPlainText(), "RING 030 1234\nRING 040 555\nring 030 1234 again\nend") << "text untouched";
}

// ß and ss match each other, whichever the term or the list has, and in
// any case; a match is as long as the list spells it.
TEST_F(FindRowTest, SharpSAndSsFindEachOther) {
    memo.setPlainText("Weiß Straße\nWEISS STRASSE\nweiss strasse\nMaßstab Masse Maße");
    find.Open();
    struct Case {
        QString term;
        QStringList shown;  // the matches in turn
    };
    const QStringList streets{"Straße", "STRASSE", "strasse"};
    const Case cases[] = {
        {"weiss", {"Weiß", "WEISS", "weiss"}},
        {"Weiß", {"Weiß", "WEISS", "weiss"}},
        {"WEIẞ", {"Weiß", "WEISS", "weiss"}},
        {"strasse", streets},
        {"straße", streets},
        {"STRAẞE", streets},
        {"masse", {"Masse", "Maße"}},
        {"maßs", {"Maßs"}},
        {"masss", {"Maßs"}},
        {"asst", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term.toStdString());
        find.FindEdit->setText(c.term);
        QStringList shown;
        for (int i = 0; i < find.MatchCount(); ++i, find.FindNext())
            shown << selection().first;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(memo.extraSelections().size(), c.shown.size());
    }
}

// Typing a term letter by letter finds what setting it at once does, also
// where the next letter makes a ß of the last one.
TEST_F(FindRowTest, TypingOnFindsWhatTheWholeTermFinds) {
    memo.setPlainText("Weiß Straße\nWEISS STRASSE\nRING 030 1234");
    find.Open();
    for (const QString term : {"strasse", "weiss", "ring 030"}) {
        find.FindEdit->clear();
        QTest::keyClicks(find.FindEdit, term);
        const int typed = find.MatchCount();
        find.FindEdit->clear();
        find.FindEdit->setText(term);
        EXPECT_EQ(typed, find.MatchCount()) << term.toStdString();
        EXPECT_GT(typed, 0) << term.toStdString();
    }
}

// Lines arriving while the row is open are searched the same way, each
// match counted once.
TEST_F(FindRowTest, ArrivingLinesAreFoundWithSharpSOrSs) {
    find.Open();
    find.FindEdit->setText("weiss");
    EXPECT_EQ(find.MatchCount(), 0);
    memo.Lines.Add("Herr Wei\xDF");  // received bytes: Windows-1252
    memo.Lines.Add("WEISS");
    EXPECT_EQ(find.MatchCount(), 2);
    find.FindNext();
    EXPECT_EQ(selection().first, "Weiß");
    find.FindNext();
    EXPECT_EQ(selection().first, "WEISS");
}

// Typing narrows the term and stays on the match; a line that arrives
// while the row is open is found and counted, and the field keeps its
// width while the count grows.
TEST_F(FindRowTest, SearchesAsYouTypeAndWhileLinesArrive) {
    find.Open();
    QTest::keyClicks(find.FindEdit, "030 12");
    EXPECT_EQ(find.MatchCount(), 2);
    EXPECT_EQ(selection(), std::make_pair(QString("030 12"), 5));
    find.FindNext();
    QCoreApplication::processEvents();
    const int fieldWidth = find.FindEdit->width();
    memo.Lines.Add("RING 030 1299");
    EXPECT_EQ(find.MatchCount(), 3);
    EXPECT_EQ(find.CountLabel->text(), "2 von 3");
    find.FindNext();
    EXPECT_EQ(selection().first, "030 12");
    EXPECT_EQ(memo.textCursor().block().text(), "RING 030 1299");
    for (int i = 0; i < 1000; ++i)
        memo.Lines.Add("RING 030 1299");
    QCoreApplication::processEvents();
    EXPECT_EQ(find.CountLabel->text(), "3 von 1003");
    EXPECT_EQ(find.FindEdit->width(), fieldWidth);
}

// Lines arriving while a match is shown are counted, and neither the match
// nor the view moves: where the user looks stays put.
TEST_F(FindRowTest, ArrivingLinesKeepTheMatchAndTheView) {
    struct Case {
        const char* what;
        int line;
    };
    const Case cases[] = {{"a match far above the end", 5}, {"a match on the last line", 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QString("RING %1\n").arg(i, 4, 10, QChar('0'));
        memo.setPlainText(text);
        const QString term = QString("RING %1").arg(c.line, 4, 10, QChar('0'));
        find.Open();
        find.FindEdit->setText(term);
        QCoreApplication::processEvents();
        const auto shown = selection();
        const int scrolled = memo.verticalScrollBar()->value();
        ASSERT_EQ(shown.first, term);

        for (int i = 0; i < 3; ++i) {
            memo.Lines.Add("again " + term.toStdString());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(selection(), shown);
        EXPECT_EQ(memo.verticalScrollBar()->value(), scrolled);
        EXPECT_EQ(find.CountLabel->text(), "1 von 4");
        find.FindNext();
        EXPECT_EQ(find.CountLabel->text(), "2 von 4");
        EXPECT_EQ(memo.textCursor().block().text(), "again " + term);
        find.Close();
    }
}

// The index that searching uses is made from a loaded file's bytes and
// follows every edit: matches are where the list shows them.
TEST_F(FindRowTest, FindsInALoadedFileAndAfterEdits) {
    QTemporaryDir folder;
    testing_support::writeFile(folder.filePath("calls.txt"), "a\r\nb\nc\r\xC4rger\0x\r\nM\xDCLLER"s);
    memo.Lines.LoadFromFile(folder.filePath("calls.txt").toStdString());
    find.Open();
    struct Case {
        QString term;
        QString shown;
        int position;
    };
    const Case cases[] = {{"ärger", "Ärger", 6}, {"x", "x", 12}, {"c", "c", 4}, {"müller", "MÜLLER", 14}};
    for (const Case& c : cases) {
        find.FindEdit->setText(c.term);
        EXPECT_EQ(selection(), std::make_pair(c.shown, c.position)) << c.term.toStdString();
    }

    QTextCursor edit(memo.document());
    edit.setPosition(2);
    edit.insertText("Müller ");
    QCoreApplication::processEvents();
    EXPECT_EQ(find.CountLabel->text(), "2 von 2") << "the selected match, now the second";
    find.FindNext();
    EXPECT_EQ(selection(), std::make_pair(QString("Müller"), 2));
    find.FindNext();
    EXPECT_EQ(selection(), std::make_pair(QString("MÜLLER"), 21));
}

TEST_F(FindRowTest, EscapeClosesTheRowAndTheListHasTheFocus) {
    QApplication::setActiveWindow(&window);
    find.Open();
    EXPECT_TRUE(find.FindEdit->hasFocus());
    find.FindEdit->setText("040");
    QTest::keyClick(find.FindEdit, Qt::Key_Escape);
    EXPECT_FALSE(find.isVisible());
    EXPECT_TRUE(memo.hasFocus());
    EXPECT_TRUE(memo.extraSelections().isEmpty());
    EXPECT_EQ(selection().first, "040") << "the match stays selected";
}

// In the calls window Ctrl+F opens the row below the list.
TEST(FindRowInTheCallsWindow, CtrlFOpensIt) {
    TLoggerCore core;
    auto* form = new TMemoForm(core);
    form->show();
    ASSERT_FALSE(form->FindRow->isVisible());
    for (QShortcut* shortcut : form->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::Find))
            emit shortcut->activated();
    EXPECT_TRUE(form->FindRow->isVisible());
    EXPECT_GT(form->FindRow->y(), form->CallsMemo->y());
    delete form;
}

}  // namespace
