#include "rtl/IniFile.h"

#include "platform/Files.h"
#include "rtl/AsciiText.h"
#include "rtl/Errors.h"
#include "rtl/IntegerText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// ---- the text of the file ------------------------------------------------

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// One line: its text without the line end, and the offsets of its first byte
// and of the byte after its line end.
struct Line {
    std::string_view text;
    size_t begin;
    size_t end;
};

// A byte-order mark that some editors put at the start of a UTF-8 file is
// no part of the first line; it stays in the file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

size_t textBegin(const std::string& contents) {
    return std::string_view(contents).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// A line ends at CR LF, at LF or at a lone CR, as Windows' profile functions
// see it. Bytes after the last line end form a line only when there are any.
std::vector<Line> splitLines(const std::string& contents) {
    std::vector<Line> lines;
    size_t begin = textBegin(contents);
    while (begin < contents.size()) {
        const size_t textEnd = std::min(contents.find_first_of("\r\n", begin), contents.size());
        size_t end = textEnd;
        if (end < contents.size())
            end += contents.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({std::string_view(contents).substr(begin, textEnd - begin), begin, end});
        begin = end;
    }
    return lines;
}

bool endsWithLineEnd(std::string_view text) {
    return text.ends_with('\n') || text.ends_with('\r');
}

// The file's own line-end style, from its first line end; a file without
// one gets LF.
std::string lineEndOf(const std::string& contents) {
    const size_t end = contents.find_first_of("\r\n");
    if (end == std::string::npos || contents[end] == '\n')
        return "\n";
    return contents.compare(end, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

std::optional<std::string_view> sectionName(std::string_view text) {
    const std::string_view line = trimmed(text);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const size_t close = line.rfind(']');
    if (close == 0 || close == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

// A "key=value" line: the key, and where in the line its value lies.
struct Entry {
    std::string_view key;
    size_t valueBegin;
    size_t valueEnd;
};

std::optional<Entry> entryOf(std::string_view text) {
    const std::string_view line = trimmed(text);
    const size_t equals = line.find('=');
    if (line.empty() || line.front() == ';' || equals == std::string_view::npos)
        return std::nullopt;
    const size_t lineBegin = static_cast<size_t>(line.data() - text.data());
    const std::string_view value = trimmed(line.substr(equals + 1));
    const size_t valueBegin = value.empty() ? lineBegin + line.size() : static_cast<size_t>(value.data() - text.data());
    return Entry{trimmed(line.substr(0, equals)), valueBegin, valueBegin + value.size()};
}

// Where a key's value is, or where the key would go.
struct KeyPlace {
    bool sectionFound = false;
    size_t sectionEnd = 0;  // after the section's last line that is not blank
    bool keyFound = false;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
};

KeyPlace locate(const std::string& contents, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    for (const Line& line : splitLines(contents)) {
        if (const auto name = sectionName(line.text)) {
            if (inSection)
                break;  // only the first section of that name counts
            inSection = rtl::sameTextIgnoringCase(*name, section);
            place.sectionFound = inSection;
            place.sectionEnd = line.end;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(line.text).empty())
            place.sectionEnd = line.end;
        const auto entry = entryOf(line.text);
        if (entry && rtl::sameTextIgnoringCase(entry->key, key)) {
            place.keyFound = true;
            place.valueBegin = line.begin + entry->valueBegin;
            place.valueEnd = line.begin + entry->valueEnd;
            return place;
        }
    }
    return place;
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string withValue(std::string contents, const std::string& section, const std::string& key,
                      const std::string& value) {
    const KeyPlace place = locate(contents, section, key);
    if (place.keyFound)
        return contents.replace(place.valueBegin, place.valueEnd - place.valueBegin, value);

    const std::string eol = lineEndOf(contents);
    if (place.sectionFound) {
        const bool lastLineEnded = endsWithLineEnd(std::string_view(contents).substr(0, place.sectionEnd));
        return contents.insert(place.sectionEnd, (lastLineEnded ? "" : eol) + key + "=" + value + eol);
    }
    if (contents.size() > textBegin(contents)) {
        if (!endsWithLineEnd(contents))
            contents += eol;
        if (!trimmed(splitLines(contents).back().text).empty())
            contents += eol;  // a blank line between sections
    }
    return contents + "[" + section + "]" + eol + key + "=" + value + eol;
}

// ---- the file on disk ----------------------------------------------------

// The file's text for a change: empty when there is no file yet, none when
// there is one that cannot be read (it must not be replaced by a blank one).
std::optional<std::string> textToChange(const std::string& fileName) {
    platform::Result<std::string> contents = platform::readWholeFile(fileName);
    if (contents.ok())
        return std::move(contents.value());
    if (contents.error() == ENOENT)
        return std::string();
    return std::nullopt;
}

// A line break would split the value and could forge other keys.
bool holdsLineBreak(const std::string& value) {
    return value.find_first_of("\r\n") != std::string::npos;
}

std::string valueIn(const std::string& contents, const std::string& section, const std::string& key,
                    const std::string& defaultValue) {
    const KeyPlace place = locate(contents, section, key);
    if (!place.keyFound)
        return defaultValue;
    const std::string_view value(contents.data() + place.valueBegin, place.valueEnd - place.valueBegin);
    return std::string(unquoted(value).substr(0, TIniFile::kMaxValueLength));
}

int32_t integerIn(const std::string& text, int32_t defaultValue) {
    return parseInteger(text).value_or(defaultValue);
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    return valueIn(platform::readWholeFile(FFileName).value(), section, key, defaultValue);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    return integerIn(ReadString(section, key, std::string()), defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (holdsLineBreak(value))
        throw EIniFileException(FFileName);
    std::optional<std::string> contents = textToChange(FFileName);
    if (!contents || !platform::replaceFile(FFileName, withValue(std::move(*contents), section, key, value)).ok())
        throw EIniFileException(FFileName);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// ---- many keys, one replace ---------------------------------------------

TMemIniFile::TMemIniFile(std::string fileName) : FFileName(std::move(fileName)), FContents(textToChange(FFileName)) {}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    return FContents ? valueIn(*FContents, section, key, defaultValue) : defaultValue;
}

int32_t TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    return integerIn(ReadString(section, key, std::string()), defaultValue);
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (holdsLineBreak(value)) {
        if (!FRefused)
            FRefused.emplace(section, key);
        return;
    }
    if (FContents)
        FContents = withValue(std::move(*FContents), section, key, value);
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TMemIniFile::UpdateFile() {
    if (!FContents || !platform::replaceFile(FFileName, *FContents).ok())
        throw EIniFileException(FFileName);
    if (FRefused)
        throw *FRefused;
}
