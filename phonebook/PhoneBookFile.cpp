#include "phonebook/PhoneBookFile.h"

#include "platform/Files.h"
#include "rtl/Errors.h"
#include "rtl/StderrLine.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::chrono::milliseconds kSettleTime{300};
// Far beyond any real phone book; a bigger file is refused unread.
constexpr qint64 kMaxBookBytes = qint64(256) << 20;

// Only a plain file: a device or FIFO named by mistake could never end.
platform::Result<std::string> readBook(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    if (file.exists() && !file.isFile())
        return platform::Status(EINVAL);
    if (file.size() > kMaxBookBytes)
        return platform::Status(EFBIG);
    return platform::readWholeFile(path);
}

// In the words of EPhoneBookError, which has none for it.
std::string unknownFormatMessage(const std::string& path) {
    return "Das Telefonbuch " + path +
           " kann nicht gelesen werden: Format nicht erkannt. Anrufer werden ohne Namen gemeldet.";
}

}  // namespace

// What a load hands back to the main thread.
struct TPhoneBookFile::Loaded {
    unsigned generation = 0;
    std::shared_ptr<const TPhoneBook> book;
    int error = 0;
    // Read, but of no format the readers know, or without a number in it.
    bool formatUnknown = false;
    bool empty = false;
    std::vector<std::string> unknownCharsets;
};

TPhoneBookFile::TPhoneBookFile(QObject* parent)
    : QObject(parent), book_(std::make_shared<TPhoneBook>()), watcher_(this) {
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleTime);
    connect(&settleTimer_, &QTimer::timeout, this, &TPhoneBookFile::settled);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settleTimer_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settleTimer_, qOverload<>(&QTimer::start));
}

TPhoneBookFile::~TPhoneBookFile() {
    if (loader_.joinable())
        loader_.join();
}

void TPhoneBookFile::SetSource(const std::string& path, const TNumberPlan& plan) {
    ++generation_;
    path_ = path;
    plan_ = plan;
    failing_ = false;
    charsetsNamed_.clear();
    settleTimer_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (path_.empty()) {
        use(std::make_shared<TPhoneBook>(plan_));
        return;
    }
    watch();
    startLoad();
}

// The file itself while it exists, and its folder for a file that comes
// back under the name (an editor's rename, a copy, a restore).
void TPhoneBookFile::watch() {
    const QString file = QString::fromStdString(path_);
    const QString folder = QFileInfo(file).absolutePath();
    if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir())
        watcher_.addPath(folder);
    if (!watcher_.files().contains(file) && QFileInfo(file).isFile())
        watcher_.addPath(file);
}

void TPhoneBookFile::settled() {
    watch();
    startLoad();
}

void TPhoneBookFile::startLoad() {
    if (path_.empty())
        return;
    if (loading_) {
        changedWhileLoading_ = true;
        return;
    }
    if (loader_.joinable())
        loader_.join();
    loading_ = true;
    changedWhileLoading_ = false;
    loader_ = std::thread([this, path = path_, plan = plan_, generation = generation_] {
        auto loaded = std::make_shared<Loaded>();
        loaded->generation = generation;
        const auto bytes = readBook(path);
        if (!bytes.ok()) {
            loaded->error = bytes.error();
        } else {
            TPhoneBookReading reading = ReadPhoneBook(bytes.value(), plan);
            const bool anyBytes = !bytes.value().empty();
            loaded->formatUnknown = anyBytes && !reading.FormatKnown;
            loaded->empty = anyBytes && reading.Book.Empty();
            loaded->unknownCharsets = std::move(reading.UnknownCharsets);
            loaded->book = std::make_shared<TPhoneBook>(std::move(reading.Book));
        }
        // Posted to this object: dropped if it is gone by then (it waits
        // for this thread before it goes).
        QMetaObject::invokeMethod(
            this, [this, loaded] { finishLoad(loaded); }, Qt::QueuedConnection);
    });
}

void TPhoneBookFile::finishLoad(std::shared_ptr<Loaded> loaded) {
    loading_ = false;
    if (loaded->generation == generation_) {
        nameUnknownCharsets(loaded->unknownCharsets);
        const bool failed = loaded->error != 0 || loaded->formatUnknown || loaded->empty;
        use(loaded->book ? loaded->book : std::make_shared<TPhoneBook>(plan_));
        if (failed && !failing_) {
            const std::string message =
                loaded->formatUnknown ? unknownFormatMessage(path_) : EPhoneBookError(path_, loaded->error).what();
            emit ReadFailed(QString::fromStdString(message));
        }
        failing_ = failed;
    }
    if (changedWhileLoading_ || loaded->generation != generation_)
        startLoad();
}

// Once for a source: the file is read again after every save.
void TPhoneBookFile::nameUnknownCharsets(const std::vector<std::string>& charsets) {
    for (const std::string& charset : charsets) {
        if (std::ranges::find(charsetsNamed_, charset) != charsetsNamed_.end())
            continue;
        rtl::ReportOnStderr("Telefonbuch " + path_ + ": Zeichensatz " + charset +
                            " unbekannt; die Namen werden als Windows-1252 gelesen.");
        charsetsNamed_.push_back(charset);
    }
}

void TPhoneBookFile::use(std::shared_ptr<const TPhoneBook> book) {
    book_ = std::move(book);
    emit BookChanged();
}
