// Opening the calls window on big calls files, against a bare
// QPlainTextEdit given the same text; then received lines appended live.
// Every measurement runs in a process of its own, so that each peak memory
// figure is its own. Targets: the window opens no slower than the bare
// control and with no more memory, and a line appended to the open window
// costs at most 100 µs. And the find row on the open window: the first
// keystrokes take at most 300 ms, a number that only the last line holds is
// found within 100 ms of its last keystroke, and a term in 10,000 lines is
// counted and highlighted within 500 ms. The same again with a phone book
// of 100,000 entries set: the text's figures stay where they are, and a
// caller found by name in 10,000 lines within 500 ms; a name that names the
// whole book is measured, not bound.
//
// Usage: calls_window
#include "bench/BenchSupport.h"
#include "calls/FindRow.h"
#include "calls/MemoFrm.h"
#include "calls/XMemo.h"
#include "logger/LoggerCore.h"
#include "shell/uMain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

using namespace bench;

namespace {

constexpr size_t kLineLength = 80;
constexpr int kLiveLines = 10000;
constexpr size_t kMegabyte = 1000 * 1000;
constexpr double kMaxAppendMicroseconds = 100;
const size_t kSizes[] = {5, 50};

// The term that kMarkedLines lines of a calls file hold, spread evenly.
const char* const kMarkedTerm = "Tln 22";
constexpr size_t kMarkedLines = 10000;
constexpr double kMaxFindFirstMs = 300;
constexpr double kMaxFindMs = 100;
constexpr double kMaxFindAllMs = 500;

// The phone book: customers with numbers none of the lines holds, and the
// colleague at extension 22, whom the marked lines name.
constexpr size_t kBookEntries = 100000;
const char* const kCallerName = "Mustermann";
const char* const kWholeBookName = "Kunde";
constexpr double kMaxFindNameMs = 500;

size_t lineCountOf(size_t megabytes) {
    return megabytes * kMegabyte / kLineLength;
}

// Every line differs by its number; every `markEvery`-th of the first ones
// names subscriber 22 instead of 21.
std::string callLine(size_t number, size_t markEvery = 0) {
    const bool marked = markEvery != 0 && number % markEvery == 0 && number / markEvery < kMarkedLines;
    char text[kLineLength + 1];
    std::snprintf(text, sizeof text, "%07zu 14.05.24 09:31 Ltg 01 Tln %d 030 1234567 Dauer 00:01:23 Kosten 0,12",
                  number, marked ? 22 : 21);
    std::string line(text);
    line.resize(kLineLength - 2, ' ');
    return line + "\r\n";
}

void writeCallsFile(const std::string& path, size_t megabytes) {
    std::string bytes;
    bytes.reserve(megabytes * kMegabyte);
    const size_t markEvery = std::max<size_t>(1, lineCountOf(megabytes) / kMarkedLines);
    for (size_t i = 0; bytes.size() + kLineLength <= megabytes * kMegabyte; ++i)
        bytes += callLine(i, markEvery);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write " + path);
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

std::string bookPathOf(const std::string& callsPath) {
    return callsPath + ".csv";
}

void writePhoneBook(const std::string& path) {
    std::string bytes = "Name;Telefon\r\nErika Mustermann;22\r\n";
    for (size_t i = 0; i < kBookEntries; ++i)
        bytes += "Kunde " + std::to_string(i) + ";040 " + std::to_string(2000000 + i) + "\r\n";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write " + path);
}

void loadPhoneBook(TLoggerCore& core, const std::string& path) {
    QSignalSpy loaded(&core, &TLoggerCore::phoneBookChanged);
    core.SetPhoneBookSource(path, TNumberPlan::FromSettings("49", "30"));
    if (!loaded.wait(60000) || core.PhoneBook()->Empty())
        throw std::runtime_error("cannot read the phone book " + path);
}

// Lets the window paint, as it would before the user sees it.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Ctrl+F, then the last line's number typed; the last keystroke is timed
// until its match is selected. Then a term of many lines replaces it.
void measureFind(TMemoForm& form, int lastLineNumber) {
    QTest::keySequence(&form, QKeySequence::Find);
    TFindRow& find = *form.FindRow;
    char number[16];
    std::snprintf(number, sizeof number, "%07d", lastLineNumber);
    const QString term = QString::fromLatin1(number);
    auto start = Clock::now();
    QTest::keyClicks(find.FindEdit, term.left(term.size() - 1));
    print("find_first_ms", secondsSince(start) * 1e3, 1);
    start = Clock::now();
    QTest::keyClicks(find.FindEdit, term.right(1));
    const double findMs = secondsSince(start) * 1e3;
    if (find.MatchCount() != 1 || form.CallsMemo->textCursor().selectedText() != term)
        throw std::runtime_error("the last line's number was not found");
    print("find_ms", findMs, 1);

    start = Clock::now();
    find.FindEdit->setText(QString::fromLatin1(kMarkedTerm));
    settle();
    const double findAllMs = secondsSince(start) * 1e3;
    if (find.MatchCount() != static_cast<int>(kMarkedLines))
        throw std::runtime_error("expected " + std::to_string(kMarkedLines) + " matches, found " +
                                 std::to_string(find.MatchCount()));
    print("find_all_ms", findAllMs, 1);
    find.Close();
}

// A caller's name set as the term, timed until her lines are counted and
// highlighted; then a name the whole book holds.
void measureNameFind(TMemoForm& form) {
    QTest::keySequence(&form, QKeySequence::Find);
    TFindRow& find = *form.FindRow;
    auto start = Clock::now();
    find.FindEdit->setText(QString::fromLatin1(kCallerName));
    settle();
    print("find_name_ms", secondsSince(start) * 1e3, 1);
    if (find.MatchCount() != static_cast<int>(kMarkedLines))
        throw std::runtime_error("expected " + std::to_string(kMarkedLines) + " lines of the caller, found " +
                                 std::to_string(find.MatchCount()));
    start = Clock::now();
    find.FindEdit->setText(QString::fromLatin1(kWholeBookName));
    settle();
    print("find_name_whole_book_ms", secondsSince(start) * 1e3, 1);
    find.Close();
}

// The program's way: "&Anrufe..." with the calls file set, and the phone
// book read before where one is named.
void measureWindow(const std::string& path, const std::string& bookPath) {
    TTrayForm tray;
    tray.Core().SetCallsFileName(path);
    if (!bookPath.empty())
        loadPhoneBook(tray.Core(), bookPath);
    const auto start = Clock::now();
    tray.Anrufe1Click();
    settle();
    const double seconds = secondsSince(start);
    TXMemo& memo = *tray.CallsWindow()->CallsMemo;
    if (memo.GetCaretLine() < memo.GetLineCount() - 1)
        throw std::runtime_error("caret not on the last line");
    const int lastFileLine = memo.GetLineCount() - 2;  // the number of the file's last line
    print("seconds", seconds, 3);
    print("peak_mb", peakMegabytes());
    // Lines as they come in bursts: the window repaints once for many.
    auto appendStart = Clock::now();
    for (int i = 0; i < kLiveLines; ++i)
        memo.Lines.Add(callLine(size_t(i)).substr(0, kLineLength - 2));
    settle();
    print("append_us", secondsSince(appendStart) * 1e6 / kLiveLines, 1);
    // Lines one by one, each shown before the next arrives.
    appendStart = Clock::now();
    for (int i = 0; i < kLiveLines; ++i) {
        memo.Lines.Add(callLine(size_t(i)).substr(0, kLineLength - 2));
        settle();
    }
    print("append_shown_us", secondsSince(appendStart) * 1e6 / kLiveLines, 1);
    measureFind(*tray.CallsWindow(), lastFileLine);
    if (!bookPath.empty())
        measureNameFind(*tray.CallsWindow());
    tray.DestroyCallsWindow();
}

// The bare control: the whole text at once, shown.
void measureBaseline(const std::string& path) {
    QString text;
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path);
        text = QString::fromLatin1(file.readAll());
    }
    const auto start = Clock::now();
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(477, 279);
    edit.setPlainText(text);
    edit.show();
    settle();
    print("seconds", secondsSince(start), 3);
    print("peak_mb", peakMegabytes());
}

int runAll(const std::string& self) {
    QTemporaryDir folder;
    bool met = true;
    for (const size_t megabytes : kSizes) {
        const std::string path = folder.filePath(QString("calls-%1mb.txt").arg(megabytes)).toStdString();
        writeCallsFile(path, megabytes);
        writePhoneBook(bookPathOf(path));
        std::map<std::string, double> window, bare, booked;
        for (int round = 0; round < kRounds; ++round) {
            keepBest(window, measured(self, "window", path));
            keepBest(bare, measured(self, "baseline", path));
            keepBest(booked, measured(self, "window-with-book", path));
        }
        QFile::remove(QString::fromStdString(path));
        QFile::remove(QString::fromStdString(bookPathOf(path)));
        const std::string prefix = std::to_string(megabytes) + "mb_";
        const double timeRatio = window["seconds"] / bare["seconds"];
        const double memoryRatio = window["peak_mb"] / bare["peak_mb"];
        print((prefix + "window_seconds").c_str(), window["seconds"], 3);
        print((prefix + "baseline_seconds").c_str(), bare["seconds"], 3);
        print((prefix + "time_ratio").c_str(), timeRatio, 2);
        print((prefix + "window_peak_mb").c_str(), window["peak_mb"]);
        print((prefix + "baseline_peak_mb").c_str(), bare["peak_mb"]);
        print((prefix + "memory_ratio").c_str(), memoryRatio, 2);
        print((prefix + "append_us_per_line").c_str(), window["append_us"]);
        print((prefix + "append_shown_us_per_line").c_str(), window["append_shown_us"]);
        print((prefix + "find_first_ms").c_str(), window["find_first_ms"]);
        print((prefix + "find_ms").c_str(), window["find_ms"]);
        print((prefix + "find_all_ms").c_str(), window["find_all_ms"]);
        print((prefix + "book_find_first_ms").c_str(), booked["find_first_ms"]);
        print((prefix + "book_find_ms").c_str(), booked["find_ms"]);
        print((prefix + "book_find_all_ms").c_str(), booked["find_all_ms"]);
        print((prefix + "book_find_name_ms").c_str(), booked["find_name_ms"]);
        print((prefix + "book_find_name_whole_book_ms").c_str(), booked["find_name_whole_book_ms"]);
        const auto findsInTime = [](std::map<std::string, double>& figures) {
            return figures["find_first_ms"] <= kMaxFindFirstMs && figures["find_ms"] <= kMaxFindMs &&
                   figures["find_all_ms"] <= kMaxFindAllMs;
        };
        met = met && timeRatio <= 1 && memoryRatio <= 1 && window["append_us"] <= kMaxAppendMicroseconds &&
              findsInTime(window) && findsInTime(booked) && booked["find_name_ms"] <= kMaxFindNameMs;
    }
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    try {
        const std::string mode = argc == 3 ? argv[1] : "";
        if (mode == "--window")
            measureWindow(argv[2], {});
        else if (mode == "--window-with-book")
            measureWindow(argv[2], bookPathOf(argv[2]));
        else if (mode == "--baseline")
            measureBaseline(argv[2]);
        else
            return runAll(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calls_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
