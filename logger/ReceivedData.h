// What happens to the bytes the port receives: the calls file and the
// completed lines for the calls window. No widgets here; the logger core
// wires it to its port and offers the lines to the windows.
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
    // Takes one completed line (without its line end); may be unset.
    using LineSink = std::function<void(const std::string& line)>;

    static constexpr int32_t kMaxChunk = 4096;
    // Text without a line end is held at most this long; then it counts as
    // a completed line, so that memory stays flat under any stream.
    static constexpr size_t kMaxHeldText = 64 * 1024;

    explicit TReceivedData(TCallsFile& callsFile) : callsFile_(callsFile) {}

    // One received-data event: `inBound` bytes are waiting. Each chunk goes
    // to the file as it came (trailing NULs dropped, a final LF CR turned
    // into CR LF); in whole-line mode the same bytes, but only up to the
    // last completed line, the rest once its line completes. A completed
    // line also goes to `showLine`.
    void ReceiveChunk(int32_t inBound, const Reader& read, bool fullLine, const LineSink& showLine);

    // Whole-line mode, at the end of the program: the unfinished line goes
    // to the file as it is.
    void FlushHeldLine();
    // The stream the bytes came from has ended (a network connection that
    // closed) and the next one starts afresh. Whole-line mode: its
    // unfinished line goes to the file now, ended by CR LF, and to the calls
    // window as a line of its own, so that the next stream's first line is
    // not glued to it. Raw mode writes bytes as they come and holds nothing.
    // Raises the calls file's errors as ReceiveChunk does.
    void EndOfStream(bool fullLine, const LineSink& showLine);
    size_t heldBytes() const { return heldBytes_.size(); }

    // The text received since the last completed line, as the calls window
    // gets it: the bytes the file gets, NUL bytes inside a chunk included.
    const std::string& PendingText() const { return PendingText_; }

private:
    // Whole-line mode: what the chunk completes, with what was held before
    // it; the rest is held. Only the chunk is searched and each byte copied
    // at most once, so a long unfinished line costs no more per byte than a
    // short one. The view lives until the next call.
    std::string_view takeCompletedLines(std::string_view chunk);

    TCallsFile& callsFile_;
    std::string PendingText_;
    std::string heldBytes_;  // whole-line mode: bytes of the unfinished line
    std::string completed_;  // whole-line mode: held bytes that a chunk completed
};
