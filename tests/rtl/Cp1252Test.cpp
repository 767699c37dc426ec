// The Windows-1252 code page: every byte there and back, and what it cannot
// hold.
#include "rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace {

std::string allBytes() {
    std::string bytes;
    // Each byte value from 0 to 255 appears once, in order.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

TEST(Cp1252, EveryByteIsOneCharacterAndComesBackUnchanged) {
    const QString text = rtl::decodeCp1252(allBytes());
    // 256 bytes must give 256 characters, so no byte is dropped or merged. Encoding them must give
    // back the same bytes, including 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(rtl::encodeCp1252(text), allBytes());
}

TEST(Cp1252, MapsTheCodePagesOwnCharacters) {
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the code points of the same value, while 0x80
    // maps to the euro sign.
    const Case cases[] = {
        {0x41, u'A'}, {0x80, u'€'}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0x84, u'„'}, {0x93, u'“'}, {0x9F, u'Ÿ'},   {0xA0, 0x00A0}, {0xE4, u'ä'},   {0xDF, u'ß'},   {0xFF, u'ÿ'},
    };
    for (const Case& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(rtl::decodeCp1252(byte), QString(QChar(c.character))) << int(c.byte);
        EXPECT_EQ(rtl::encodeCp1252(QString(QChar(c.character))), byte) << int(c.byte);
    }
}

TEST(Cp1252, CharactersItLacksBecomeOneQuestionMarkEach) {
    // U+0080 becomes '?' because byte 0x80 stands for the euro sign. U+1F600 is one character made
    // of two UTF-16 units, yet it gives a single '?'. The literal is split after \x80 so the 'c'
    // is not read as part of the hex escape.
    EXPECT_EQ(rtl::encodeCp1252(u"a\u0080b\u20ACc\u4E2D\U0001F600d"),
              "a?b\x80"
              "c??d");
}

}  // namespace
