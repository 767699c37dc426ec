#include "calls/XMemo.h"

#include "platform/Files.h"
#include "rtl/Cp1252.h"
#include "rtl/Errors.h"
#include "ui/Messages.h"

#include <QAbstractUndoItem>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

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

// ---- the lines --------------------------------------------------------------

void TXMemoLines::Add(const std::string& line) {
    memo_.append(line, memo_.followsTheEnd());
}

void TXMemoLines::LoadFromFile(const std::string& fileName) {
    platform::Result<std::string> content = platform::readWholeFile(fileName);
    if (!content.ok())
        throw EFOpenError(fileName);
    const std::string_view bytes = content.value();

    QTextDocument& document = *memo_.document();
    {
        memo_.loading_ = true;
        const auto loaded = qScopeGuard([this] { memo_.loading_ = false; });
        document.setUndoRedoEnabled(false);
        document.clear();
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        for (size_t from = 0; from < bytes.size();) {
            const size_t end = pieceEnd(bytes, from);
            cursor.insertText(rtl::bytesToListText(bytes.substr(from, end - from)));
            from = end;
        }
        cursor.endEditBlock();
    }
    document.setUndoRedoEnabled(true);
    document.setModified(false);
    memo_.setTextCursor(QTextCursor(&document));
    if (memo_.OnLoaded)
        memo_.OnLoaded(std::move(content.value()));
}

void TXMemoLines::SaveToFile(const std::string& fileName) const {
    std::string bytes;
    for (QTextBlock block = memo_.document()->begin(); block.isValid(); block = block.next()) {
        const bool endOfText = !block.next().isValid();
        if (endOfText && block.length() == 1)
            break;  // behind the last line break: no line of its own
        bytes += rtl::listTextToBytes(block.text());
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
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (!appending_)
            ++userSteps_;
    });
    connect(document(), &QTextDocument::undoAvailable, this, [this](bool available) {
        if (!available)
            userSteps_ = 0;
    });
    // A line's tip must not stay over another line the list brought there
    // (the scroll bar's signal is not sent when new lines scroll the list).
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int scrolledBy) {
        if (scrolledBy == 0)
            return;
        if (lineTipShown_ && QToolTip::isVisible())
            QToolTip::hideText();
        lineTipShown_ = false;
    });
}

// The last part of an added line's undo step. Being no change of the text,
// it keeps the user's typing behind the line from merging into the line's
// step, and it tells Undo which line that step took back.
class TAddedLineStep : public QAbstractUndoItem {
public:
    TAddedLineStep(TXMemo& memo, std::string line) : memo_(memo), line_(std::move(line)) {}
    void undo() override { memo_.undoneLines_.push_back(line_); }
    void redo() override {}

private:
    TXMemo& memo_;
    const std::string line_;
};

void TXMemo::append(const std::string& line, bool follow) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QString text = rtl::bytesToListText(line);
    const bool atLineStart = document()->lastBlock().length() == 1;
    appending_ = true;
    cursor.beginEditBlock();
    cursor.insertText(atLineStart ? text + kLineBreak : kLineBreak + text);
    if (document()->isUndoRedoEnabled())
        document()->appendUndoItem(new TAddedLineStep(*this, line));
    cursor.endEditBlock();
    appending_ = false;
    if (!follow)
        return;
    // A caret at the end has moved along with the text inserted there; only
    // one elsewhere needs setting, which is dearer.
    if (textCursor().position() != cursor.position())
        setTextCursor(cursor);
    scrollToCaretSoon();
}

bool TXMemo::followsTheEnd() const {
    if (textCursor().hasSelection())
        return false;
    if (scrollPending_ || !isVisible())
        return true;  // on its way to the end already, or unseen
    const QRectF lastLine = blockBoundingGeometry(document()->lastBlock()).translated(contentOffset());
    return lastLine.top() < viewport()->height();
}

// The lines added since the user's last edit lie on top of it in the undo
// stack: they are taken back on the way and added again behind it.
void TXMemo::Undo() {
    if (!CanUndo())
        return;
    undoneLines_.clear();
    QTextCursor caret = textCursor();
    size_t passed;
    do {
        passed = undoneLines_.size();
        document()->undo(&caret);
    } while (undoneLines_.size() > passed && document()->isUndoAvailable());
    userSteps_ = std::max(0, userSteps_ - 1);
    setTextCursor(caret);
    const std::vector<std::string> lines = std::move(undoneLines_);  // the newest first
    undoneLines_.clear();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        append(*line, false);
}

// Only the user's steps are ever undone, so only they can be redone.
void TXMemo::redoUserStep() {
    if (!document()->isRedoAvailable())
        return;
    redo();
    ++userSteps_;
}

bool TXMemo::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !LineTip)
        return QPlainTextEdit::viewportEvent(event);
    showLineTip(*static_cast<QHelpEvent*>(event));
    return true;
}

// The tip stays while the pointer is on the line, wherever along it.
void TXMemo::showLineTip(const QHelpEvent& help) {
    const QTextBlock line = cursorForPosition(help.pos()).block();
    const QRect bounds = blockBoundingGeometry(line).translated(contentOffset()).toAlignedRect();
    const QRect area(0, bounds.top(), viewport()->width(), bounds.height());
    QString tip;
    if (area.contains(help.pos()))
        guarded([&] { tip = LineTip(line.text()); })();
    lineTipShown_ = !tip.isEmpty();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), tip, viewport(), area);
}

void TXMemo::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo))
        Undo();
    else if (event->matches(QKeySequence::Redo))
        redoUserStep();
    else
        QPlainTextEdit::keyPressEvent(event);
}

// The standard menu, its "Rückgängig" and "Wiederherstellen" ours.
void TXMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* undoAction = menu->findChild<QAction*>(QStringLiteral("edit-undo"))) {
        disconnect(undoAction, &QAction::triggered, nullptr, nullptr);
        undoAction->setEnabled(CanUndo());
        connect(undoAction, &QAction::triggered, this, guarded([this] { Undo(); }));
    }
    if (auto* redoAction = menu->findChild<QAction*>(QStringLiteral("edit-redo"))) {
        disconnect(redoAction, &QAction::triggered, nullptr, nullptr);
        connect(redoAction, &QAction::triggered, this, guarded([this] { redoUserStep(); }));
    }
    menu->popup(event->globalPos());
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
