// Callers named in the calls window: a line's tooltip names the phone
// book's callers of the numbers in it, from the book in use, without a
// change to the list's text.
#include "calls/CallerTip.h"
#include "calls/FindRow.h"
#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "logger/LoggerCore.h"
#include "phonebook/PhoneBook.h"
#include "platform/Files.h"
#include "tests/support/Files.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;  // a loaded machine; passing runs never wait this long

// Numbers as people write them into a book, in area 30 of country 49.
TPhoneBook smallBook() {
    TPhoneBook book(TNumberPlan::FromSettings("49", "030"));
    book.Add({"Erika Mustermann", {"030 1234567", "+49 170 5551234"}});
    book.Add({"Max Muster", {"040/99 88 77"}});
    book.Add({"Zentrale", {"21"}});
    book.Add({"Anna Albers", {"030 777777"}});
    book.Add({"Bernd Albers", {"030 777777"}});
    return book;
}

TEST(CallerTip, NamesTheCallersOfTheNumbersInALine) {
    const TPhoneBook book = smallBook();
    struct Case {
        QString line;
        QString tip;
    };
    const Case cases[] = {
        {"RING 030 1234567 09:31", "Erika Mustermann"},
        {"14.05.24 09:31 Tln 21 +49 30 1234567", "Zentrale\nErika Mustermann"},
        {"0170/555 12 34, zurück an 1234567", "Erika Mustermann"},
        {"Anruf von 040-998877 und 0049 (0)30 1234567", "Max Muster\nErika Mustermann"},
        {"030 777777", "Anna Albers\nBernd Albers"},
        {"Gespräch mit tel:+49-30-1234567 · 0:12 €", "Erika Mustermann"},
        {"RING 030 7654321 Dauer 00:01:23", ""},
        {"Kosten 0,21 am 21.05.", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallerTip(book, c.line), c.tip) << c.line.toStdString();
    EXPECT_EQ(CallerTip(TPhoneBook(), u"RING 030 1234567"), "") << "no book";
}

std::string csvBook(const char* name, const char* number) {
    return std::string("Name;Telefon\r\n") + name + ";" + number + "\r\n";
}

// Erika with a landline and a mobile, and a Max whose name is no part of
// hers.
const char* const kTwoCallers =
    "Name;Telefon;Mobil\r\n"
    "Erika Mustermann;030 1234567;0170 5551234\r\n"
    "Max Muster;040 998877;\r\n";

// The calls window with a book read from a file, as the program has it.
class CallerNamesInTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        core.setPhoneBookSettleTime(std::chrono::milliseconds(20));
        writeBook("Erika Mustermann", "030 1234567");
        core.SetPhoneBookSource(bookPath, TNumberPlan::FromSettings("49", "30"));
        ASSERT_TRUE(bookChanged.wait(kWaitMs));
        form = new TMemoForm(core);
        form->resize(500, 300);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override { delete form; }

    void writeBook(const char* name, const char* number) { writeBook(csvBook(name, number)); }
    void writeBook(const std::string& bytes) { ASSERT_TRUE(platform::replaceFile(bookPath, bytes).ok()); }
    void replaceBook(const std::string& bytes) {
        bookChanged.clear();
        writeBook(bytes);
        ASSERT_TRUE(bookChanged.wait(kWaitMs));
    }
    void showLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            form->AddLine(line);
    }
    // What the find row selected, and the line it is in.
    std::pair<QString, QString> found() const {
        const QTextCursor selection = form->CallsMemo->textCursor();
        return {selection.selectedText(), selection.block().text()};
    }
    QString count() const { return form->FindRow->CountLabel->text(); }
    // The tooltip the list shows with the pointer at rest on `line` (0-based).
    QString tipOverLine(int line) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kWaitMs));
        TXMemo& memo = *form->CallsMemo;
        QTextCursor at(memo.document()->findBlockByNumber(line));
        const QPoint pos = memo.cursorRect(at).center() + QPoint(40, 0);
        QHelpEvent hover(QEvent::ToolTip, pos, memo.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(memo.viewport(), &hover);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    QTemporaryDir folder;
    const std::string bookPath = folder.filePath("Telefonbuch.csv").toStdString();
    TLoggerCore core;
    QSignalSpy bookChanged{&core, &TLoggerCore::phoneBookChanged};
    TMemoForm* form = nullptr;
};

// Lines from the calls file and received lines alike; a changed book on
// disk names the new callers without a restart.
TEST_F(CallerNamesInTheWindow, TooltipsNameTheCallersOfTheBookInUse) {
    const std::string callsPath = folder.filePath("Anrufe.txt").toStdString();
    const std::string callsBytes = "RING 0301234567\r\nRING 030 7654321\r\n";
    testing_support::writeFile(callsPath, callsBytes);
    form->CallsMemo->Lines.LoadFromFile(callsPath);
    form->AddLine("14.05.24 09:31 an +49 30 1234567");
    const QString shown = form->CallsMemo->toPlainText();

    EXPECT_EQ(tipOverLine(0), "Erika Mustermann") << "a line of the file";
    EXPECT_EQ(tipOverLine(1), "") << "an unknown number";
    EXPECT_EQ(tipOverLine(2), "Erika Mustermann") << "a received line";

    bookChanged.clear();
    writeBook("Max Mustermann", "030 7654321");
    ASSERT_TRUE(bookChanged.wait(kWaitMs));
    EXPECT_EQ(tipOverLine(0), "");
    EXPECT_EQ(tipOverLine(1), "Max Mustermann");

    EXPECT_EQ(form->CallsMemo->toPlainText(), shown) << "names only in the tooltip";
    EXPECT_EQ(testing_support::readFile(callsPath), callsBytes);
}

// Lines arriving scroll the list along: the tip of the line that was under
// the pointer goes with it.
TEST_F(CallerNamesInTheWindow, TheTipGoesWhenTheListScrolls) {
    form->AddLine("RING 0301234567");
    ASSERT_EQ(tipOverLine(0), "Erika Mustermann");
    for (int i = 0; i < 100 && form->CallsMemo->verticalScrollBar()->value() == 0; ++i) {
        form->AddLine("RING 030 7654321");
        QCoreApplication::processEvents();
    }
    ASSERT_GT(form->CallsMemo->verticalScrollBar()->value(), 0);
    // Left alone, a tip stays 10 s.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

// A caller's name finds the lines with any of her numbers, in any form,
// in line order with the matches of the text; a line that matches both
// ways counts once, for the text, and a name match selects the number.
TEST_F(CallerNamesInTheWindow, TheFindRowFindsCallersByName) {
    replaceBook(kTwoCallers);
    showLines({"RING 0301234567 09:31", "RING 040 998877", "Rückruf an Mustermann, +49 170 5551234", "RING 030 7654321",
               "an 1234567"});
    TFindRow& find = *form->FindRow;
    find.Open();
    find.FindEdit->setText("mustermann");
    EXPECT_EQ(find.MatchCount(), 3);
    EXPECT_EQ(found(), std::make_pair(QString("0301234567"), QString("RING 0301234567 09:31")));
    EXPECT_EQ(count(), "1 von 3");
    find.FindNext();
    EXPECT_EQ(found().first, "Mustermann");
    EXPECT_EQ(count(), "2 von 3");
    find.FindNext();
    EXPECT_EQ(found(), std::make_pair(QString("1234567"), QString("an 1234567")));
    find.FindNext();
    EXPECT_EQ(count(), "1 von 3");
    EXPECT_EQ(find.NoteLabel->text(), "Vom Anfang fortgesetzt");
    find.FindPrevious();
    EXPECT_EQ(found().first, "1234567");
    EXPECT_EQ(form->CallsMemo->extraSelections().size(), 3) << "every match in sight marked";

    // A received line with her mobile, written otherwise; Max's name.
    form->AddLine("RING 0170-555 12 34");
    const QString shown = form->CallsMemo->toPlainText();
    EXPECT_EQ(count(), "3 von 4");
    find.FindNext();
    EXPECT_EQ(found().first, "0170-555 12 34");
    find.FindEdit->setText("Max Muster");
    EXPECT_EQ(find.MatchCount(), 1);
    EXPECT_EQ(found(), std::make_pair(QString("040 998877"), QString("RING 040 998877")));

    // Names are looked at only for terms with letters and of some length.
    struct Case {
        const char* term;
        int matches;
    };
    const Case terms[] = {{"Erika", 4}, {"ERI", 4}, {"Er", 1}, {"030", 2}, {"Hellwerk", 0}};
    for (const Case& c : terms) {
        find.FindEdit->setText(c.term);
        EXPECT_EQ(find.MatchCount(), c.matches) << c.term;
    }
    EXPECT_EQ(form->CallsMemo->toPlainText(), shown);
}

// Names are searched as the text is: "weiss" finds Ms Weiß, "STRASS"
// Mr Straßburger.
TEST_F(CallerNamesInTheWindow, NamesAreFoundWithSharpSOrSs) {
    replaceBook("Name;Telefon\r\nErika Weiß;030 1234567\r\nMax Straßburger;040 998877\r\n");
    showLines({"RING 0301234567", "RING 040 998877"});
    TFindRow& find = *form->FindRow;
    find.Open();
    struct Case {
        const char* term;
        const char* line;
    };
    const Case cases[] = {{"weiss", "RING 0301234567"},
                          {"WEIẞ", "RING 0301234567"},
                          {"strass", "RING 040 998877"},
                          {"STRASS", "RING 040 998877"}};
    for (const Case& c : cases) {
        find.FindEdit->setText(c.term);
        EXPECT_EQ(find.MatchCount(), 1) << c.term;
        EXPECT_EQ(found().second, c.line) << c.term;
    }
}

// Typing on narrows the matches of the text; a line whose match of the text
// goes then matches by the name.
TEST_F(CallerNamesInTheWindow, ALongerTermMatchesTheLineByTheName) {
    replaceBook(kTwoCallers);
    showLines({"Mus 0301234567", "RING 0301234567"});
    TFindRow& find = *form->FindRow;
    find.Open();
    QTest::keyClicks(find.FindEdit, "mus");
    EXPECT_EQ(find.MatchCount(), 2) << "the text in the first line, her number in the second";
    QTest::keyClicks(find.FindEdit, "term");
    EXPECT_EQ(find.MatchCount(), 2);
    find.FindNext();
    find.FindNext();
    EXPECT_EQ(found(), std::make_pair(QString("0301234567"), QString("Mus 0301234567")));
}

// A new book on disk changes what the open row finds, without a restart.
TEST_F(CallerNamesInTheWindow, AChangedBookChangesTheMatches) {
    replaceBook(kTwoCallers);
    showLines({"RING 0301234567", "RING 030 7654321", "RING 0170 5551234"});
    TFindRow& find = *form->FindRow;
    find.Open();
    find.FindEdit->setText("Mustermann");
    EXPECT_EQ(find.MatchCount(), 2);

    replaceBook(csvBook("Erika Mustermann", "030 7654321"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find.MatchCount() == 1; }, kWaitMs));
    find.FindNext();
    EXPECT_EQ(found(), std::make_pair(QString("030 7654321"), QString("RING 030 7654321")));

    find.Close();
    replaceBook(csvBook("Max Mustermann", "0170 5551234"));
    find.Open();
    EXPECT_EQ(find.MatchCount(), 1);
    EXPECT_EQ(found().second, "RING 0170 5551234");
}

}  // namespace
