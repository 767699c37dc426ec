#include "logger/LoggerCore.h"

#include "logger/CallsCommand.h"
#include "rtl/StderrLine.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr std::chrono::seconds kRetryPeriod{1};

}  // namespace

TLoggerCore::TLoggerCore() {
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kRetryPeriod);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { retryBacklog(); });
    ComPort.setObjectName(QStringLiteral("ComPort"));
    ComPort.setOnDataAvail([this](QObject*, int32_t inBound) { ComPortDataAvail(inBound); });
    ComPort.setOnLineEnd([this](QObject*) { EndOfStream(); });
    connect(&FPhoneBook, &TPhoneBookFile::BookChanged, this, &TLoggerCore::phoneBookChanged);
    connect(&FPhoneBook, &TPhoneBookFile::ReadFailed, this, &TLoggerCore::phoneBookFailed);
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

void TLoggerCore::ComPortDataAvail(int32_t inBound) {
    if (!holdingPeerBack())
        receive(inBound);
}

// From the bound on, the bytes stay with the connection, whose buffer fills
// until TCP stops the peer: memory stays bounded while the calls file takes
// nothing. The retry that brings the backlog below the bound ends it.
bool TLoggerCore::holdingPeerBack() {
    if (ComPort.isNetwork() && CallsFile.backlog() >= kMaxNetworkBacklog)
        peerHeldBack_ = true;
    return peerHeldBack_;
}

void TLoggerCore::receive(int32_t inBound) {
    const auto read = [this](char* buffer, uint16_t count) { return ComPort.Read(buffer, count); };
    const auto showLine = [this](const std::string& line) { lineDone(line); };
    try {
        ReceivedData.ReceiveChunk(inBound, read, settings_.FFullLine, showLine);
    } catch (...) {
        retryWhileBytesWait();
        throw;
    }
    retryWhileBytesWait();
}

void TLoggerCore::EndOfStream() {
    const auto showLine = [this](const std::string& line) { lineDone(line); };
    try {
        ReceivedData.EndOfStream(settings_.FFullLine, showLine);
    } catch (...) {
        retryWhileBytesWait();
        announce(records_.EndOfStream());
        throw;
    }
    retryWhileBytesWait();
    announce(records_.EndOfStream());
}

// A chunk completes all the lines it holds at once (a device sends what it
// held while the line was down): the reader gets them one by one, without
// their line ends.
void TLoggerCore::lineDone(const std::string& text) {
    emit lineCompleted(text);
    for (size_t from = 0; from < text.size();) {
        const size_t feed = std::min(text.find('\n', from), text.size());
        std::string_view line = std::string_view(text).substr(from, feed - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A listener that runs a loop of its own may complete lines meanwhile:
        // they get the member's vector, these stay here.
        std::vector<TCallEvent> events;
        events.swap(readEvents_);
        records_.Read(line, events);
        announce(events);
        events.swap(readEvents_);
        from = feed + 1;
    }
}

void TLoggerCore::announce(const std::vector<TCallEvent>& events) {
    for (const TCallEvent& event : events)
        emit callEvent(event);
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
    if (peerHeldBack_ && CallsFile.backlog() < kMaxNetworkBacklog) {
        peerHeldBack_ = false;
        ComPort.ReannounceWaiting();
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
    FIniFileName = iniFileName;
    ::LoadSettings(FIniFileName, settings_);
    StorePortSettings();
    CallsFile.SetFileName(settings_.CallsFileName);
    const TNumberPlan plan = TNumberPlan::FromSettings(settings_.CountryCode, settings_.AreaCode);
    SetPhoneBookSource(settings_.PhoneBook, plan);
    records_.SetFormat(settings_.LineFormat);
    ownNumbers_ = TOwnNumbers(settings_.OwnNumbers, plan);
}

void TLoggerCore::SaveSettings() const {
    if (!FIniFileName.empty())
        ::SaveSettings(FIniFileName, settings_);
}

void TLoggerCore::StorePortSettings() {
    ComPort.StoreSettings(settings_.Port);
    ComPort.PortDevices() = settings_.PortDevices;
}

int32_t TLoggerCore::OpenPort() {
    StorePortSettings();
    return ComPort.Open();
}

void TLoggerCore::ClosePort() {
    readWhatWaits();
    peerHeldBack_ = false;
    ComPort.Close();
}

// A peer's system acknowledged these bytes, so the peer will not send them
// again: closing without them would lose them. As much as waits now is
// read, so that a peer that keeps sending cannot hold the end up; the calls
// file's errors leave the bytes waiting for FlushAtEnd, which tells what it
// could not write.
void TLoggerCore::readWhatWaits() {
    const int32_t waiting = ComPort.isOpen() ? ComPort.InBound() : 0;
    for (int32_t chunks = (waiting + TReceivedData::kMaxChunk - 1) / TReceivedData::kMaxChunk; chunks > 0; --chunks) {
        try {
            receive(ComPort.InBound());
        } catch (const std::exception&) {
        }
    }
}

TPortState TLoggerCore::PortState() const {
    return {.Name = ComPort.DeviceName(),
            .Path = ComPort.DevicePath(),
            .Open = ComPort.isOpen(),
            .Network = ComPort.isNetwork(),
            .DeviceAway = ComPort.isOpen() && !ComPort.devicePresent(),
            .LastOpenError = ComPort.LastOpenError(),
            .AddressProblem = ComPort.AddressProblem(),
            .SettingsRefusal = ComPort.SettingsRefusal()};
}

tPortSettings TLoggerCore::PortSettings() const {
    return ComPort.Settings();
}

void TLoggerCore::SetPortErrorHook(tComPort::DispatchHook hook) {
    ComPort.setDispatchHook(std::move(hook));
}

void TLoggerCore::SendCommand(const std::string& command) {
    RecordCommand(CallsFile, command);
    ComPort.SendString(command);
}

void TLoggerCore::SetCallsFileName(const std::string& fileName) {
    settings_.CallsFileName = fileName;
    CallsFile.SetFileName(fileName);
}

void TLoggerCore::SetPhoneBookSource(const std::string& path, const TNumberPlan& plan) {
    FPhoneBook.SetSource(path, plan);
}
