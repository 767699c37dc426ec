#include "logger/CallsFile.h"

#include "rtl/Errors.h"

void RaiseAppendFailure(const platform::AppendResult& result, const std::string& fileName) {
    switch (result.failedStep) {
    case platform::AppendResult::Step::Open:
        throw EFOpenError(fileName);
    case platform::AppendResult::Step::Create:
        throw EFCreateError(fileName);
    case platform::AppendResult::Step::Write:
        break;
    }
    throw EWriteError(fileName);
}

void TCallsFile::AppendToCallsFile(std::string_view bytes) {
    if (bytes.empty() && backlog_.empty())
        return;  // nothing to write: the file is not even created
    // Usually nothing waits, and the bytes go to the file without a copy.
    const bool bytesWaiting = !backlog_.empty();
    if (bytesWaiting) {
        backlog_.append(bytes);
        bytes = backlog_;
    }
    const platform::AppendResult result = Append(bytes);
    if (bytesWaiting)
        backlog_.erase(0, result.written);
    else
        backlog_.assign(bytes.substr(result.written));
    if (result.ok()) {
        failing_ = false;
        return;
    }
    if (failing_)
        return;  // reported already; the bytes wait in the backlog
    failing_ = true;
    RaiseAppendFailure(result, fileName_);
}

void TCallsFile::Flush() {
    if (!backlog_.empty())
        AppendToCallsFile({});
}

platform::AppendResult TCallsFile::Append(std::string_view bytes) {
    return file_.append(fileName_, bytes);
}
