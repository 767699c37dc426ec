#include "logger/LoggerCore.h"

#include "logger/Settings.h"

void TLoggerCore::ReceiveData(int32_t inBound, const TReceivedData::LineSink& showLine) {
    const auto read = [this](char* buffer, uint16_t count) { return ComPort.Read(buffer, count); };
    ReceivedData.ReceiveChunk(inBound, read, FullLine, showLine);
}

void TLoggerCore::LoadSettings() {
    ::LoadSettings(IniFileName, FullLine, ComPort);
}

void TLoggerCore::SaveSettings() const {
    // After a failed start-up there is no settings path, and nothing was
    // loaded that could be saved.
    if (!IniFileName.empty())
        ::SaveSettings(IniFileName, FullLine, ComPort);
}
