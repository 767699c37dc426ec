// The logger without its windows: the port, the received bytes on their way
// into the calls file, the phone book and the settings of the run. The core
// wires its own parts and keeps them to itself; the program and its windows
// use its operations and its signals (lineCompleted, the phone book's).
#pragma once

#include "logger/CallsFile.h"
#include "logger/ReceivedData.h"
#include "logger/Settings.h"
#include "phonebook/PhoneBookFile.h"
#include "records/CallRecords.h"
#include "records/TextNumbers.h"
#include "serial/uComPort.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

// The state of the port as the program shows it.
struct TPortState {
    std::string Name;  // "COM2:"
    std::string Path;  // the device file or network address the settings give
    bool Open = false;
    bool Network = false;     // open, and a network connection
    bool DeviceAway = false;  // open, and its serial device is not there (yet)
    // After a failed Open: the system's errno, and what is wrong with a
    // malformed network address (empty when that was not the reason).
    platform::Status LastOpenError;
    std::string AddressProblem;
    // After Open: the stored setting the line refused, in words; empty when
    // it took them all.
    std::string SettingsRefusal;
};

class TLoggerCore : public QObject {
    Q_OBJECT
public:
    TLoggerCore();
    TLoggerCore(const TLoggerCore&) = delete;
    TLoggerCore& operator=(const TLoggerCore&) = delete;

    // The values of the run, for the windows to show and change.
    TSettings& Settings() { return settings_; }
    const TSettings& Settings() const { return settings_; }
    // The settings file of this run; empty until the settings were loaded.
    const std::string& IniFileName() const { return FIniFileName; }

    // Reads `iniFileName`, the settings file of this run from now on, and
    // hands the port its line settings and device paths, all at once; the
    // phone book is read in the background.
    void LoadSettings(const std::string& iniFileName);
    // Writes the values back; nothing when no settings were loaded (a
    // failed start-up). Throws as SaveSettings does.
    void SaveSettings() const;
    // The settings' line values and device paths into the port, after they
    // changed (the setup dialog); an open port keeps its line until the next
    // Open.
    void StorePortSettings();

    // ---- the port
    // Opens the port the settings name, with their line values: 0, or the
    // port's failure code (the reason is in PortState).
    int32_t OpenPort();
    // Reads what the port still holds into the calls file (bytes a network
    // peer's system has acknowledged, bytes read ahead from a device), as
    // much as waited when it was called, then closes the port.
    void ClosePort();
    // OpenPort waits for a serial device that is not there yet instead of
    // failing (see tComPort::setWaitForDevice).
    void SetWaitForDevice(bool wait) { ComPort.setWaitForDevice(wait); }
    TPortState PortState() const;
    // The port's line settings as they stand in the port now.
    tPortSettings PortSettings() const;
    // Called after every dispatch of a port event with the exception that
    // ended it, or null (see tComPort::DispatchHook).
    void SetPortErrorHook(tComPort::DispatchHook hook);
    // A typed command: into the calls file at once (see RecordCommand, whose
    // errors it raises; nothing is sent then), and to the device, paced,
    // behind any command still going out.
    void SendCommand(const std::string& command);
    // Characters of typed commands not yet handed to the device.
    size_t CommandBytesPending() const { return ComPort.SendPending(); }
    // The pause after each character of a command (tests make it long).
    void setCharacterPause(std::chrono::milliseconds pause) { ComPort.setCharacterPause(pause); }

    // ---- the calls file
    const std::string& CallsFileName() const { return settings_.CallsFileName; }
    // Received bytes and commands go to `fileName` from now on; the settings
    // keep it.
    void SetCallsFileName(const std::string& fileName);
    // Bytes that the calls file did not take and that wait for it.
    size_t CallsFileBacklog() const { return CallsFile.backlog(); }
    // The text received since the last completed line (see TReceivedData).
    const std::string& PendingText() const { return ReceivedData.PendingText(); }

    // ---- the phone book
    // The book in use (never null; empty while none is read) and its source.
    std::shared_ptr<const TPhoneBook> PhoneBook() const { return FPhoneBook.Book(); }
    // Reads `path` under `plan` now and whenever it changes (see
    // TPhoneBookFile::SetSource); LoadSettings sets the settings' book.
    void SetPhoneBookSource(const std::string& path, const TNumberPlan& plan);
    void setPhoneBookSettleTime(std::chrono::milliseconds time) { FPhoneBook.setSettleTime(time); }
    // The user's own numbers, which name no caller ([General] OwnNumbers).
    const TOwnNumbers& OwnNumbers() const { return ownNumbers_; }

    // ---- received data
    // Bytes that wait for the calls file past which a network port is not
    // read: TCP holds the peer back, nothing is lost, and reading goes on
    // once the file takes bytes again. A serial device cannot be held back
    // and is always read.
    static constexpr size_t kMaxNetworkBacklog = 1024 * 1024;
    // One received-data event of the port: `inBound` bytes are waiting.
    // Raises the calls file's errors as TCallsFile does.
    void ComPortDataAvail(int32_t inBound);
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
    // window shows it: one line, or several that came in one chunk.
    void lineCompleted(const std::string& line);
    // What the completed lines say of calls, event by event (see
    // TCallRecords); a line of no known format is a TextLine event.
    void callEvent(const TCallEvent& event);
    // Another phone book is in use.
    void phoneBookChanged();
    // The phone book cannot be read or holds no number; said once until a
    // read succeeds again.
    void phoneBookFailed(const QString& message);

private:
    // A completed line (or several) to the listeners and the records reader.
    void lineDone(const std::string& text);
    void announce(const std::vector<TCallEvent>& events);
    // One chunk of what the port holds into the calls file.
    void receive(int32_t inBound);
    bool holdingPeerBack();
    void readWhatWaits();
    void retryBacklog();
    void retryWhileBytesWait();
    void watchCallsFileName();

    // Before the parts that refer to it.
    TSettings settings_;
    std::string FIniFileName;
    tComPort ComPort{nullptr};
    TCallsFile CallsFile;
    TReceivedData ReceivedData{CallsFile};
    // The settings' phone book, followed on disk.
    TPhoneBookFile FPhoneBook;
    TCallRecords records_;
    std::vector<TCallEvent> readEvents_;  // kept between lines
    TOwnNumbers ownNumbers_;
    QTimer retryTimer_;
    bool peerHeldBack_ = false;  // the network port was left unread
    std::unique_ptr<QSocketNotifier> callsFileName_;
};
