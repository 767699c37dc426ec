#include "logger/LoggerCore.h"

#include "logger/Settings.h"

#include <cstdio>
#include <exception>

namespace {

constexpr std::chrono::seconds kRetryPeriod{1};

}  // namespace

TLoggerCore::TLoggerCore() {
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryPeriod);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { retryBacklog(); });
}

void TLoggerCore::ReceiveData(int32_t inBound, const TReceivedData::LineSink& showLine) {
    const auto read = [this](char* buffer, uint16_t count) { return ComPort.Read(buffer, count); };
    try {
        ReceivedData.ReceiveChunk(inBound, read, FullLine, showLine);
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
        std::fprintf(stderr, "Kalvorin: %zu Bytes konnten nicht in die Anrufdatei %s geschrieben werden.\n", lost,
                     CallsFileName.c_str());
}

void TLoggerCore::LoadSettings() {
    ::LoadSettings(IniFileName, FullLine, ComPort);
}

void TLoggerCore::SaveSettings() const {
    // After a failed start-up there is no settings path, and nothing was
    // loaded that could be saved.
    if (!IniFileName.empty())
        ::SaveSettings(IniFileName, FullLine, ComPort);
}
