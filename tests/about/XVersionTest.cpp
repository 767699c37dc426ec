// Version resources as the build puts them into files: the program's own,
// and fixtures made by the same generator.
#include "about/XMemory.h"
#include "about/XVersion.h"
#include "tests/support/Files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// These are paths supplied by the build.
const std::string kProgram = KALVORIN_PATH;
const std::string kNewer = VERSION_FIXTURE_NEWER_VERSION;
const std::string kOtherLanguage = VERSION_FIXTURE_OTHER_LANGUAGE;

TEST(XVersion, ReadsTheProgramsOwnResource) {
    // The program's own resource gives the same string for both kinds.
    EXPECT_EQ(GetFileVersionString(kProgram, kProductVersion), "1.1.1.1");
    EXPECT_EQ(GetFileVersionString(kProgram, kFileVersion), "1.1.1.1");
    TVSFixedFileInfo info{};
    ASSERT_TRUE(GetFixedFileInfo(kProgram, info));
    // The fixed fields are compared with the raw values the build writes.
    EXPECT_EQ(info.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.dwFileOS, 0x4u);
    EXPECT_EQ(info.dwFileType, 0x1u);
    // A name that is missing from the table gives an empty string, not a failure.
    EXPECT_EQ(GetStringFileInfo(kProgram, "", "Comments"), "");
    EXPECT_NE(GetStringFileInfo(kProgram, "", "LegalCopyright").find("Hellwerk"), std::string::npos);
    // An explicit table key picks that table.
    EXPECT_EQ(GetStringFileInfo(kProgram, "040704e4", "ProductName"), "Marbelin");
}

// A package upgrade replaces the program's file while it runs: the running
// program's own file stays readable through /proc, which is where the
// queries of its own version look.
TEST(XVersion, ARunningProgramsFileKeepsItsVersionAfterAnUpgrade) {
    QTemporaryDir folder;
    const QString copy = folder.filePath("Kalvorin");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kProgram), copy));
    // The owner needs execute permission to start the copy.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The copy gets a settings file of its own, passed with -i.
    testing_support::writeFile(folder.filePath("Kalvorin.ini"), "[Ports]\nCOM2=/nonexistent/tty\n");
    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    running.setProcessEnvironment(environment);
    running.start(copy, {"-i", folder.filePath("Kalvorin.ini")});
    ASSERT_TRUE(running.waitForStarted(5000));

    const QString upgrade = folder.filePath("Kalvorin.new");
    testing_support::writeFile(upgrade, "#!/bin/sh\n");
    // `rename` replaces the directory entry while the process still holds its old file, so the two
    // paths now name different files.
    ASSERT_EQ(std::rename(upgrade.toLocal8Bit().constData(), copy.toLocal8Bit().constData()), 0);
    // The path now names the script, which has no resource.
    EXPECT_EQ(GetFileVersionString(copy.toStdString(), kProductVersion), "") << "the new file has none";
    // The /proc link reaches the running process's original file.
    const std::string runningFile = "/proc/" + std::to_string(running.processId()) + "/exe";
    EXPECT_EQ(GetFileVersionString(runningFile, kProductVersion), "1.1.1.1");
    EXPECT_NE(GetStringFileInfo(runningFile, "", "LegalCopyright"), "");
    running.kill();
    running.waitForFinished(5000);
}

TEST(XVersion, VersionNumbersHaveNoLeadingZerosAndNoSign) {
    EXPECT_EQ(GetFileVersionString(kNewer, kProductVersion), "2.0.65535.7");
    // For VersionToStr(0x00020000, 0xFFFF0007), the high and low halves of each word give 2, 0,
    // 65535 and 7. 0xFFFF prints as 65535 with no minus sign.
    EXPECT_EQ(VersionToStr(0x00020000, 0xFFFF0007), "2.0.65535.7");
}

TEST(XVersion, OtherKindsGiveNothing) {
    // Kinds other than the two named constants give an empty string.
    for (const int32_t kind : {0, 3})
        EXPECT_EQ(GetFileVersionString(kNewer, kind), "") << kind;
}

TEST(XVersion, AnEmptyKeyMeansTheGermanTable) {
    EXPECT_EQ(GetStringFileInfo(kNewer, "", "ProductName"), "Zweite Ausgabe");
    // Under the default key this fixture has no table, so both names give nothing. Its table is
    // reached only by naming the key.
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "", "LegalCopyright"), "");
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "", "Comments"), "");
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "040904B0", "Comments"), "A table under another key");
}

TEST(XVersion, FilesWithoutAResourceGiveNothing) {
    for (const std::string& file :
         {std::string(LINESIM_PATH), std::string(MARBELIN_SOURCE_DIR "/README.md"), std::string("/nonexistent/file")}) {
        TVSFixedFileInfo info{};
        EXPECT_FALSE(GetFixedFileInfo(file, info)) << file;
        EXPECT_EQ(GetFileVersionString(file, kProductVersion), "") << file;
        EXPECT_EQ(GetStringFileInfo(file, "", "ProductName"), "") << file;
    }
}

// Names travel in 255 bytes with their NUL.
TEST(XVersion, NamesOfMoreThan254CharactersGiveNothing) {
    QTemporaryDir folder;
    const QString base = folder.path() + "/";
    // `fits` is exactly 254 characters, because the padding fills up what `base` leaves, so it
    // takes 255 bytes with its NUL. `tooLong` is 255 characters.
    const QString fits = base + QString(254 - base.size(), 'k');
    const QString tooLong = fits + "k";
    // Both links point to the program, so only the length of the name differs.
    ASSERT_TRUE(QFile::link(QString::fromStdString(kProgram), fits));
    ASSERT_TRUE(QFile::link(QString::fromStdString(kProgram), tooLong));
    EXPECT_EQ(GetFileVersionString(fits.toStdString(), kProductVersion), "1.1.1.1");
    EXPECT_EQ(GetFileVersionString(tooLong.toStdString(), kProductVersion), "");
}

TEST(SizedBlock, CarriesItsSizeInFrontAndClearsThePointer) {
    void* block = reinterpret_cast<void*>(1);
    // A size of 0 gives no block and overwrites the nonzero pointer with null. Freeing null leaves
    // it null.
    AllocSizedBlock(block, 0);
    EXPECT_EQ(block, nullptr);
    FreeSizedBlock(block);
    EXPECT_EQ(block, nullptr);

    AllocSizedBlock(block, 52);
    ASSERT_NE(block, nullptr);
    int32_t stored = 0;
    // The size sits in the 4 bytes just before the returned pointer.
    std::memcpy(&stored, static_cast<char*>(block) - 4, sizeof stored);
    EXPECT_EQ(stored, 52);
    std::memset(block, 0xAB, 52);  // the whole size is usable
    FreeSizedBlock(block);
    EXPECT_EQ(block, nullptr);
}

}  // namespace
