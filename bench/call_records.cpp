// Received lines read as calls: a calls file of router call-monitor lines
// (about 50 MB) read into call events, against a bare split of the same
// bytes into lines in the same run; and the cost one received line adds
// when call notifications are on (the records reader, the phone-book look-
// up and the notifier, up to the notice handed to the desktop).
// Targets: reading at no less than 0.3 of the bare split's speed; at most
// 5 µs a line with notifications on.
//
// Usage: call_records
#include "bench/BenchSupport.h"
#include "notify/CallNotifier.h"
#include "phonebook/PhoneBook.h"
#include "records/CallRecords.h"
#include "records/TextNumbers.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <string_view>

using namespace bench;

namespace {

constexpr size_t kTargetBytes = 50u * 1000 * 1000;
constexpr double kMinSpeedRatio = 0.3;
constexpr double kMaxMicrosecondsPerLine = 5;

// Calls as a router reports them: answered, missed and outgoing, in turn,
// each with its own id and number.
std::string callMonitorLines() {
    std::string lines;
    lines.reserve(kTargetBytes + 200);
    for (unsigned call = 0; lines.size() < kTargetBytes; ++call) {
        const std::string id = std::to_string(call % 8);
        const std::string number = "030" + std::to_string(2000000 + call % 100000);
        const std::string stamp = "15.12.26 10:" + std::to_string(10 + call % 50) + ":31;";
        switch (call % 3) {
        case 0:
            lines += stamp + "RING;" + id + ";" + number + ";030732456;SIP0;\n";
            lines += stamp + "CONNECT;" + id + ";4;" + number + ";\n";
            lines += stamp + "DISCONNECT;" + id + ";83;\n";
            break;
        case 1:
            lines += stamp + "RING;" + id + ";" + number + ";030732456;SIP0;\n";
            lines += stamp + "DISCONNECT;" + id + ";0;\n";
            break;
        default:
            lines += stamp + "CALL;" + id + ";4;030732456;" + number + ";SIP0;\n";
            lines += stamp + "CONNECT;" + id + ";4;" + number + ";\n";
            lines += stamp + "DISCONNECT;" + id + ";51;\n";
        }
    }
    return lines;
}

template <typename EachLine>
void forEachLine(std::string_view bytes, EachLine&& each) {
    for (size_t from = 0; from < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', from), bytes.size());
        each(bytes.substr(from, end - from));
        from = end + 1;
    }
}

// The baseline: the file split into its lines, each a string of its own in
// a list, as a reader that keeps a file's lines has them.
double secondsToSplit(std::string_view bytes, size_t& lines) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> split;
    forEachLine(bytes, [&](std::string_view line) { split.emplace_back(line); });
    const double seconds = secondsSince(start);
    lines = split.size();
    return seconds;
}

// A leaner floor, for reference: each line copied into one reused string.
double secondsToCopyLines(std::string_view bytes) {
    const Clock::time_point start = Clock::now();
    std::string taken;
    size_t length = 0;
    forEachLine(bytes, [&](std::string_view line) {
        taken.assign(line);
        length += taken.size();
    });
    const double seconds = secondsSince(start);
    if (length == 0)
        std::printf("no lines\n");
    return seconds;
}

double secondsToRead(std::string_view bytes, size_t& events) {
    const Clock::time_point start = Clock::now();
    TCallRecords records;
    std::vector<TCallEvent> read;
    events = 0;
    forEachLine(bytes, [&](std::string_view line) {
        records.Read(line, read);
        events += read.size();
    });
    return secondsSince(start);
}

double secondsToNotify(std::string_view bytes, const TPhoneBook& book) {
    const TOwnNumbers own("030 732456", book.Plan());
    size_t shown = 0;
    TCallNotifier notifier([&shown](const TCallNotice&) { ++shown; });
    notifier.SetCallerNames([&](const TCallEvent& event) { return NamesOfCaller(book, event.number, own); });
    notifier.setMinimumGap(std::chrono::milliseconds(0));
    notifier.SetEnabled(true);
    TCallRecords records;
    std::vector<TCallEvent> read;
    const Clock::time_point start = Clock::now();
    forEachLine(bytes, [&](std::string_view line) {
        records.Read(line, read);
        for (const TCallEvent& event : read)
            notifier.CallEvent(event);
    });
    const double seconds = secondsSince(start);
    if (shown == 0)
        std::printf("nothing shown\n");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::string bytes = callMonitorLines();
    TPhoneBook book(TNumberPlan::FromSettings("49", "30"));
    for (unsigned i = 0; i < 100000; i += 2)
        book.Add({"Kunde " + std::to_string(i), {"030 " + std::to_string(2000000 + i)}});

    std::vector<double> split, copy, read, notify;
    size_t lines = 0;
    size_t events = 0;
    for (int round = 0; round < kRounds; ++round) {
        split.push_back(secondsToSplit(bytes, lines));
        copy.push_back(secondsToCopyLines(bytes));
        read.push_back(secondsToRead(bytes, events));
        notify.push_back(secondsToNotify(bytes, book));
    }
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    print("file_mb", megabytes);
    print("lines", static_cast<double>(lines), 0);
    print("events", static_cast<double>(events), 0);
    print("split_mb_per_s", megabytes / median(split));
    print("copy_lines_mb_per_s", megabytes / median(copy));
    print("records_mb_per_s", megabytes / median(read));
    const double ratio = median(split) / median(read);
    print("records_speed_ratio", ratio, 3);
    print("records_speed_ratio_min", kMinSpeedRatio, 2);
    print("records_to_copy_lines_ratio", median(copy) / median(read), 3);
    const double perLine = median(notify) / static_cast<double>(lines) * 1e6;
    print("notify_us_per_line", perLine, 3);
    print("notify_us_per_line_max", kMaxMicrosecondsPerLine, 1);
    std::printf("targets_met: %s\n", ratio >= kMinSpeedRatio && perLine <= kMaxMicrosecondsPerLine ? "yes" : "no");
    return 0;
}
