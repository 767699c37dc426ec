// The calls list: lines and columns, appending, and files byte for byte.
#include "calls/XMemo.h"

#include "rtl/Cp1252.h"
#include "rtl/Errors.h"
#include "tests/support/Files.h"
#include "tests/support/FullDisk.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>
#include <QDir>

using namespace std::string_literals;

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Sets the anchor first and then moves only the caret, so an anchor behind the position gives a
// backward selection with the caret at its start, as the call with 11 and 6 below needs.
void select(TXMemo& memo, int anchor, int position) {
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
}

// One GotoLine case: the text is loaded, the caret put at `caret`, `GotoLine(line)` called, and
// `SelStart()` must then equal `expected`.
struct GotoCase {
    const char* what;
    QString text;
    int32_t caret;
    int32_t line;
    int32_t expected;
};

TEST(XMemo, GotoLineKeepsTheColumnWithinTheTargetLine) {
    const QString threeLines = "abc\r\ndefgh\r\nij";  // lines start at 0, 4 and 10; 12 characters
    const QString longLine = QString(70000, u'x') + "\r\ntail";
    const GotoCase cases[] = {
        {"0 acts as 1", threeLines, 6, 0, 2},
        {"negative acts as 1", threeLines, 6, -5, 2},
        {"beyond the last line: end of text", threeLines, 6, 4, 12},
        {"column kept", threeLines, 2, 2, 6},
        {"column 5 onto a line of 2: before its break", "abcdefg\r\nxy\r\nlast", 4, 2, 10},
        {"text ending in a break: the empty last line", "ab\r\ncd\r\n", 0, 3, 5},
        {"empty control: stays at the start", "", 0, 1, 0},
        {"the last line, which has no break to count", longLine, 69999, 2, 70004},
    };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(c.what);
        TXMemo memo;
        memo.setPlainText(c.text);
        memo.SetSelStart(c.caret);
        memo.GotoLine(c.line);
        EXPECT_EQ(memo.SelStart(), c.expected);
    }
}

// Lines and columns both count from 1, and a trailing line break opens an empty last line, hence 4
// lines.
TEST(XMemo, LinesAndColumnsCountLineBreaksAsOneCharacter) {
    TXMemo memo;
    EXPECT_EQ(memo.GetLineCount(), 1);
    memo.setPlainText("abc\r\ndefgh\r\nij\r\n");
    EXPECT_EQ(memo.GetLineCount(), 4);
    // Position 7 lies in the line starting at 4, so the column is 7 − 4 + 1 = 4.
    memo.SetSelStart(7);
    EXPECT_EQ(memo.GetCaretLine(), 2);
    EXPECT_EQ(memo.GetCaretColumn(), 4);
    select(memo, 11, 6);  // backwards over the line break
    EXPECT_EQ(memo.GetCaretLine(), 2);
    EXPECT_EQ(memo.GetCaretColumn(), 3);
    select(memo, 1, 11);
    EXPECT_EQ(memo.GetCaretLine(), 1);
    EXPECT_EQ(memo.GetCaretColumn(), 2);

    memo.setPlainText("z\n" + QString(70000, u'y') + "\nz");
    memo.SetSelStart(70000);
    EXPECT_EQ(memo.GetCaretLine(), 2);
    EXPECT_EQ(memo.GetCaretColumn(), 69999);
    memo.GotoLine(memo.GetLineCount());
    EXPECT_EQ(memo.GetCaretLine(), 3);
}

// `added` is the raw byte line given to `Lines.Add`; `after` is `Text()` afterwards, with every
// line break shown as CR LF.
struct AddCase {
    const char* what;
    QString before;
    std::string added;
    QString after;
};

TEST(XMemo, AddPutsTheLineBehindTheLastLineBreakAndTheCaretBehindIt) {
    // After text that does not end in a break, the added line goes behind a new break and gets
    // none itself; after empty text or a final break it gets one. Bytes are read as Windows-1252,
    // so 0x80 shows as € and 0xE4 as ä, and a CR LF inside the bytes splits them into two lines.
    const AddCase cases[] = {
        {"empty", "", "x", "x\r\n"},
        {"no break at the end", "a", "x", "a\r\nx"},
        {"a break at the end", "a\r\n", "x", "a\r\nx\r\n"},
        {"an empty line", "a", "", "a\r\n"},
        {"breaks inside", "", "p\r\nq", "p\r\nq\r\n"},
        {"code page", "", "\x80 \xE4", "€ ä\r\n"},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.what);
        TXMemo memo;
        memo.setPlainText(c.before);
        memo.Lines.Add(c.added);
        EXPECT_EQ(memo.Text(), c.after);
        // `characterCount()` counts the document's final paragraph separator, so one less is the
        // position of the end.
        EXPECT_EQ(memo.SelStart(), memo.document()->characterCount() - 1);
    }
}

// A real Ctrl+Z key press on the widget, so the widget's own key handling does the undo.
void pressUndo(TXMemo& memo) {
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
}

// Received lines are no edits of the user's: Ctrl+Z and the menu's
// "Rückgängig" take back the user's last edit and keep every line added
// since, also one the user typed on behind.
TEST(XMemo, UndoTakesBackTheUsersEditsButNoAddedLine) {
    TXMemo memo;
    memo.show();
    memo.Lines.Add("RING 1");
    pressUndo(memo);
    // The added line was never put on the undo stack, so the key press changes nothing.
    EXPECT_EQ(memo.Text(), "RING 1\r\n") << "nothing of the user's to undo";

    memo.SetSelStart(0);
    QTest::keyClicks(&memo, "note ");
    memo.Lines.Add("RING 2");
    memo.Lines.Add("RING 3");
    EXPECT_EQ(memo.Text(), "note RING 1\r\nRING 2\r\nRING 3\r\n");
    // One undo removes "note " although two lines were added after it, and none of the three lines
    // goes with it.
    pressUndo(memo);
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\n");
    EXPECT_EQ(memo.SelStart(), 0) << "the caret where the edit was";

    memo.SetSelStart(memo.document()->characterCount() - 1);
    QTest::keyClicks(&memo, "x");
    memo.Lines.Add("RING 4");
    QTest::keyClicks(&memo, "y");  // right behind the line: a step of its own
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\nx\r\nRING 4y");
    pressUndo(memo);
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\nx\r\nRING 4");
    pressUndo(memo);
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\nRING 4\r\n");
    // The third undo finds no edit of the user's left and leaves the text as it is.
    pressUndo(memo);
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\nRING 4\r\n");

    memo.SetSelStart(0);
    QTest::keyClicks(&memo, "z");
    memo.Lines.Add("RING 5");
    // The context menu is opened by a mouse event on the viewport, the way a right click reaches
    // it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), memo.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(memo.viewport(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    auto* undo = menu->findChild<QAction*>("edit-undo");
    ASSERT_NE(undo, nullptr);
    // The undo entry stays enabled although the last change to the text was an added line, since
    // "z" is still there to take back.
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    menu->close();
    EXPECT_EQ(memo.Text(), "RING 1\r\nRING 2\r\nRING 3\r\nRING 4\r\nRING 5\r\n");
}

// True when the caret rectangle at the document's end lies wholly inside the visible viewport.
bool endInView(const TXMemo& memo) {
    QTextCursor end(memo.document());
    end.movePosition(QTextCursor::End);
    return memo.viewport()->rect().contains(memo.cursorRect(end));
}

// As in a terminal: new lines scroll the view along only while it shows the
// end; scrolled back, the view stays where the user put it.
TEST(XMemo, TheViewFollowsNewLinesOnlyFromTheEnd) {
    TXMemo memo;
    memo.resize(300, 150);
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QString("RING %1\n").arg(i);
    memo.setPlainText(text);
    memo.show();
    memo.GotoLine(memo.GetLineCount());
    QScrollBar& bar = *memo.verticalScrollBar();
    const auto addAndShow = [&memo](const std::string& line) {
        memo.Lines.Add(line);
        QCoreApplication::processEvents();
    };

    addAndShow("new 1");
    EXPECT_TRUE(endInView(memo));
    // Without a scrolled-down view, setting 10 below would not scroll back at all and the test
    // would prove nothing.
    ASSERT_GT(bar.value(), 10);
    bar.setValue(10);
    addAndShow("new 2");
    EXPECT_EQ(bar.value(), 10) << "scrolled back: the view stays";
    bar.setValue(bar.maximum());
    addAndShow("new 3");
    EXPECT_TRUE(endInView(memo)) << "back at the end: it follows again";
    addAndShow("new 4");
    EXPECT_TRUE(endInView(memo));
    // Following the end also moves the caret onto the last line.
    EXPECT_EQ(memo.GetCaretLine(), memo.GetLineCount());
}

TEST(XMemo, EveryByteSurvivesLoadingAndSaving) {
    std::string everyByte;
    // Each of the 256 byte values except CR and LF, so that none of them can end a line.
    for (int i = 0; i < 256; ++i)
        if (i != '\r' && i != '\n')
            everyByte += static_cast<char>(i);
    // The second line looks like RTF and HTML, and must stay literal text. Five lines result: the
    // two byte lines, the markup line, the empty line and the empty line behind the final CR LF.
    const std::string file = everyByte + "\r\n{\\rtf1\\ansi <b>bold</b>}\r\n\r\n" + everyByte + "\r\n";
    QTemporaryDir folder;
    writeFile(folder.filePath("in.txt"), file);

    TXMemo memo;
    memo.Lines.LoadFromFile(folder.filePath("in.txt").toStdString());
    EXPECT_EQ(memo.GetLineCount(), 5);
    // Byte 0 is shown as `rtl::kNulPlaceholder`; the byte-exact save below proves it is written
    // back as 0.
    EXPECT_EQ(memo.document()->firstBlock().text().front(), QChar(rtl::kNulPlaceholder));
    EXPECT_EQ(memo.document()->findBlockByNumber(1).text(), "{\\rtf1\\ansi <b>bold</b>}");
    memo.Lines.SaveToFile(folder.filePath("out.txt").toStdString());
    EXPECT_EQ(readFile(folder.filePath("out.txt")), file);
}

TEST(XMemo, CrLfLfAndCrEachEndALine) {
    QTemporaryDir folder;
    writeFile(folder.filePath("in.txt"), "a\r\nb\nc\rd");
    TXMemo memo;
    memo.Lines.LoadFromFile(folder.filePath("in.txt").toStdString());
    // A file without a final break loads without one, and the caret starts at 0.
    EXPECT_EQ(memo.Text(), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(memo.SelStart(), 0);
    memo.Lines.SaveToFile(folder.filePath("out.txt").toStdString());
    // Saving writes CR LF for every line end, including one behind the last line, which the file
    // did not have.
    EXPECT_EQ(readFile(folder.filePath("out.txt")), "a\r\nb\r\nc\r\nd\r\n");
}

// Loaded piece by piece: a CR LF must not be split into two line ends.
TEST(XMemo, BigFilesLoadWhole) {
    std::string file;
    // Line lengths cycle through 0 to 96 characters, so CR LF pairs fall at ever different offsets
    // and some straddle any piece boundary the loader uses; the file grows to at least 3 MiB.
    for (int i = 0; file.size() < 3u * 1024 * 1024; ++i)
        file += std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x') + "\r\n";
    QTemporaryDir folder;
    writeFile(folder.filePath("big.txt"), file);
    TXMemo memo;
    memo.Lines.LoadFromFile(folder.filePath("big.txt").toStdString());
    memo.Lines.SaveToFile(folder.filePath("out.txt").toStdString());
    EXPECT_EQ(readFile(folder.filePath("out.txt")), file);
}

TEST(XMemo, FileFailuresLeaveTheTextAlone) {
    QTemporaryDir folder;
    TXMemo memo;
    memo.setPlainText("kept");
    // The folder "no" does not exist, so the file can be neither opened nor created.
    const std::string missing = folder.filePath("no/such.txt").toStdString();
    try {
        memo.Lines.LoadFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.what(), "Datei " + missing + " kann nicht geöffnet werden");
    }
    EXPECT_THROW(memo.Lines.SaveToFile(missing), EFCreateError);
    EXPECT_EQ(memo.Text(), "kept");
}

// Save As onto the calls file on a full disk (played by a file size limit)
// must leave the old file whole and say so.
TEST(XMemo, SavingOntoAFullDiskKeepsTheOldFile) {
    QTemporaryDir folder;
    const std::string target = folder.filePath("Anrufe.txt").toStdString();
    testing_support::writeFile(target, "RING 1\r\n");
    TXMemo memo;
    memo.setPlainText(QString(200, u'x'));

    {
        // `FullDisk(16)` limits file writes to 16 bytes, far below the 200 characters to save, and
        // lifts the limit when the block ends.
        const testing_support::FullDisk full(16);
        EXPECT_THROW(memo.Lines.SaveToFile(target), EWriteError);
    }

    EXPECT_EQ(testing_support::readFile(target), "RING 1\r\n");
    // The save leaves nothing behind beside the old file, hidden files included.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Anrufe.txt"});
}

}  // namespace
