// The calls window's find row: Ctrl+F opens it, typing searches as you
// type, F3 and Shift+F3 (or Return, the two buttons) go to the next and
// previous match, Escape closes it. Matching ignores case, and ß and ss
// match each other ("strasse" finds "Straße", "weiß" finds "WEISS"); the
// current match is selected and scrolled into view, all are counted and
// every one in sight is highlighted. A term of a few letters also finds
// callers by name: a line without a match of the text that holds a number
// of a caller whose name holds the term matches at that number. The row
// never changes the list's text.
#pragma once

#include "phonebook/NumberSearch.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class TPhoneBook;
class TXMemo;

class TFindRow : public QWidget {
    Q_OBJECT
public:
    TFindRow(TXMemo& list, QWidget* parent);

    // The book in use now, whose callers are found by name.
    using BookInUse = std::function<std::shared_ptr<const TPhoneBook>()>;
    void SetPhoneBook(BookInUse book);
    // Another book is in use: the matches are found anew.
    void PhoneBookChanged();

    // Names are searched for a term of at least this many characters, one
    // of them a letter: a term of digits is a number, and fewer letters
    // would name half the book.
    static constexpr int kMinNameTermLength = 3;

    void Open();
    // Hides the row; the focus goes back to the list.
    void Close();
    void FindNext();
    void FindPrevious();

    int MatchCount() const { return static_cast<int>(matches_.size()); }
    // 1-based; 0 without a current match.
    int CurrentMatch() const { return current_ + 1; }

    QLineEdit* FindEdit;
    QToolButton* PreviousBtn;
    QToolButton* NextBtn;
    QLabel* CountLabel;
    // "Vom Anfang fortgesetzt" / "Vom Ende fortgesetzt" after the search
    // went round.
    QLabel* NoteLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's text as lower-case bytes, one byte per position: what
    // searching the list itself would take too long for on a big file.
    // Made from the bytes a load read; rebuilt from the list only when it
    // went astray.
    void ensureIndex();
    void adoptLoaded(std::string fileBytes);
    void textChanged(int position, int removed, int added);
    void updateIndex(int position, int removed, int added);
    // After a change elsewhere than at the end: the matches are found anew
    // once the changes that come together are done.
    void refreshMatchesSoon();
    void refreshMatches();
    void search();
    void step(int direction);
    void findAll();
    void findFrom(size_t start);
    // A term with ß or ss, which the list may spell either way.
    void findSpelledEitherWay(size_t start);
    void addMatch(size_t at);
    void narrowMatches();
    // The lines from the one that begins at `lineStart` on that hold a
    // number of a caller named by the term, and no match of the text.
    void findCallers(size_t lineStart);
    void forgetCallerMatches();
    const TNumberSearch& callersNumbers();
    // A match's length: the term's, or the number's for a caller's.
    int matchLength(int position) const;
    // Makes match `index` the current one; `note` tells of a wrap.
    void select(int index, const QString& note);
    // Marks the matches in sight; none while the row is hidden.
    void highlightAll();
    void showCount();

    TXMemo& list_;
    QWidget* viewport_ = nullptr;  // compared only, never called
    std::string index_;
    bool indexValid_ = false;
    std::string term_;
    std::vector<int> matches_;  // positions of all matches, ascending
    // Matches of callers (also in matches_): the number's place, ascending.
    std::vector<TNumberSearch::Place> callerMatches_;
    BookInUse phoneBook_;
    // The numbers of the callers the term names, for this book and term.
    TNumberSearch callersNumbers_;
    std::weak_ptr<const TPhoneBook> numbersBook_;  // an old book is not kept for this
    QString numbersTerm_;
    int current_ = -1;
    bool highlightStale_ = false;
    bool matchesStale_ = false;
    bool refreshScheduled_ = false;
};
