#include "platform/IniFile.h"

#include "platform/AsciiText.h"
#include "platform/Errors.h"
#include "platform/FilePath.h"
#include "platform/IntegerText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

// Bytes after the last line feed form a line only when there are any.
std::vector<Line> splitLines(const std::string& contents) {
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < contents.size()) {
        const size_t feed = contents.find('\n', begin);
        const size_t end = feed == std::string::npos ? contents.size() : feed + 1;
        size_t textEnd = feed == std::string::npos ? contents.size() : feed;
        if (textEnd > begin && contents[textEnd - 1] == '\r' && feed != std::string::npos)
            --textEnd;
        lines.push_back({std::string_view(contents).substr(begin, textEnd - begin), begin, end});
        begin = end;
    }
    return lines;
}

// The file's own line-end style; a file without one gets LF.
std::string lineEndOf(const std::string& contents) {
    const size_t feed = contents.find('\n');
    return feed != std::string::npos && feed > 0 && contents[feed - 1] == '\r' ? "\r\n" : "\n";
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
    const size_t valueBegin = value.empty() ? lineBegin + line.size()
                                            : static_cast<size_t>(value.data() - text.data());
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
            inSection = platform::sameTextIgnoringCase(*name, section);
            place.sectionFound = inSection;
            place.sectionEnd = line.end;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(line.text).empty())
            place.sectionEnd = line.end;
        const auto entry = entryOf(line.text);
        if (entry && platform::sameTextIgnoringCase(entry->key, key)) {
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
        const bool lastLineEnded = contents[place.sectionEnd - 1] == '\n';
        return contents.insert(place.sectionEnd, (lastLineEnded ? "" : eol) + key + "=" + value + eol);
    }
    if (!contents.empty()) {
        if (contents.back() != '\n')
            contents += eol;
        if (!trimmed(splitLines(contents).back().text).empty())
            contents += eol;  // a blank line between sections
    }
    return contents + "[" + section + "]" + eol + key + "=" + value + eol;
}


// ---- the file on disk ----------------------------------------------------

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return contents;
}

// The file a write replaces: through a symbolic link, its target, so that
// the link survives.
std::string replacementTarget(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string target(resolved);
    free(resolved);
    return target;
}

bool writeAll(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new file beside `path`, named so that no other writer picks the same.
int createTemporaryBeside(const std::string& path, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = platform::extractFileDir(path) + "/." + platform::extractFileName(path) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Replaces `path` by `contents` as a whole: a temporary file in the same
// folder, flushed to disk, then renamed over it. On failure the old file is
// untouched and no temporary file is left. The new file keeps the old one's
// permissions; a first one gets the usual ones.
bool replaceFile(const std::string& path, const std::string& contents, const struct stat* old) {
    std::string temporary;
    const int fd = createTemporaryBeside(path, temporary);
    if (fd < 0)
        return false;
    bool written = (old == nullptr || fchmod(fd, old->st_mode & 07777) == 0) && writeAll(fd, contents) &&
                   fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(platform::extractFileDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// A read-only file would be replaced by the rename all the same, so its
// write permission is checked here, also for root.
bool mayReplace(const struct stat& existing, const std::string& path) {
    return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const std::string contents = readWholeFile(FFileName).value_or(std::string());
    const KeyPlace place = locate(contents, section, key);
    if (!place.keyFound)
        return defaultValue;
    const std::string_view value(contents.data() + place.valueBegin, place.valueEnd - place.valueBegin);
    return std::string(unquoted(value).substr(0, kMaxValueLength));
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    return parseInteger(ReadString(section, key, std::string())).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break would split the value and could forge other keys.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw EIniFileException(FFileName);

    const std::string target = replacementTarget(FFileName);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        throw EIniFileException(FFileName);
    std::optional<std::string> contents = exists ? readWholeFile(target) : std::string();
    if (!contents || (exists && !mayReplace(existing, target)))
        throw EIniFileException(FFileName);

    if (!replaceFile(target, withValue(std::move(*contents), section, key, value), exists ? &existing : nullptr))
        throw EIniFileException(FFileName);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}
