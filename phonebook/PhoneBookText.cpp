/*
 * Turns the bytes of phone book files into UTF-8 names fit for one line. UTF-8 is checked by
 * walking each lead byte and its continuation bytes; text that fails the check is decoded as
 * Windows-1252 through rtl, and UTF-16 with a byte order mark is converted through QString.
 * Callers strip a byte order mark and leading blanks, convert the rest to UTF-8, and then shorten
 * each name with oneLineName.
 */
#include "phonebook/PhoneBookText.h"

#include "rtl/AsciiText.h"
#include "rtl/Cp1252.h"

#include <QString>

#include <algorithm>

namespace phonebook {

namespace {

// The number of continuation bytes a UTF-8 lead byte announces, or -1.
int continuationBytes(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    // 0xC0 and 0xC1 are left out because they could only open overlong two-byte forms; stray
    // continuation bytes and 0xF5 and above fall through to -1.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Overlong forms, surrogates and code points above U+10FFFF, told by the
// second byte.
bool secondByteFits(unsigned char lead, unsigned char second) {
    // Continuation checks alone would pass E0 80 80 (an overlong NUL), ED A0 80 (the surrogate
    // U+D800) and F4 90 80 80 (above U+10FFFF); each is refused here by its second byte.
    switch (lead) {
    case 0xE0:
        return second >= 0xA0;
    case 0xED:
        return second < 0xA0;
    case 0xF0:
        return second >= 0x90;
    case 0xF4:
        return second < 0x90;
    default:
        return true;
    }
}

bool isUtf8Name(std::string_view charset) {
    return rtl::sameTextIgnoringCase(charset, "UTF-8") || rtl::sameTextIgnoringCase(charset, "UTF8");
}

// ISO-8859-1 differs from Windows-1252 only in the C1 control characters,
// which no name holds.
bool isWindows1252Name(std::string_view charset) {
    for (const std::string_view name :
         {"WINDOWS-1252", "CP1252", "ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "US-ASCII", "ASCII"}) {
        if (rtl::sameTextIgnoringCase(charset, name))
            return true;
    }
    return false;
}

bool isBlankOrControl(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int more = continuationBytes(lead);
        // Fewer than `more` bytes remain after the lead: a lone E2 at the end gives 1 <= 2. Since
        // i < size, the subtraction never wraps.
        if (more < 0 || bytes.size() - i <= static_cast<size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            if (!isContinuation(static_cast<unsigned char>(bytes[i + k])))
                return false;
        }
        // Only three- and four-byte forms need this; every C2 to DF lead with a continuation byte
        // is a valid two-byte form.
        if (more > 1 && !secondByteFits(lead, static_cast<unsigned char>(bytes[i + 1])))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

std::string toUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return rtl::decodeCp1252(bytes).toStdString();
}

std::string toUtf8(std::string_view bytes, std::string_view charset) {
    if (charset.empty() || isUtf8Name(charset))
        return toUtf8(bytes);
    return rtl::decodeCp1252(bytes).toStdString();
}

bool isKnownCharset(std::string_view charset) {
    return isUtf8Name(charset) || isWindows1252Name(charset);
}

std::optional<std::string> fromUtf16WithBom(std::string_view bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    const bool littleEndian = first == 0xFF && second == 0xFE;
    if (!littleEndian && !(first == 0xFE && second == 0xFF))
        return std::nullopt;
    // An odd trailing byte is dropped by the division: seven bytes give a mark and two units.
    // Surrogate pairs stay as two units, which toStdString joins into one UTF-8 character.
    QString text(static_cast<qsizetype>((bytes.size() - 2) / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 + 2 * i]);
        const auto b = static_cast<unsigned char>(bytes[3 + 2 * i]);
        text[i] = QChar(littleEndian ? char16_t(a | b << 8) : char16_t(b | a << 8));
    }
    return text.toStdString();
}

std::string_view withoutUtf8Bom(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return bytes;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    // For all-blank text find_first_not_of gives npos, which min clamps to the size, so substr
    // returns an empty view instead of throwing.
    return text.substr(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

std::string oneLineName(std::string_view utf8) {
    std::string name;
    bool blankPending = false;
    for (const char c : utf8) {
        if (isBlankOrControl(static_cast<unsigned char>(c))) {
            // Set only once the name has content, so leading blanks vanish; a trailing blank is
            // never written, because a blank is only emitted before the next character.
            blankPending = !name.empty();
            continue;
        }
        if (blankPending)
            name += ' ';
        blankPending = false;
        name += c;
        // Reading stops one byte past the limit, so name[kMaxNameBytes] exists for the check
        // below.
        if (name.size() > kMaxNameBytes)
            break;
    }
    if (name.size() > kMaxNameBytes) {
        size_t end = kMaxNameBytes;
        // Backs up to a character start: if bytes 199 and 200 form one two-byte character,
        // name[200] is a continuation byte, end becomes 199, and both bytes go.
        while (end > 0 && isContinuation(static_cast<unsigned char>(name[end])))
            --end;
        name.resize(end);
        // The cut can leave a blank at the end, which is removed here.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    return name;
}

}  // namespace phonebook
