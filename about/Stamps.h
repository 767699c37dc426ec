// A label that shows when the running program's executable was last
// written: as date-and-time text or as the packed number in which the
// platform reports file times.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <optional>

enum TTimeStampDisplayType : uint8_t { dtString, dtNumber };

// The packed file time, a local time: bits 25-31 the year since 1980, 21-24
// the month, 16-20 the day, 11-15 the hour, 5-10 the minute, 0-4 the seconds
// halved. Years from 2044 on set bit 31 and read negative. Times outside
// 1980 to 2107 have no packed form.
std::optional<int32_t> PackDateTime(const QDateTime& localTime);
QDateTime UnpackDateTime(int32_t packed);

// The file's last-write time, packed; none when it cannot be read.
std::optional<int32_t> PackedFileTime(const QString& fileName);

// The user's short date, a blank and the user's long time; only the date
// at midnight.
QString DateTimeText(const QDateTime& localTime);

class TTimeStamp : public QLabel {
    Q_OBJECT
public:
    // Shows the running program's executable.
    explicit TTimeStamp(QWidget* parent = nullptr);
    // Shows the file `fileName` instead.
    TTimeStamp(QWidget* parent, const QString& fileName);

    TTimeStampDisplayType Display() const { return FDisplay; }
    // Fills the caption afresh, also when the value stays the same. A file
    // time that cannot be read shows nothing.
    void setDisplay(TTimeStampDisplayType display);

private:
    QString FFileName;
    TTimeStampDisplayType FDisplay = dtString;
};
