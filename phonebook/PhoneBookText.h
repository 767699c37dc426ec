// The text of phone book files: whatever their encoding, names become
// UTF-8 fit for one line of a notification.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace phonebook {

bool isValidUtf8(std::string_view bytes);

// `bytes` as UTF-8: kept when they are valid UTF-8, else read as
// Windows-1252 (which every byte string is).
std::string toUtf8(std::string_view bytes);

// The same for a value of a declared character set: "UTF-8" is trusted
// where valid; any other set is read as Windows-1252, which covers
// ISO-8859-1 and US-ASCII. An empty name means none was declared.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// Whether toUtf8 reads a value of `charset` as it is meant: UTF-8,
// Windows-1252 and the sets it covers, by their usual names.
bool isKnownCharset(std::string_view charset);

// A file written as UTF-16 with its byte order mark, as UTF-8; nullopt for
// any other file. A UTF-8 byte order mark is dropped by withoutUtf8Bom.
std::optional<std::string> fromUtf16WithBom(std::string_view bytes);
std::string_view withoutUtf8Bom(std::string_view bytes);
// Without the blanks and blank lines a file may begin with.
std::string_view withoutLeadingBlanks(std::string_view text);

// A name for one line: control characters and runs of blanks become one
// blank, none at either end, and at most kMaxNameBytes bytes, never cutting
// a character in two.
constexpr size_t kMaxNameBytes = 200;
std::string oneLineName(std::string_view utf8);

}  // namespace phonebook
