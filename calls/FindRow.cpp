#include "calls/FindRow.h"

#include "calls/XMemo.h"
#include "phonebook/PhoneBook.h"
#include "rtl/Cp1252.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace {

const QString kWrappedToStart = QStringLiteral("Vom Anfang fortgesetzt");
const QString kWrappedToEnd = QStringLiteral("Vom Ende fortgesetzt");

// Lower-case Windows-1252 bytes: every character of the list is one byte.
void appendFolded(std::string& bytes, QStringView text) {
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80)
            bytes += static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
        else if (unit == QChar::ParagraphSeparator)
            bytes += '\n';
        else
            bytes += rtl::encodeCp1252(QString(c.toLower()));
    }
}

std::string foldedBytes(QStringView text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    appendFolded(bytes, text);
    return bytes;
}

// What the index holds for each byte of a file the list was loaded from:
// the character the list shows for it, folded.
const std::array<char, 256>& byteFolds() {
    static const std::array<char, 256> folds = [] {
        std::array<char, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            table[static_cast<size_t>(byte)] =
                foldedBytes(rtl::bytesToListText(std::string(1, static_cast<char>(byte)))).front();
        return table;
    }();
    return folds;
}

// A file's bytes made into the index of the text loaded from them, in place:
// CR LF, LF and CR each end a line, which is one position of the list.
void foldInPlace(std::string& bytes) {
    const std::array<char, 256>& folds = byteFolds();
    size_t out = 0;
    for (size_t in = 0; in < bytes.size(); ++in) {
        const char byte = bytes[in];
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n')
                ++in;
            bytes[out++] = '\n';
        } else {
            bytes[out++] = folds[static_cast<unsigned char>(byte)];
        }
    }
    bytes.resize(out);
}

// Where the first line that begins at or after `position` begins; the
// index's end when none does.
size_t lineStartFrom(std::string_view index, size_t position) {
    if (position == 0 || index[position - 1] == '\n')
        return position;
    const size_t end = index.find('\n', position);
    return end == std::string_view::npos ? index.size() : end + 1;
}

constexpr char kSharpS = '\xDF';  // ß in Windows-1252, which ẞ folds to as well

// A term spelt with ß or with ss: the list may hold either.
bool mayMeanSharpS(std::string_view term) {
    return term.find(kSharpS) != std::string_view::npos || term.find("ss") != std::string_view::npos;
}

// How many bytes at the start of `text` the folded `term` matches; npos
// when it does not. ß in the one stands for ss in the other, either way
// round; at any place at most one of the three ways fits, so nothing needs
// to be tried twice.
size_t matchedLength(std::string_view text, std::string_view term) {
    size_t at = 0;
    for (size_t used = 0; used < term.size();) {
        if (at == text.size())
            return std::string_view::npos;
        if (term[used] == kSharpS && text.substr(at, 2) == "ss") {
            at += 2;
            used += 1;
        } else if (term.substr(used, 2) == "ss" && text[at] == kSharpS) {
            at += 1;
            used += 2;
        } else if (text[at] == term[used]) {
            ++at;
            ++used;
        } else {
            return std::string_view::npos;
        }
    }
    return at;
}

// Where a match of the term may begin from `from` on: at its first letter,
// or for a term that begins with ss or ß at either.
size_t nextStart(std::string_view index, size_t from, std::string_view term) {
    if (term[0] != kSharpS && !term.starts_with("ss"))
        return index.find(term[0], from);
    return index.find_first_of("s\xDF", from);
}

// A longer term only matches where the shorter one it begins with did,
// unless an s typed after an s makes the two stand for a ß.
bool narrows(std::string_view longer, std::string_view shorter) {
    return !shorter.empty() && longer.size() > shorter.size() && longer.starts_with(shorter) &&
           !(shorter.back() == 's' && longer[shorter.size()] == 's');
}

// A name folded as the list is searched: case and ß, so that "strasse"
// finds "Straße".
QString foldedName(QString name) {
    return std::move(name).toCaseFolded().replace(QChar(u'ß'), QStringLiteral("ss"));
}

bool searchesNames(const QString& term) {
    return term.size() >= TFindRow::kMinNameTermLength &&
           std::ranges::any_of(term, [](QChar c) { return c.isLetter(); });
}

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TFindRow::TFindRow(TXMemo& list, QWidget* parent) : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("FindRow"));
    auto* label = new QLabel(QStringLiteral("S&uchen:"), this);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    label->setBuddy(FindEdit);
    PreviousBtn = arrowButton(this, Qt::UpArrow, QStringLiteral("Vorheriger Treffer (Umschalt+F3)"));
    NextBtn = arrowButton(this, Qt::DownArrow, QStringLiteral("Nächster Treffer (F3)"));
    CountLabel = new QLabel(this);
    // Room for the counts a calls list has, so that the field does not
    // jump while lines arrive and the count grows a digit.
    CountLabel->setMinimumWidth(CountLabel->fontMetrics().horizontalAdvance(QStringLiteral("88888 von 88888")));
    NoteLabel = new QLabel(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(FindEdit, 1);
    layout->addWidget(PreviousBtn);
    layout->addWidget(NextBtn);
    layout->addWidget(CountLabel);
    layout->addWidget(NoteLabel);

    connect(FindEdit, &QLineEdit::textChanged, this, guarded([this] { search(); }));
    connect(FindEdit, &QLineEdit::returnPressed, this, guarded([this] { FindNext(); }));
    connect(NextBtn, &QToolButton::clicked, this, guarded([this] { FindNext(); }));
    connect(PreviousBtn, &QToolButton::clicked, this, guarded([this] { FindPrevious(); }));
    connect(list_.document(), &QTextDocument::contentsChange, this,
            guarded([this](int position, int removed, int added) { textChanged(position, removed, added); }));
    list_.OnLoaded = [row = QPointer<TFindRow>(this)](std::string fileBytes) {
        if (row)
            row->adoptLoaded(std::move(fileBytes));
    };
    FindEdit->installEventFilter(this);
    const auto repaintMarks = guarded([this] { highlightAll(); });
    connect(list_.verticalScrollBar(), &QScrollBar::valueChanged, this, repaintMarks);
    connect(list_.horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintMarks);
    viewport_ = list_.viewport();
    viewport_->installEventFilter(this);
    hide();
}

void TFindRow::SetPhoneBook(BookInUse book) {
    phoneBook_ = std::move(book);
}

void TFindRow::PhoneBookChanged() {
    if (term_.empty())
        return;
    if (isVisible())
        refreshMatchesSoon();
    else
        matchesStale_ = true;  // found anew when the row opens or steps
}

void TFindRow::Open() {
    show();
    FindEdit->setFocus();
    FindEdit->selectAll();
    if (!FindEdit->text().isEmpty())
        search();
}

void TFindRow::Close() {
    hide();
    highlightAll();  // hidden: clears the marks
    NoteLabel->clear();
    list_.setFocus();
}

bool TFindRow::eventFilter(QObject* watched, QEvent* event) {
    // A stored pointer: the filter also sees the list's last events while it
    // is being destroyed, when it must not be called any more.
    if (watched == viewport_ && event->type() == QEvent::Resize && isVisible())
        highlightAll();
    if (watched == FindEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFindRow::FindNext() {
    step(+1);
}

void TFindRow::FindPrevious() {
    step(-1);
}

// Block by block: the text never exists whole a second time.
void TFindRow::ensureIndex() {
    if (indexValid_)
        return;
    const QTextDocument& document = *list_.document();
    index_.clear();
    index_.reserve(static_cast<size_t>(document.characterCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            index_ += '\n';
        appendFolded(index_, block.text());
    }
    indexValid_ = true;
}

void TFindRow::adoptLoaded(std::string fileBytes) {
    foldInPlace(fileBytes);
    index_ = std::move(fileBytes);
    indexValid_ = index_.size() == static_cast<size_t>(list_.document()->characterCount() - 1);
    if (!indexValid_)
        index_ = std::string();  // rebuilt from the list when needed
}

// Lines arriving at the end are searched at once; after any other change
// (the user edits the list) all matches are found anew.
void TFindRow::textChanged(int position, int removed, int added) {
    const size_t oldSize = index_.size();
    const bool wasValid = indexValid_;
    if (list_.Loading())
        indexValid_ = false;  // the load hands its bytes over when done
    else if (indexValid_)
        updateIndex(position, removed, added);
    if (term_.empty())
        return;
    if (!isVisible()) {
        matchesStale_ = true;  // found anew when the row opens or steps
        return;
    }
    // Whole lines added, when callers are searched: a caller's match must
    // not be in a line that also matches the text.
    const auto linesAdded = [&] { return oldSize == 0 || index_[oldSize - 1] == '\n' || index_[oldSize] == '\n'; };
    const bool appended = wasValid && indexValid_ && !matchesStale_ && removed == 0 &&
                          static_cast<size_t>(position) == oldSize && (linesAdded() || callersNumbers().Empty());
    if (!appended) {
        refreshMatchesSoon();
        return;
    }
    // New matches can only start where a match reaches the new text; one is
    // at most twice the term long, each ß of the term matching ss.
    findFrom(oldSize - std::min(oldSize, 2 * term_.size() - 1));
    findCallers(lineStartFrom(index_, oldSize));
    showCount();
    if (!highlightStale_) {
        highlightStale_ = true;  // lines come in bursts: paint once
        QTimer::singleShot(0, this, [this] {
            highlightStale_ = false;
            highlightAll();
        });
    }
}

// The index follows each change of the text. Should it ever disagree with
// the text, it is rebuilt from the list when next needed.
void TFindRow::updateIndex(int position, int removed, int added) {
    const int length = list_.document()->characterCount() - 1;
    const auto at = static_cast<size_t>(position);
    if (position < 0 || at + static_cast<size_t>(removed) > index_.size() || position + added > length) {
        indexValid_ = false;
        return;
    }
    QTextCursor cursor(list_.document());
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    index_.replace(at, static_cast<size_t>(removed), foldedBytes(cursor.selectedText()));
    indexValid_ = index_.size() == static_cast<size_t>(length);
}

void TFindRow::refreshMatchesSoon() {
    matchesStale_ = true;
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, guarded([this] {
                           refreshScheduled_ = false;
                           refreshMatches();
                       }));
}

// The current match stays the one that is selected, if it still is one.
void TFindRow::refreshMatches() {
    if (!matchesStale_)
        return;
    findAll();
    const QTextCursor selection = list_.textCursor();
    const auto at = std::lower_bound(matches_.begin(), matches_.end(), selection.selectionStart());
    const bool selected = at != matches_.end() && *at == selection.selectionStart() &&
                          selection.selectionEnd() - selection.selectionStart() == matchLength(*at);
    current_ = selected ? static_cast<int>(at - matches_.begin()) : -1;
    showCount();
    highlightAll();
}

void TFindRow::findAll() {
    matchesStale_ = false;
    ensureIndex();
    matches_.clear();
    callerMatches_.clear();
    findFrom(0);
    findCallers(0);
}

void TFindRow::findFrom(size_t start) {
    if (term_.empty())
        return;
    if (mayMeanSharpS(term_)) {
        findSpelledEitherWay(start);
        return;
    }
    if (term_.size() == 1) {
        // One letter typed: as many matches as there are bytes to skip.
        const char* const begin = index_.data();
        const char* const end = begin + index_.size();
        for (const char* at = begin + start;
             (at = static_cast<const char*>(std::memchr(at, term_[0], static_cast<size_t>(end - at)))) != nullptr; ++at)
            addMatch(static_cast<size_t>(at - begin));
        return;
    }
    const std::boyer_moore_horspool_searcher searcher(term_.begin(), term_.end());
    for (auto at = index_.begin() + static_cast<std::ptrdiff_t>(start);;) {
        at = std::search(at, index_.end(), searcher);
        if (at == index_.end())
            break;
        addMatch(static_cast<size_t>(at - index_.begin()));
        ++at;
    }
}

// Byte by byte: ß and ss give a match more than one length.
void TFindRow::findSpelledEitherWay(size_t start) {
    const std::string_view index(index_);
    for (size_t at = nextStart(index, start, term_); at != std::string_view::npos; at = nextStart(index, at + 1, term_))
        if (matchedLength(index.substr(at), term_) != std::string_view::npos)
            addMatch(at);
}

// Arriving lines are searched from a little before the old end: a match
// found there before is not counted twice.
void TFindRow::addMatch(size_t at) {
    if (matches_.empty() || static_cast<int>(at) > matches_.back())
        matches_.push_back(static_cast<int>(at));
}

// A longer term can only match where the shorter one it begins with did.
// The callers a longer term names are found anew, also in lines whose
// matches of the text it ends.
void TFindRow::narrowMatches() {
    forgetCallerMatches();
    const std::string_view index(index_);
    std::erase_if(matches_, [&](int at) {
        return matchedLength(index.substr(static_cast<size_t>(at)), term_) == std::string_view::npos;
    });
    findCallers(0);
}

void TFindRow::findCallers(size_t lineStart) {
    const TNumberSearch& numbers = callersNumbers();
    if (numbers.Empty())
        return;
    const auto textMatches = static_cast<std::ptrdiff_t>(matches_.size());
    for (const TNumberSearch::Place& place : numbers.FindInLines(index_, lineStart)) {
        const size_t lineBreak = index_.rfind('\n', place.begin);
        const size_t start = lineBreak == std::string::npos ? 0 : lineBreak + 1;
        const size_t end = std::min(index_.find('\n', place.begin), index_.size());
        const auto text = std::lower_bound(matches_.begin(), matches_.begin() + textMatches, static_cast<int>(start));
        if (text != matches_.begin() + textMatches && *text < static_cast<int>(end))
            continue;  // counted once, for the text
        matches_.push_back(static_cast<int>(place.begin));
        callerMatches_.push_back(place);
    }
    std::inplace_merge(matches_.begin(), matches_.begin() + textMatches, matches_.end());
}

void TFindRow::forgetCallerMatches() {
    auto caller = callerMatches_.cbegin();
    auto kept = matches_.begin();
    for (const int at : matches_) {
        if (caller != callerMatches_.cend() && caller->begin == static_cast<size_t>(at))
            ++caller;
        else
            *kept++ = at;
    }
    matches_.erase(kept, matches_.end());
    callerMatches_.clear();
}

// Made anew only for another term or another book: lines arriving one by
// one meet the numbers ready.
const TNumberSearch& TFindRow::callersNumbers() {
    const QString term = FindEdit->text();
    const std::shared_ptr<const TPhoneBook> book = phoneBook_ ? phoneBook_() : nullptr;
    if (term == numbersTerm_ && book == numbersBook_.lock())
        return callersNumbers_;
    numbersTerm_ = term;
    numbersBook_ = book;
    callersNumbers_ = TNumberSearch();
    if (book != nullptr && searchesNames(term)) {
        const QString folded = foldedName(term);
        const auto named = [&folded](std::string_view name) {
            return foldedName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).contains(folded);
        };
        callersNumbers_ = TNumberSearch(book->NumbersOfNames(named), book->Plan());
    }
    return callersNumbers_;
}

int TFindRow::matchLength(int position) const {
    const auto caller =
        std::ranges::lower_bound(callerMatches_, static_cast<size_t>(position), {}, &TNumberSearch::Place::begin);
    if (caller != callerMatches_.end() && caller->begin == static_cast<size_t>(position))
        return static_cast<int>(caller->length);
    return static_cast<int>(matchedLength(std::string_view(index_).substr(static_cast<size_t>(position)), term_));
}

// Typing: the match at or after the current one's start (or the caret),
// so that a growing term stays on the match it narrows.
void TFindRow::search() {
    NoteLabel->clear();
    const std::string previous = std::exchange(term_, foldedBytes(FindEdit->text()));
    if (narrows(term_, previous) && indexValid_ && !matchesStale_)
        narrowMatches();
    else
        findAll();
    highlightAll();
    if (matches_.empty()) {
        current_ = -1;
        showCount();
        return;
    }
    const int from = list_.textCursor().selectionStart();
    const auto next = std::lower_bound(matches_.begin(), matches_.end(), from);
    const bool wrapped = next == matches_.end();
    select(wrapped ? 0 : static_cast<int>(next - matches_.begin()), wrapped ? kWrappedToStart : QString());
}

void TFindRow::step(int direction) {
    refreshMatches();
    if (term_ != foldedBytes(FindEdit->text()) || !indexValid_) {
        search();  // a new term, or an edited list: start from the caret
        return;
    }
    if (matches_.empty())
        return;
    const int count = MatchCount();
    const int index = current_ < 0 ? (direction > 0 ? 0 : count - 1) : current_ + direction;
    if (index >= count)
        select(0, kWrappedToStart);
    else if (index < 0)
        select(count - 1, kWrappedToEnd);
    else
        select(index, QString());
}

void TFindRow::select(int index, const QString& note) {
    current_ = index;
    QTextCursor cursor(list_.document());
    const int at = matches_[static_cast<size_t>(index)];
    cursor.setPosition(at);
    cursor.setPosition(at + matchLength(at), QTextCursor::KeepAnchor);
    list_.setTextCursor(cursor);
    list_.ensureCursorVisible();
    highlightAll();  // the view may have moved
    NoteLabel->setText(note);
    showCount();
}

// Only the matches in sight are painted, afresh whenever the view moves:
// a common term in a big file has far too many for extra selections.
void TFindRow::highlightAll() {
    QList<QTextEdit::ExtraSelection> marks;
    if (isVisible() && !matches_.empty()) {
        if (matchesStale_)
            return;  // painted once they are found anew
        const QRect view = list_.viewport()->rect();
        const int first = list_.cursorForPosition(view.topLeft()).block().position();
        const QTextBlock last = list_.cursorForPosition(view.bottomRight()).block();
        const int end = last.position() + last.length();
        QTextCharFormat format;
        format.setBackground(QColor(255, 230, 120));
        QTextCursor cursor(list_.document());
        for (auto at = std::lower_bound(matches_.begin(), matches_.end(), first - static_cast<int>(term_.size()));
             at != matches_.end() && *at < end; ++at) {
            cursor.setPosition(*at);
            cursor.setPosition(*at + matchLength(*at), QTextCursor::KeepAnchor);
            marks.append({cursor, format});
        }
    }
    list_.setExtraSelections(marks);
}

void TFindRow::showCount() {
    if (term_.empty())
        CountLabel->clear();
    else if (matches_.empty())
        CountLabel->setText(QStringLiteral("nicht gefunden"));
    else
        CountLabel->setText(QStringLiteral("%1 von %2").arg(current_ + 1).arg(matches_.size()));
}
