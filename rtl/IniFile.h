// A settings file in the INI format, read and written one key per call.
//
// Lines are "[section]" and "key=value"; section and key names compare
// case-insensitively (ASCII), blanks around names and values do not count,
// and a value in one pair of matching quotes is read without them. Of
// duplicate sections or keys the first one counts. Comment lines (";") and
// lines that are neither are kept as they are. Values are bytes.
#pragma once

#include "rtl/Errors.h"

#include <cstdint>
#include <optional>
#include <string>

class TIniFile {
public:
    // The longest value a read gives.
    static constexpr size_t kMaxValueLength = 2047;

    // Reads nothing and creates nothing.
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }

    // Reads never fail: a missing file, section or key gives the default.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Decimal within 32 bits, or up to eight hexadecimal digits after "$",
    // "0x" or "x"; anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // Any integer but 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Replaces the key's value in place, or adds the key at the end of its
    // section, or the section at the end of the file; every other byte stays.
    // The file is replaced as a whole, so it is never left half-written.
    // Throws EIniFileException when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string FFileName;
};

// The same file, read once and changed in memory: any number of writes,
// then one replace of the file by UpdateFile. A file that exists but cannot
// be read is never replaced.
class TMemIniFile {
public:
    explicit TMemIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // A value that holds a line break is refused: the key keeps what the
    // file says, and UpdateFile reports it.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Replaces the file as a whole. Throws EIniFileException when the file
    // cannot be written; else, after the replace, EIniValueRefused for the
    // first value that was refused.
    void UpdateFile();

private:
    std::string FFileName;
    std::optional<std::string> FContents;  // none: the file cannot be read
    std::optional<EIniValueRefused> FRefused;
};
