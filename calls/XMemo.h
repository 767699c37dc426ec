// The calls list: a plain-text view without word wrap that addresses its
// text by lines and columns. A line is a text block; a line break counts as
// one character. Lines and columns are 1-based, positions 0-based, all of
// them signed 32-bit.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QHelpEvent;
class TXMemo;

// The text as lines of Windows-1252 bytes, as files and the serial line
// carry them.
class TXMemoLines {
public:
    explicit TXMemoLines(TXMemo& memo) : memo_(memo) {}

    // Appends `line` as the last line; line breaks inside it start further
    // lines. A received line, not an edit: Undo passes over it. While the
    // view follows the end (no selection, scrolled to the bottom) the caret
    // ends up behind it and the view shows it; otherwise neither the view
    // nor the caret or selection move, as in a terminal scrolled back.
    void Add(const std::string& line);
    // Replaces the whole text by the file's bytes. CR LF, LF and CR each end
    // a line. Throws EFOpenError and leaves the text alone when the file
    // cannot be read. The bytes then go to the memo's OnLoaded.
    void LoadFromFile(const std::string& fileName);
    // Writes every line ended by CR LF. The file is replaced as a whole, so
    // that a failure (a full disk) leaves the old one intact. Throws
    // EFCreateError or EWriteError.
    void SaveToFile(const std::string& fileName) const;

private:
    TXMemo& memo_;
};

class TXMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TXMemo(QWidget* parent = nullptr);

    int32_t GetLineCount() const;
    int32_t GetCaretLine() const;
    int32_t GetCaretColumn() const;
    // The caret onto `Line`, in its present column or at the end of a
    // shorter line; before 1 means 1, beyond the last means the text's end.
    void GotoLine(int32_t Line);

    // The start of the selection; setting it places the caret there.
    int32_t SelStart() const;
    void SetSelStart(int32_t position);

    // The lines joined by CR LF.
    QString Text() const;

    // Undoes the user's last edit of the list (Ctrl+Z, "Rückgängig"). Lines
    // added since stay: received calls are no edits of the user's.
    void Undo();
    bool CanUndo() const { return userSteps_ > 0; }

    // While LoadFromFile fills the text.
    bool Loading() const { return loading_; }
    // Takes the bytes the text was just loaded from, for an index of the
    // text that costs no second read; unset, they are freed.
    std::function<void(std::string fileBytes)> OnLoaded;
    // The tooltip of a line, from its text as the list shows it; none where
    // it gives an empty text, and none while it is unset. It goes when the
    // list scrolls: another line is under the pointer then.
    std::function<QString(QStringView lineText)> LineTip;

    TXMemoLines Lines{*this};

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TXMemoLines;
    friend class TAddedLineStep;

    void append(const std::string& line, bool follow);
    void redoUserStep();
    void showLineTip(const QHelpEvent& help);
    // No selection and the last line in view (or no view at all): new lines
    // are to be shown.
    bool followsTheEnd() const;

    // Scrolling costs as much as adding a line: lines that come in together
    // scroll the view once.
    void scrollToCaretSoon();
    // The first position of 0-based line `line`, or -1 when there is none.
    int32_t LineStart(int32_t line) const;
    int32_t TextLength() const;

    bool scrollPending_ = false;
    // The user's edits on the undo stack, which also holds the added lines.
    int userSteps_ = 0;
    bool appending_ = false;
    bool loading_ = false;
    bool lineTipShown_ = false;
    // Lines whose adding an undo took back on its way to the user's edit.
    std::vector<std::string> undoneLines_;
};
