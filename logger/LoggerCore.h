// The logger without its windows: the serial port, the received bytes on
// their way into the calls file, and the settings values that belong to
// them. The tray form holds one and reaches everything through it; the
// calls window gets it handed in.
#pragma once

#include "logger/CallsFile.h"
#include "logger/ReceivedData.h"
#include "serial/uComPort.h"

#include <QTimer>

#include <chrono>
#include <string>

class TLoggerCore {
public:
    TLoggerCore();
    TLoggerCore(const TLoggerCore&) = delete;
    TLoggerCore& operator=(const TLoggerCore&) = delete;

    tComPort ComPort{nullptr};
    TCallsFile CallsFile;
    TReceivedData ReceivedData{CallsFile};
    // Whole-line mode: only completed lines go to the calls file.
    bool FullLine = false;
    // The settings file of this run; empty until resolved.
    std::string IniFileName;

    // One received-data event of the port: `inBound` bytes are waiting.
    // Completed lines go to `showLine` when it is set. Raises the calls
    // file's errors as TCallsFile does.
    void ReceiveData(int32_t inBound, const TReceivedData::LineSink& showLine);

    // Bytes that the calls file did not take are tried again this often,
    // while any wait; no timer runs otherwise.
    void setRetryPeriod(std::chrono::milliseconds period) { retryTimer_.setInterval(period); }
    bool retryPending() const { return retryTimer_.isActive(); }

    // The end of the program: what waits for the calls file and, in
    // whole-line mode, the unfinished line go in now. What still cannot be
    // written is reported on stderr with its size. Never throws.
    void FlushAtEnd();

    // The settings file's values into the port, the calls file name and the
    // calls window's globals, and back.
    void LoadSettings();
    void SaveSettings() const;

private:
    void retryBacklog();
    void retryWhileBytesWait();

    QTimer retryTimer_;
};
