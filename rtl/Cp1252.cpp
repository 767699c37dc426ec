/*
 * Converts between Windows-1252 bytes and Qt text, one byte per UTF-16 unit. A wrapper around that
 * conversion shows a NUL byte as a visible symbol and writes it back as NUL.
 */
#include "rtl/Cp1252.h"

#include <array>

namespace rtl {
namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char kReplacement = '?';

char16_t toUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

char toByte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    // Only units outside Latin-1 reach this linear search of the 32 table entries. A match gives
    // back the byte at the same offset from 0x80.
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    return kReplacement;
}

}  // namespace

QString decodeCp1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes)
        *out++ = toUnicode(static_cast<unsigned char>(byte));
    return text;
}

std::string encodeCp1252(QStringView text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // A surrogate pair is consumed as one character. The high surrogate is never in the table,
        // so the pair yields a single "?".
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;  // one character, one replacement
        bytes += toByte(unit.unicode());
    }
    return bytes;
}

QString bytesToListText(std::string_view bytes) {
    QString text = rtl::decodeCp1252(bytes);
    text.replace(QChar(u'\0'), QChar(kNulPlaceholder));
    return text;
}

std::string listTextToBytes(QStringView text) {
    // Every placeholder symbol in the text becomes a NUL byte, including one the user typed.
    return rtl::encodeCp1252(text.toString().replace(QChar(kNulPlaceholder), QChar(u'\0')));
}

}  // namespace rtl
