// The phone book file the settings name: read at start and again whenever
// it changes on disk, in a thread of its own, so that a big book never
// holds received lines up. Editors replace files by renaming a new one over
// them, so the folder is watched as well as the file. Nothing is ever sent
// anywhere: the book stays in this process. A character set the file
// declares but the readers cannot read as meant is named on stderr, once
// for a source.
#pragma once

#include "phonebook/PhoneBook.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TPhoneBookFile : public QObject {
    Q_OBJECT
public:
    explicit TPhoneBookFile(QObject* parent = nullptr);
    ~TPhoneBookFile() override;
    TPhoneBookFile(const TPhoneBookFile&) = delete;
    TPhoneBookFile& operator=(const TPhoneBookFile&) = delete;

    // Reads `path` under `plan` now and whenever it changes; an empty path
    // means no phone book.
    void SetSource(const std::string& path, const TNumberPlan& plan);
    const std::string& Path() const { return path_; }

    // The book in use: empty until one is read, and while the file cannot
    // be read. Never null; a holder keeps its book after a change.
    std::shared_ptr<const TPhoneBook> Book() const { return book_; }

    // Changes are read once the file has been quiet this long (tests
    // shorten it).
    void setSettleTime(std::chrono::milliseconds time) { settleTimer_.setInterval(time); }

signals:
    // Another book is in use.
    void BookChanged();
    // The file cannot be read, is of no format the readers know ("Format
    // nicht erkannt") or holds no number (the message is worded as
    // EPhoneBookError's); said once until a read succeeds again.
    void ReadFailed(const QString& message);

private:
    struct Loaded;

    void watch();
    void settled();
    void startLoad();
    void finishLoad(std::shared_ptr<Loaded> loaded);
    void nameUnknownCharsets(const std::vector<std::string>& charsets);
    void use(std::shared_ptr<const TPhoneBook> book);

    std::string path_;
    TNumberPlan plan_;
    std::shared_ptr<const TPhoneBook> book_;
    QFileSystemWatcher watcher_;
    QTimer settleTimer_;
    std::thread loader_;
    bool loading_ = false;
    bool changedWhileLoading_ = false;
    bool failing_ = false;
    unsigned generation_ = 0;                 // of SetSource: a load for an old source is dropped
    std::vector<std::string> charsetsNamed_;  // for this source
};
