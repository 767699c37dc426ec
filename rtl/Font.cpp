#include "rtl/Font.h"

#include <array>
#include <utility>

QFont toQFont(const TFont& font) {
    QFont result(QString::fromLocal8Bit(font.Name()));
    if (font.Size() > 0)
        result.setPointSize(font.Size());
    if (font.Pitch() == fpFixed) {
        result.setStyleHint(QFont::Monospace);
        result.setFixedPitch(true);
    } else if (font.Pitch() == fpVariable) {
        result.setStyleHint(QFont::SansSerif);
    }
    const TFontStyles style = font.Style();
    result.setBold(style.contains(fsBold));
    result.setItalic(style.contains(fsItalic));
    result.setUnderline(style.contains(fsUnderline));
    result.setStrikeOut(style.contains(fsStrikeOut));
    return result;
}

QColor toQColor(TColor color, const QPalette& palette) {
    if ((color & kSystemColorFlag) == 0)
        return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);

    static constexpr std::array<std::pair<TColor, QPalette::ColorRole>, 6> roles = {{
        {clWindow, QPalette::Base},
        {clWindowText, QPalette::Text},
        {clHighlight, QPalette::Highlight},
        {clHighlightText, QPalette::HighlightedText},
        {clBtnFace, QPalette::Button},
        {clBtnText, QPalette::ButtonText},
    }};
    for (const auto& [systemColor, role] : roles)
        if ((color & 0xFF) == (systemColor & 0xFF))
            return palette.color(role);
    return palette.color(QPalette::Text);  // a system colour Qt has no role for
}
