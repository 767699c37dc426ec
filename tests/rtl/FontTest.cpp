// Fonts and colours from the settings as they appear on screen.
#include "rtl/Font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

TEST(Font, KeepsAtMost31BytesOfAFaceName) {
    TFont font;
    // A 40-byte name is cut to its first 31 bytes.
    font.setName(std::string(40, 'n'));
    EXPECT_EQ(font.Name(), std::string(31, 'n'));
}

TEST(Font, ColoursAreBlueGreenRedOrAPaletteRole) {
    // TColor keeps red in the low byte and blue in the high byte: 0x00FF8040 gives red 0x40, green
    // 0x80 and blue 0xFF.
    EXPECT_EQ(toQColor(0x00FF8040, QPalette()), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(toQColor(clBlack, QPalette()), QColor(Qt::black));

    QPalette palette;
    const std::vector<std::pair<TColor, QPalette::ColorRole>> system = {
        {clWindow, QPalette::Base},         {clWindowText, QPalette::Text},
        {clHighlight, QPalette::Highlight}, {clHighlightText, QPalette::HighlightedText},
        {clBtnFace, QPalette::Button},      {clBtnText, QPalette::ButtonText},
    };
    // Each role gets a different red value starting at 10, so a system colour mapped to the wrong
    // role fails the comparison.
    int shade = 10;
    for (const auto& [color, role] : system)
        palette.setColor(role, QColor(shade++, 0, 0));
    for (const auto& [color, role] : system)
        EXPECT_EQ(toQColor(color, palette), palette.color(role)) << (color & 0xFF);
}

TEST(Font, StylesSizeAndPitchReachTheQtFont) {
    TFont font;
    font.setName("Courier New");
    font.setSize(13);
    TFontStyles style;
    style.include(fsBold);
    style.include(fsStrikeOut);
    font.setStyle(style);

    // Only bold and strike-out were included, so italic and underline must stay off.
    const QFont qfont = toQFont(font);
    EXPECT_EQ(qfont.pointSize(), 13);
    EXPECT_TRUE(qfont.bold());
    EXPECT_FALSE(qfont.italic());
    EXPECT_FALSE(qfont.underline());
    EXPECT_TRUE(qfont.strikeOut());

    struct Pitch {
        TFontPitch pitch;
        QFont::StyleHint hint;
        bool fixed;
    };
    // Each pitch maps to a style hint, and only fpFixed sets fixedPitch.
    for (const Pitch& p : {Pitch{fpDefault, QFont::AnyStyle, false}, Pitch{fpVariable, QFont::SansSerif, false},
                           Pitch{fpFixed, QFont::Monospace, true}}) {
        font.setPitch(p.pitch);
        EXPECT_EQ(font.Pitch(), p.pitch);
        EXPECT_EQ(toQFont(font).styleHint(), p.hint) << p.pitch;
        EXPECT_EQ(toQFont(font).fixedPitch(), p.fixed) << p.pitch;
    }
}

// Where the Windows face itself is installed it is used as it is.
TEST(Font, WindowsFacesResolveToTheirMetricTwins) {
    const std::vector<std::pair<std::string, QString>> faces = {
        {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
    };
    // The faces really installed, not those fontconfig offers in their place.
    const QStringList installed = QFontDatabase::families();
    for (const auto& [face, twin] : faces) {
        TFont font;
        font.setName(face);
        const QString name = QString::fromStdString(face);
        // The Windows name is expected only when a family of that name, in any case, is installed;
        // otherwise the twin is expected.
        const QString expected = installed.contains(name, Qt::CaseInsensitive) ? name : twin;
        EXPECT_EQ(QFontInfo(toQFont(font)).family(), expected) << face;
    }
}

// What the user sees: every character as wide as the next, whichever face
// fontconfig picks and however it flags that face.
TEST(Font, MissingFixedPitchFaceFallsBackToMonospace) {
    TFont font;
    font.setName("No Such Typewriter Face");
    font.setPitch(fpFixed);
    // The advances of the font that is actually resolved are checked, not its flags: "W", "i" and
    // "0" must all be equally wide and wider than zero.
    const QFontMetrics metrics(toQFont(font));
    const int width = metrics.horizontalAdvance(QStringLiteral("W"));
    EXPECT_GT(width, 0);
    for (const QString& other : {QStringLiteral("i"), QStringLiteral("0")})
        EXPECT_EQ(metrics.horizontalAdvance(other), width) << other.toStdString();
}

}  // namespace
