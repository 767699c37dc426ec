// A font as the settings store it, and what it becomes on screen.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <cstdint>
#include <string>

// A colour in the settings' encoding: blue * 65536 + green * 256 + red, or,
// with the top bit set, the index of one of the system's colours.
using TColor = int32_t;

constexpr TColor kSystemColorFlag = INT32_MIN;
constexpr TColor clBlack = 0;
constexpr TColor clWindow = kSystemColorFlag | 5;
constexpr TColor clWindowText = kSystemColorFlag | 8;
constexpr TColor clHighlight = kSystemColorFlag | 13;
constexpr TColor clHighlightText = kSystemColorFlag | 14;
constexpr TColor clBtnFace = kSystemColorFlag | 15;
constexpr TColor clBtnText = kSystemColorFlag | 18;

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles. Its bits are those the settings store: 1 bold,
// 2 italic, 4 underline, 8 strike-out.
class TFontStyles {
public:
    // Bits other than the four styles' are ignored.
    static TFontStyles FromBits(int32_t bits) {
        TFontStyles styles;
        styles.FBits = static_cast<uint8_t>(bits & 0x0F);
        return styles;
    }
    int32_t Bits() const { return FBits; }
    bool contains(TFontStyle style) const { return (FBits & bit(style)) != 0; }
    void include(TFontStyle style) { FBits |= bit(style); }
    bool empty() const { return FBits == 0; }
    bool operator==(const TFontStyles&) const = default;

private:
    static uint8_t bit(TFontStyle style) { return static_cast<uint8_t>(1u << style); }
    uint8_t FBits = 0;
};

class TFont {
public:
    // Longer face names are cut to this many bytes.
    static constexpr size_t kMaxNameLength = 31;

    const std::string& Name() const { return FName; }
    void setName(const std::string& name) { FName = name.substr(0, kMaxNameLength); }
    TColor Color() const { return FColor; }
    void setColor(TColor color) { FColor = color; }
    // Points.
    int32_t Size() const { return FSize; }
    void setSize(int32_t size) { FSize = size; }
    TFontPitch Pitch() const { return FPitch; }
    void setPitch(TFontPitch pitch) { FPitch = pitch; }
    TFontStyles Style() const { return FStyle; }
    void setStyle(TFontStyles style) { FStyle = style; }

private:
    // A fresh font: the desktop's usual face and size, in the window text
    // colour.
    std::string FName = "Sans Serif";
    TColor FColor = clWindowText;
    int32_t FSize = 10;
    TFontPitch FPitch = fpDefault;
    TFontStyles FStyle;
};

// Faces that are not installed fall back by their pitch: a fixed-pitch font
// to a face whose glyphs are all equally wide, Liberation Mono where
// installed.
QFont toQFont(const TFont& font);

// Lets the faces the forms were designed with that fontconfig knows no
// metric twin for stand in by their nearest relative: "MS Sans Serif"
// would otherwise become the desktop's sans, wider than the forms were
// drawn for. For the whole program; a form naming such a face calls it
// before it is built. Calling it again does nothing.
void SubstituteDesignFaces();

// System colours come from `palette`.
QColor toQColor(TColor color, const QPalette& palette);
