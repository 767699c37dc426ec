// What happens to the bytes the port receives: the calls file and the
// completed lines for the calls window. No widgets here; the tray form wires
// it to the port and to the calls window.
#pragma once

#include "logger/CallsFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
    void ReceiveChunk(int32_t inBound, const Reader& read, bool fullLine, const LineSink& showLine);

    // The text received since the last completed line.
    const std::string& PendingText() const { return PendingText_; }

private:
    TCallsFile& callsFile_;
    std::string PendingText_;
};
