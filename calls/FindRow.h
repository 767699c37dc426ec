// The calls window's find row: Ctrl+F opens it, typing searches as you
// type, F3 and Shift+F3 (or Return, the two buttons) go to the next and
// previous match, Escape closes it. Matching ignores case; the current
// match is selected and scrolled into view, all are counted and every one
// in sight is highlighted. The row never changes the list's text.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class TXMemo;

class TFindRow : public QWidget {
    Q_OBJECT
public:
    TFindRow(TXMemo& list, QWidget* parent);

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
    void narrowMatches();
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
    int current_ = -1;
    bool highlightStale_ = false;
    bool matchesStale_ = false;
    bool refreshScheduled_ = false;
};
