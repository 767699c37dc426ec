/*
 * Converts between local date-times and the packed 32-bit file time and formats them for the user.
 * TTimeStamp uses this path: it reads its file's modification time, packs it, and shows either the
 * number or the text of the unpacked time. Packing halves the seconds, so the text always shows
 * even seconds.
 */
#include "about/Stamps.h"

#include "platform/Environment.h"
#include "rtl/PathText.h"

#include <QFileInfo>
#include <QLocale>

namespace {

constexpr int kFirstYear = 1980;
// 127 is the largest value that the seven year bits hold, so years run from 1980 to 2107.
constexpr int kLastYear = kFirstYear + 127;

// The user's long time format less its time-zone field: a packed file
// time carries no zone.
QString longTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // Quote characters toggle the quoted state and are copied themselves. Quoted literal text
        // therefore keeps its letter t, and only unquoted t letters, the zone field, are dropped.
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    // Trimming removes the blank left where the zone stood, so "HH:mm:ss t" becomes "HH:mm:ss".
    return result.trimmed();
}

}  // namespace

std::optional<int32_t> PackDateTime(const QDateTime& localTime) {
    if (!localTime.isValid())
        return std::nullopt;
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    if (date.year() < kFirstYear || date.year() > kLastYear)
        return std::nullopt;
    // Example: 2024-03-05 14:07:09 stores year 44 in bits 25-31 and the 9 seconds as 4, so
    // unpacking gives back 14:07:08.
    const uint32_t packed = static_cast<uint32_t>(date.year() - kFirstYear) << 25 |
                            static_cast<uint32_t>(date.month()) << 21 | static_cast<uint32_t>(date.day()) << 16 |
                            static_cast<uint32_t>(time.hour()) << 11 | static_cast<uint32_t>(time.minute()) << 5 |
                            static_cast<uint32_t>(time.second() / 2);
    return static_cast<int32_t>(packed);
}

QDateTime UnpackDateTime(int32_t packed) {
    const auto bits = static_cast<uint32_t>(packed);
    const QDate date(kFirstYear + static_cast<int>(bits >> 25), static_cast<int>((bits >> 21) & 0xF),
                     static_cast<int>((bits >> 16) & 0x1F));
    const QTime time(static_cast<int>((bits >> 11) & 0x1F), static_cast<int>((bits >> 5) & 0x3F),
                     static_cast<int>(bits & 0x1F) * 2);
    return QDateTime(date, time);
}

std::optional<int32_t> PackedFileTime(const QString& fileName) {
    return PackDateTime(QFileInfo(fileName).lastModified());
}

QString DateTimeText(const QDateTime& localTime) {
    const QLocale locale;
    const QString date = locale.toString(localTime.date(), QLocale::ShortFormat);
    if (localTime.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(localTime.time(), longTimeFormat(locale));
}

TTimeStamp::TTimeStamp(QWidget* parent) : TTimeStamp(parent, rtl::pathToText(platform::executableLink())) {}

TTimeStamp::TTimeStamp(QWidget* parent, const QString& fileName) : QLabel(parent), FFileName(fileName) {
    setDisplay(dtString);
}

void TTimeStamp::setDisplay(TTimeStampDisplayType display) {
    FDisplay = display;
    const auto packed = PackedFileTime(FFileName);
    if (!packed)
        setText(QString());
    else if (display == dtNumber)
        setText(QString::number(*packed));
    else
        setText(DateTimeText(UnpackDateTime(*packed)));
}
