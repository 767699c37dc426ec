#include "calls/XMemo.h"

#include "platform/Files.h"
#include "rtl/Cp1252.h"
#include "rtl/Errors.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>

namespace {

// A big file goes into the document piece by piece, so that its text never
// exists twice in full.
constexpr size_t kLoadPiece = size_t{1} << 20;

const QString kLineBreak = QStringLiteral("\r\n");

// Whether a failed save never got to write: no right, no such folder, a
// read-only file system. Anything else failed while writing.
bool couldNotCreate(const platform::Status& status) {
    switch (status.error()) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EROFS:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

// Where the next piece may start: never between the CR and the LF of one
// line break, which would then count as two.
size_t pieceEnd(std::string_view bytes, size_t from) {
    size_t end = std::min(bytes.size(), from + kLoadPiece);
    while (end < bytes.size() && bytes[end - 1] == '\r')
        ++end;
    return end;
}

}  // namespace

QString bytesToListText(std::string_view bytes) {
    QString text = rtl::decodeCp1252(bytes);
    text.replace(QChar(u'\0'), QChar(kNulPlaceholder));
    return text;
}

std::string listTextToBytes(QStringView text) {
    return rtl::encodeCp1252(text.toString().replace(QChar(kNulPlaceholder), QChar(u'\0')));
}

// ---- the lines --------------------------------------------------------------

void TXMemoLines::Add(const std::string& line) {
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    // A caret at the end moves along with the text inserted there; only one
    // elsewhere needs setting, which is dearer.
    const QTextCursor caret = memo_.textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.position() == cursor.position();
    const QString text = bytesToListText(line);
    const bool atLineStart = memo_.document()->lastBlock().length() == 1;
    cursor.insertText(atLineStart ? text + kLineBreak : kLineBreak + text);
    if (!caretAtEnd)
        memo_.setTextCursor(cursor);
    memo_.scrollToCaretSoon();
}

void TXMemoLines::LoadFromFile(const std::string& fileName) {
    const platform::Result<std::string> content = platform::readWholeFile(fileName);
    if (!content.ok())
        throw EFOpenError(fileName);
    const std::string_view bytes = content.value();

    QTextDocument& document = *memo_.document();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (size_t from = 0; from < bytes.size();) {
        const size_t end = pieceEnd(bytes, from);
        cursor.insertText(bytesToListText(bytes.substr(from, end - from)));
        from = end;
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(true);
    document.setModified(false);
    memo_.setTextCursor(QTextCursor(&document));
}

void TXMemoLines::SaveToFile(const std::string& fileName) const {
    std::string bytes;
    for (QTextBlock block = memo_.document()->begin(); block.isValid(); block = block.next()) {
        const bool endOfText = !block.next().isValid();
        if (endOfText && block.length() == 1)
            break;  // behind the last line break: no line of its own
        bytes += listTextToBytes(block.text());
        bytes += "\r\n";
    }
    const platform::Status saved = platform::replaceFile(fileName, bytes);
    if (saved.ok())
        return;
    if (couldNotCreate(saved))
        throw EFCreateError(fileName);
    throw EWriteError(fileName);
}

// ---- the control ------------------------------------------------------------

TXMemo::TXMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as everywhere else in the window.
    setTabChangesFocus(true);
}

void TXMemo::scrollToCaretSoon() {
    if (scrollPending_)
        return;
    scrollPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scrollPending_ = false;
            ensureCursorVisible();
        },
        Qt::QueuedConnection);
}

int32_t TXMemo::TextLength() const {
    return document()->characterCount() - 1;
}

int32_t TXMemo::LineStart(int32_t line) const {
    if (line < 0 || line >= document()->blockCount())
        return -1;
    return document()->findBlockByNumber(line).position();
}

int32_t TXMemo::GetLineCount() const {
    return document()->blockCount();
}

int32_t TXMemo::GetCaretLine() const {
    return document()->findBlock(SelStart()).blockNumber() + 1;
}

int32_t TXMemo::GetCaretColumn() const {
    return SelStart() - LineStart(GetCaretLine() - 1) + 1;
}

void TXMemo::GotoLine(int32_t Line) {
    const int32_t column = GetCaretColumn();
    if (Line < 1)
        Line = 1;
    int32_t start = LineStart(Line - 1);
    int32_t next = LineStart(Line);
    int32_t length;
    if (start == -1) {
        start = TextLength();
        length = 1;
    } else {
        if (next == -1)
            next = TextLength();
        length = next - start;
    }
    SetSelStart(column < length ? start + column - 1 : start + length - 1);
}

int32_t TXMemo::SelStart() const {
    return textCursor().selectionStart();
}

void TXMemo::SetSelStart(int32_t position) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, TextLength()));
    setTextCursor(cursor);
}

QString TXMemo::Text() const {
    QString text;
    text.reserve(document()->characterCount() + document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += kLineBreak;
        text += block.text();
    }
    return text;
}
