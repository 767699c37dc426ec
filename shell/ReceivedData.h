// What happens to the bytes the port receives: the calls file and the
// completed lines for the calls window. No widgets here; the tray form wires
// it to the port and to the calls window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Appends to the calls file named by CallsFileName. Bytes that cannot be
// written are kept, in order, and go first into the next append that
// succeeds, so nothing received is lost while the program runs.
class TCallsFile {
public:
    // Raises "Datei %s kann nicht geöffnet werden" / "... erstellt werden" /
    // "... geschrieben werden" for the first failure of a streak only: the
    // user hears of a failing file once, not once per received chunk. The
    // next append that succeeds ends the streak.
    void AppendToCallsFile(std::string_view bytes);

    // Bytes still waiting for the file.
    size_t backlog() const { return backlog_.size(); }

private:
    std::string backlog_;
    bool failing_ = false;
};

class TReceivedData {
public:
    // Reads up to `count` received bytes into `buffer`: the count read, or
    // a negative code when nothing could be read.
    using Reader = std::function<int32_t(char* buffer, uint16_t count)>;
    // Adds one completed line (without its line end) to the calls window;
    // unset while no calls window is open.
    using LineSink = std::function<void(const std::string& line)>;

    static constexpr int32_t kMaxChunk = 4096;

    explicit TReceivedData(TCallsFile& callsFile) : callsFile_(callsFile) {}

    // One received-data event: `inBound` bytes are waiting. In whole-line
    // mode only completed lines go to the file, otherwise every chunk.
    void ComPortDataAvail(int32_t inBound, const Reader& read, bool fullLine, const LineSink& showLine);

    // The text received since the last completed line.
    const std::string& PendingText() const { return PendingText_; }

private:
    TCallsFile& callsFile_;
    std::string PendingText_;
};
