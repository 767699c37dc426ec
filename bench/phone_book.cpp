// The phone book: a vCard file of 100,000 cards read into a phone book, and
// received lines looked up in it. Reading the file's bytes alone is the
// baseline. Targets: loading takes at most 1 s and at most 50 MB more
// memory at its peak, and a received line is looked up in at most 5 µs.
// Every load runs in a process of its own, so that each peak is its own.
//
// Usage: phone_book
#include "bench/BenchSupport.h"
#include "phonebook/PhoneBook.h"
#include "platform/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace bench;

namespace {

constexpr size_t kCards = 100000;
constexpr size_t kLookedUpLines = 200000;
constexpr double kMaxLoadSeconds = 1.0;
constexpr double kMaxLoadMegabytes = 50;
constexpr double kMaxLookupMicroseconds = 5;

// Card i has the landline 030 2000000 + i; every other card a mobile too.
std::string landline(size_t i) {
    return "030 " + std::to_string(2000000 + i);
}

// Cards as address books write them: version 3.0 with folded names and a
// photo-less body, every tenth one 2.1 with a quoted-printable name.
std::string vCards() {
    std::string text;
    text.reserve(kCards * 180);
    for (size_t i = 0; i < kCards; ++i) {
        const std::string n = std::to_string(i);
        if (i % 10 == 0) {
            text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller" + n +
                    ";J=FCrgen;;;\r\nTEL;HOME;VOICE:" + landline(i) + "\r\nEND:VCARD\r\n";
            continue;
        }
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mustermann" + n + ";Erika;;;\r\nFN:Erika Muster\r\n mann" + n +
                "\r\nORG:Hellwerk GmbH\r\nitem1.TEL;TYPE=WORK,VOICE:" + landline(i) + "\r\n";
        if (i % 2 == 1)
            text += "TEL;TYPE=CELL:+49 170 " + std::to_string(3000000 + i) + "\r\n";
        text += "EMAIL;TYPE=INTERNET:erika" + n + "@example.org\r\nEND:VCARD\r\n";
    }
    return text;
}

// Lines as a telephone system prints them; every other one from a number
// in the book.
std::string receivedLine(size_t i) {
    const std::string number = i % 2 == 0 ? "0302" + std::to_string(1000000 + i % kCards).substr(1)
                                          : "0301" + std::to_string(1000000 + i % kCards).substr(1);
    char line[128];
    std::snprintf(line, sizeof line, "%07zu 14.05.24 09:31 Ltg 01 Tln 21 %s Dauer 00:01:23 Kosten 0,12", i,
                  number.c_str());
    return line;
}

// The process's own CPU time: what a load costs however busy the machine is.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double megabytesOf(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

void measureRead(const std::string& path) {
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    const auto bytes = platform::readWholeFile(path);
    if (!bytes.ok())
        throw std::runtime_error("cannot read " + path);
    print("seconds", secondsSince(start), 3);
    print("cpu_seconds", cpuSeconds() - cpuStart, 3);
}

void measureLoad(const std::string& path) {
    const double before = megabytesOf("VmRSS:");
    double cpuStart = cpuSeconds();
    auto start = Clock::now();
    const TPhoneBook book = [&] {
        const auto bytes = platform::readWholeFile(path);
        if (!bytes.ok())
            throw std::runtime_error("cannot read " + path);
        return LoadPhoneBook(bytes.value(), TNumberPlan::FromSettings("49", "30"));
    }();
    print("seconds", secondsSince(start), 3);
    print("cpu_seconds", cpuSeconds() - cpuStart, 3);
    print("extra_mb", megabytesOf("VmHWM:") - before);
    if (book.NumberCount() != kCards + kCards / 2)
        throw std::runtime_error("unexpected count of numbers: " + std::to_string(book.NumberCount()));

    std::vector<std::string> lines;
    for (size_t i = 0; i < 1000; ++i)
        lines.push_back(receivedLine(i));
    size_t named = 0;
    cpuStart = cpuSeconds();
    start = Clock::now();
    for (size_t i = 0; i < kLookedUpLines; ++i)
        named += book.NamesInLine(lines[i % lines.size()]).size();
    print("lookup_us", secondsSince(start) * 1e6 / kLookedUpLines, 2);
    print("lookup_cpu_us", (cpuSeconds() - cpuStart) * 1e6 / kLookedUpLines, 2);
    // Every other line names its card's holder, every line the extension
    // 21, which is in no card.
    if (named != kLookedUpLines / 2)
        throw std::runtime_error("unexpected count of names: " + std::to_string(named));
}

int runAll(const std::string& self) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("Telefonbuch.vcf").toStdString();
    {
        const std::string text = vCards();
        std::ofstream(path, std::ios::binary) << text;
        print("file_mb", text.size() / 1e6);
    }
    std::map<std::string, double> load, read;
    for (int round = 0; round < kRounds; ++round) {
        keepBest(load, measured(self, "load", path));
        keepBest(read, measured(self, "read", path));
    }
    print("cards", kCards, 0);
    print("load_seconds", load["seconds"], 3);
    print("load_cpu_seconds", load["cpu_seconds"], 3);
    print("read_seconds", read["seconds"], 3);
    print("read_cpu_seconds", read["cpu_seconds"], 3);
    print("load_to_read_ratio", load["seconds"] / read["seconds"], 1);
    print("load_extra_mb", load["extra_mb"]);
    print("lookup_us_per_line", load["lookup_us"], 2);
    print("lookup_cpu_us_per_line", load["lookup_cpu_us"], 2);
    print("load_seconds_target", kMaxLoadSeconds, 1);
    print("load_extra_mb_target", kMaxLoadMegabytes, 0);
    print("lookup_us_per_line_target", kMaxLookupMicroseconds, 0);
    const bool met = load["seconds"] <= kMaxLoadSeconds && load["extra_mb"] <= kMaxLoadMegabytes &&
                     load["lookup_us"] <= kMaxLookupMicroseconds;
    // The same targets on the process's own CPU time: what the load of a
    // shared machine adds to the wall-clock figures is left out.
    const bool metOnCpu = load["cpu_seconds"] <= kMaxLoadSeconds && load["extra_mb"] <= kMaxLoadMegabytes &&
                          load["lookup_cpu_us"] <= kMaxLookupMicroseconds;
    std::printf("cpu_targets_met: %s\n", metOnCpu ? "yes" : "no");
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc == 3 ? argv[1] : "";
        if (mode == "--load")
            measureLoad(argv[2]);
        else if (mode == "--read")
            measureRead(argv[2]);
        else
            return runAll(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "phone_book: %s\n", e.what());
        return 1;
    }
    return 0;
}
