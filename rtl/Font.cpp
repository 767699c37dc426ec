#include "rtl/Font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <array>
#include <utility>

namespace {

// Tried in this order when a fixed-pitch face is missing: Courier New's
// metric twin first, then the usual monospace faces of Linux desktops.
const std::array<const char*, 5> kMonospaceFaces = {"Liberation Mono", "DejaVu Sans Mono", "Noto Mono",
                                                    "Nimbus Mono PS", "FreeMono"};

bool isInstalled(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Fontconfig's own flag is not enough: it leaves some monospace faces
// ("Noto Sans Mono") unflagged and so lets its fallback wander. What counts
// is what the list shows: narrow, wide and digit glyphs equally wide.
bool isMonospace(const QFont& font) {
    const QString family = QFontInfo(font).family();
    if (!QFontDatabase::isFixedPitch(family))
        return false;
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QStringLiteral("W"));
    return width > 0 && metrics.horizontalAdvance(QStringLiteral("i")) == width &&
           metrics.horizontalAdvance(QStringLiteral("0")) == width;
}

// The face to show when the asked-for fixed-pitch face is not installed:
// the one fontconfig puts in its place if that is monospace (Courier New
// becomes Liberation Mono), else the first known monospace face installed,
// else any installed face that is.
void fallBackToMonospace(QFont& font) {
    if (isMonospace(font))
        return;
    QFont candidate = font;
    for (const char* face : kMonospaceFaces) {
        candidate.setFamilies({QString::fromLatin1(face)});
        if (isInstalled(QString::fromLatin1(face)) && isMonospace(candidate)) {
            font = candidate;
            return;
        }
    }
    for (const QString& family : QFontDatabase::families()) {
        candidate.setFamilies({family});
        if (isMonospace(candidate)) {
            font = candidate;
            return;
        }
    }
}

}  // namespace

QFont toQFont(const TFont& font) {
    const QString face = QString::fromLocal8Bit(font.Name());
    QFont result(face);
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
    // Measured with the styles: a bold face may be wider than its regular one.
    if (font.Pitch() == fpFixed && !isInstalled(face))
        fallBackToMonospace(result);
    return result;
}

void SubstituteDesignFaces() {
    // Checked before the fallbacks of the font's style hint: a face of the
    // same width class as the drawn one.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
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
