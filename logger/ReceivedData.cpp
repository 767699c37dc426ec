#include "logger/ReceivedData.h"

#include <exception>

namespace {

// Drops trailing NUL bytes; returns the new length.
size_t withoutTrailingNuls(const char* buffer, size_t n) {
    while (n > 0 && buffer[n - 1] == '\0')
        --n;
    return n;
}

// Removes the line feed that completed the text, and a CR or LF before it.
void stripLineEnd(std::string& text) {
    text.pop_back();
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

}  // namespace

void TReceivedData::ReceiveChunk(int32_t inBound, const Reader& read, bool fullLine, const LineSink& showLine) {
    char buffer[kMaxChunk];
    const int32_t count = inBound < kMaxChunk ? inBound : kMaxChunk;
    const int32_t got = read(buffer, static_cast<uint16_t>(count < 0 ? 0 : count));
    if (got <= 0)
        return;
    const size_t n = withoutTrailingNuls(buffer, static_cast<size_t>(got));
    if (n == 0)
        return;
    if (n >= 2 && buffer[n - 2] == '\n' && buffer[n - 1] == '\r')
        std::swap(buffer[n - 2], buffer[n - 1]);

    // A failing calls file must not cost the line: its bytes wait in the
    // file's backlog, the line goes on its way, and the error is raised
    // once the event has been handled completely.
    std::exception_ptr appendError;
    auto append = [&](std::string_view bytes) {
        try {
            callsFile_.AppendToCallsFile(bytes);
        } catch (...) {
            appendError = std::current_exception();
        }
    };

    const std::string_view chunk(buffer, n);
    if (!fullLine)
        append(chunk);
    else if (const std::string_view lines = takeCompletedLines(chunk); !lines.empty())
        append(lines);
    // The whole chunk, NUL bytes inside it too: the window and a
    // notification show the line the file gets.
    PendingText_.append(chunk);
    const bool lineEnded = !PendingText_.empty() && PendingText_.back() == '\n';
    if (lineEnded || PendingText_.size() > kMaxHeldText) {
        if (lineEnded)
            stripLineEnd(PendingText_);
        if (showLine)
            showLine(PendingText_);
        PendingText_.clear();
    }
    if (appendError)
        std::rethrow_exception(appendError);
}

std::string_view TReceivedData::takeCompletedLines(std::string_view chunk) {
    const size_t lastFeed = chunk.rfind('\n');
    size_t complete = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    if (complete == 0 && heldBytes_.size() + chunk.size() > kMaxHeldText)
        complete = chunk.size();  // too long for a line: it counts as one
    if (complete == 0) {
        heldBytes_.append(chunk);
        return {};
    }
    const std::string_view rest = chunk.substr(complete);
    if (heldBytes_.empty()) {
        heldBytes_.assign(rest);
        return chunk.substr(0, complete);
    }
    heldBytes_.append(chunk.substr(0, complete));
    completed_.swap(heldBytes_);
    heldBytes_.assign(rest);
    return completed_;
}

void TReceivedData::FlushHeldLine() {
    const std::string rest = std::move(heldBytes_);
    heldBytes_.clear();
    callsFile_.AppendToCallsFile(rest);  // also tries what waits, first
}

void TReceivedData::EndOfStream(bool fullLine, const LineSink& showLine) {
    if (!fullLine || heldBytes_.empty())
        return;
    if (!PendingText_.empty() && showLine)
        showLine(PendingText_);
    PendingText_.clear();
    heldBytes_ += "\r\n";
    FlushHeldLine();
}
