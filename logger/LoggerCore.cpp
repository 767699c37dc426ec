#include "logger/LoggerCore.h"

#include "rtl/StderrLine.h"

#include <exception>
#include <string>

namespace {

constexpr std::chrono::seconds kRetryPeriod{1};

}  // namespace

TLoggerCore::TLoggerCore() {
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryPeriod);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { retryBacklog(); });
    ComPort.setObjectName(QStringLiteral("ComPort"));
    ComPort.setOnDataAvail([this](QObject*, int32_t inBound) { ReceiveData(inBound); });
    ComPort.setOnLineEnd([this](QObject*) { EndOfStream(); });
    watchCallsFileName();
}

// A renamed or replaced calls file is noticed by the event loop, not asked
// about before each append. The watch is registered before the port's,
// and Qt's dispatcher serves the descriptors of one round in the order
// they were registered: a rename that comes with bytes is seen first.
void TLoggerCore::watchCallsFileName() {
    const int descriptor = CallsFile.WatchNameFromLoop();
    if (descriptor < 0)
        return;  // the appends go on asking
    callsFileName_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(callsFileName_.get(), &QSocketNotifier::activated, this, [this] { CallsFile.NameWatchReady(); });
}

void TLoggerCore::ReceiveData(int32_t inBound) {
    const auto read = [this](char* buffer, uint16_t count) { return ComPort.Read(buffer, count); };
    const auto showLine = [this](const std::string& line) { emit lineCompleted(line); };
    try {
        ReceivedData.ReceiveChunk(inBound, read, settings_.FullLine, showLine);
    } catch (...) {
        retryWhileBytesWait();
        throw;
    }
    retryWhileBytesWait();
}

void TLoggerCore::EndOfStream() {
    const auto showLine = [this](const std::string& line) { emit lineCompleted(line); };
    try {
        ReceivedData.EndOfStream(settings_.FullLine, showLine);
    } catch (...) {
        retryWhileBytesWait();
        throw;
    }
    retryWhileBytesWait();
}

void TLoggerCore::retryWhileBytesWait() {
    if (CallsFile.backlog() != 0 && !retryTimer_.isActive())
        retryTimer_.start();
}

// The failure was reported when the bytes were held back; a retry only
// ends the streak when it succeeds.
void TLoggerCore::retryBacklog() {
    try {
        CallsFile.Flush();
    } catch (const std::exception&) {
    }
    retryWhileBytesWait();
}

void TLoggerCore::FlushAtEnd() {
    retryTimer_.stop();
    // The unfinished line goes behind what waits, into the backlog if need
    // be; what the file refuses is counted below.
    try {
        ReceivedData.FlushHeldLine();
    } catch (const std::exception&) {
    }
    if (const size_t lost = CallsFile.backlog(); lost != 0)
        rtl::ReportOnStderr(std::to_string(lost) + " Bytes konnten nicht in die Anrufdatei " + CallsFile.FileName() +
                            " geschrieben werden.");
}

void TLoggerCore::LoadSettings(const std::string& iniFileName) {
    iniFileName_ = iniFileName;
    ::LoadSettings(iniFileName_, settings_);
    StorePortSettings();
    ComPort.PortDevices() = settings_.PortDevices;
    PhoneBook.SetSource(settings_.PhoneBook, TNumberPlan::FromSettings(settings_.CountryCode, settings_.AreaCode));
}

void TLoggerCore::SaveSettings() const {
    if (!iniFileName_.empty())
        ::SaveSettings(iniFileName_, settings_);
}

void TLoggerCore::StorePortSettings() {
    ComPort.StoreSettings(settings_.Port);
}
