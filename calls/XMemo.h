// The calls list: a plain-text view without word wrap that addresses its
// text by lines and columns. A line is a text block; a line break counts as
// one character. Lines and columns are 1-based, positions 0-based, all of
// them signed 32-bit.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <string>
#include <string_view>

class TXMemo;

// The text as lines of Windows-1252 bytes, as files and the serial line
// carry them.
class TXMemoLines {
public:
    explicit TXMemoLines(TXMemo& memo) : memo_(memo) {}

    // Appends `line` as the last line; line breaks inside it start further
    // lines. The caret ends up behind it.
    void Add(const std::string& line);
    // Replaces the whole text by the file's bytes. CR LF, LF and CR each end
    // a line. Throws EFOpenError and leaves the text alone when the file
    // cannot be read.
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

    TXMemoLines Lines{*this};

private:
    friend class TXMemoLines;

    // Scrolling costs as much as adding a line: lines that come in together
    // scroll the view once.
    void scrollToCaretSoon();
    // The first position of 0-based line `line`, or -1 when there is none.
    int32_t LineStart(int32_t line) const;
    int32_t TextLength() const;

    bool scrollPending_ = false;
};

// A NUL byte cannot be shown as such; it appears as this symbol and is
// written back as NUL.
constexpr char16_t kNulPlaceholder = 0x2400;

// Bytes as the list shows them, and back.
QString bytesToListText(std::string_view bytes);
std::string listTextToBytes(QStringView text);
