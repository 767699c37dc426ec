// The logger without its windows: the serial port, the received bytes on
// their way into the calls file, and the settings of the run. The core
// wires its own parts; the program connects its windows to lineCompleted
// and hands them the settings.
#pragma once

#include "logger/CallsFile.h"
#include "logger/PhoneBookFile.h"
#include "logger/ReceivedData.h"
#include "logger/Settings.h"
#include "serial/uComPort.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

class TLoggerCore : public QObject {
    Q_OBJECT
public:
    TLoggerCore();
    TLoggerCore(const TLoggerCore&) = delete;
    TLoggerCore& operator=(const TLoggerCore&) = delete;

private:
    // Before the parts that refer to it.
    TSettings settings_;
    // The settings file of this run; empty until the settings were loaded.
    std::string iniFileName_;

public:
    tComPort ComPort{nullptr};
    TCallsFile CallsFile{settings_.CallsFileName};
    TReceivedData ReceivedData{CallsFile};
    // The settings' phone book, followed on disk.
    TPhoneBookFile PhoneBook;

    // The values of the run, for the windows to show and change.
    TSettings& Settings() { return settings_; }
    const TSettings& Settings() const { return settings_; }
    const std::string& IniFileName() const { return iniFileName_; }

    // Reads `iniFileName`, the settings file of this run from now on, and
    // hands the port its line settings and device paths, all at once; the
    // phone book is read in the background.
    void LoadSettings(const std::string& iniFileName);
    // Writes the values back; nothing when no settings were loaded (a
    // failed start-up). Throws as SaveSettings does.
    void SaveSettings() const;
    // The settings' line values into the port's fields, after they changed
    // (the setup dialog); an open port keeps its line until the next Open.
    void StorePortSettings();

    // One received-data event of the port: `inBound` bytes are waiting.
    // Raises the calls file's errors as TCallsFile does.
    void ReceiveData(int32_t inBound);
    // The port's network connection ended: see TReceivedData::EndOfStream.
    void EndOfStream();

    // Bytes that the calls file did not take are tried again this often,
    // while any wait; no timer runs otherwise.
    void setRetryPeriod(std::chrono::milliseconds period) { retryTimer_.setInterval(period); }
    bool retryPending() const { return retryTimer_.isActive(); }

    // The end of the program: what waits for the calls file and, in
    // whole-line mode, the unfinished line go in now. What still cannot be
    // written is reported on stderr with its size. Never throws.
    void FlushAtEnd();

signals:
    // A received line is complete (without its line end), as the calls
    // window shows it.
    void lineCompleted(const std::string& line);

private:
    void retryBacklog();
    void retryWhileBytesWait();
    void watchCallsFileName();

    QTimer retryTimer_;
    std::unique_ptr<QSocketNotifier> callsFileName_;
};
