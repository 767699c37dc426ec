// The executable's file time, packed and as text.
#include "about/Stamps.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StampsTest : public ::testing::Test {
protected:
    // The German locale makes DateTimeText write day.month.two-digit year; TearDown restores the
    // system locale for other tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // A file last written at `localTime`.
    QString fileWrittenAt(const QDateTime& localTime) {
        const QString name = folder.filePath("stamped");
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The modification time is set on the open, empty file, which closes when `file` goes out
        // of scope.
        EXPECT_TRUE(file.setFileTime(localTime, QFileDevice::FileModificationTime));
        return name;
    }

    QTemporaryDir folder;
};

TEST_F(StampsTest, PackedFormOfTheLastNightOf1999) {
    const QDateTime moment(QDate(1999, 12, 31), QTime(12, 59, 58));
    // Packing and unpacking give back exactly this moment and its number.
    EXPECT_EQ(UnpackDateTime(664758141), moment);
    EXPECT_EQ(PackDateTime(moment), 664758141);
    EXPECT_EQ(DateTimeText(moment), "31.12.99 12:59:58");
    // At midnight the text leaves out the time of day.
    EXPECT_EQ(DateTimeText(QDateTime(QDate(1999, 12, 31), QTime(0, 0))), "31.12.99");
}

TEST_F(StampsTest, SwitchesBetweenNumberAndText) {
    TTimeStamp stamp(nullptr, fileWrittenAt(QDateTime(QDate(1999, 12, 31), QTime(12, 59, 58))));
    // A new stamp shows the text; dtNumber shows the packed value in decimal, and switching back
    // restores the text.
    EXPECT_EQ(stamp.Display(), dtString);
    EXPECT_EQ(stamp.text(), "31.12.99 12:59:58");
    stamp.setDisplay(dtNumber);
    EXPECT_EQ(stamp.text(), "664758141");
    stamp.setDisplay(dtString);
    EXPECT_EQ(stamp.text(), "31.12.99 12:59:58");
}

TEST_F(StampsTest, From2044OnTheNumberIsNegative) {
    TTimeStamp stamp(nullptr, fileWrittenAt(QDateTime(QDate(2044, 1, 1), QTime(8, 0))));
    stamp.setDisplay(dtNumber);
    // Only the sign of the number is checked, while the text stays correct.
    EXPECT_TRUE(stamp.text().startsWith('-')) << stamp.text().toStdString();
    stamp.setDisplay(dtString);
    EXPECT_EQ(stamp.text(), "01.01.44 08:00:00");
}

TEST_F(StampsTest, AnUnreadableTimeShowsNothing) {
    // A file that does not exist has no time, so both displays stay empty.
    TTimeStamp stamp(nullptr, folder.filePath("missing"));
    EXPECT_EQ(stamp.text(), "");
    stamp.setDisplay(dtNumber);
    EXPECT_EQ(stamp.text(), "");
    // PackDateTime gives an empty optional for the last minute of 1979, which lies outside what it
    // can pack.
    EXPECT_FALSE(PackDateTime(QDateTime(QDate(1979, 12, 31), QTime(23, 59))));
}

TEST_F(StampsTest, ShowsTheRunningProgramsFile) {
    const QDateTime written = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    // A default-constructed stamp reads the running executable's own file.
    TTimeStamp stamp;
    ASSERT_TRUE(PackDateTime(written));
    // The expected text goes through pack and unpack, so any precision the packed form drops is
    // dropped on both sides.
    EXPECT_EQ(stamp.text(), DateTimeText(UnpackDateTime(*PackDateTime(written))));
    stamp.setDisplay(dtNumber);
    EXPECT_EQ(stamp.text(), QString::number(*PackDateTime(written)));
}

}  // namespace
