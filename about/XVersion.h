// What an executable's version resource says: its fixed record with the
// file and product versions, and the texts of its string tables.
#pragma once

#include <cstdint>
#include <string>

// The fixed record, 13 words as the resource stores them.
struct TVSFixedFileInfo {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
static_assert(sizeof(TVSFixedFileInfo) == 52);

// Which version a text query gives.
constexpr int32_t kFileVersion = 1;
constexpr int32_t kProductVersion = 2;

// German (Germany), code page 1252: the table an empty key stands for.
inline constexpr char kDefaultLanguageKey[] = "040704E4";

// "a.b.c.d" from the high and low version words.
std::string VersionToStr(uint32_t high, uint32_t low);

// True when the file has a fixed record; it is then copied into `info`.
bool GetFixedFileInfo(const std::string& fileName, TVSFixedFileInfo& info);

// The file (kind 1) or product (kind 2) version as "a.b.c.d"; empty for
// other kinds and for files without a record.
std::string GetFileVersionString(const std::string& fileName, int32_t kind);
std::string GetOwnVersionString(int32_t kind);
std::string GetOwnProductVersion();

// A value of the string table under `languageKey` (empty: the default
// key); empty when the file, the table or the value is not there.
std::string GetStringFileInfo(const std::string& fileName, const std::string& languageKey,
                              const std::string& valueName);
std::string GetOwnStringFileInfo(const std::string& languageKey, const std::string& valueName);
