// The logger without its windows: the serial port, the received bytes on
// their way into the calls file, and the settings values that belong to
// them. The tray form holds one and reaches everything through it; the
// calls window gets it handed in.
#pragma once

#include "logger/CallsFile.h"
#include "logger/ReceivedData.h"
#include "serial/uComPort.h"

#include <string>

class TLoggerCore {
public:
    TLoggerCore() = default;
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
    // Completed lines go to `showLine` when it is set.
    void ReceiveData(int32_t inBound, const TReceivedData::LineSink& showLine);

    // The settings file's values into the port, the calls file name and the
    // calls window's globals, and back.
    void LoadSettings();
    void SaveSettings() const;
};
