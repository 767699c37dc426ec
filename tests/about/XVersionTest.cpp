// Version resources as the build puts them into files: the program's own,
// and fixtures made by the same generator.
#include "about/XMemory.h"
#include "about/XVersion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kProgram = KALVORIN_PATH;
const std::string kNewer = VERSION_FIXTURE_NEWER_VERSION;
const std::string kOtherLanguage = VERSION_FIXTURE_OTHER_LANGUAGE;

TEST(XVersion, ReadsTheProgramsOwnResource) {
    EXPECT_EQ(GetFileVersionString(kProgram, kProductVersion), "1.1.1.1");
    EXPECT_EQ(GetFileVersionString(kProgram, kFileVersion), "1.1.1.1");
    TVSFixedFileInfo info{};
    ASSERT_TRUE(GetFixedFileInfo(kProgram, info));
    EXPECT_EQ(info.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.dwFileOS, 0x4u);
    EXPECT_EQ(info.dwFileType, 0x1u);
    EXPECT_EQ(GetStringFileInfo(kProgram, "", "Comments"), "");
    EXPECT_NE(GetStringFileInfo(kProgram, "", "LegalCopyright").find("Hellwerk"), std::string::npos);
    EXPECT_EQ(GetStringFileInfo(kProgram, "040704e4", "ProductName"), "Marbelin");
}

TEST(XVersion, VersionNumbersHaveNoLeadingZerosAndNoSign) {
    EXPECT_EQ(GetFileVersionString(kNewer, kProductVersion), "2.0.65535.7");
    EXPECT_EQ(VersionToStr(0x00020000, 0xFFFF0007), "2.0.65535.7");
}

TEST(XVersion, OtherKindsGiveNothing) {
    for (const int32_t kind : {0, 3})
        EXPECT_EQ(GetFileVersionString(kNewer, kind), "") << kind;
}

TEST(XVersion, AnEmptyKeyMeansTheGermanTable) {
    EXPECT_EQ(GetStringFileInfo(kNewer, "", "ProductName"), "Zweite Ausgabe");
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "", "LegalCopyright"), "");
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "", "Comments"), "");
    EXPECT_EQ(GetStringFileInfo(kOtherLanguage, "040904B0", "Comments"), "A table under another key");
}

TEST(XVersion, FilesWithoutAResourceGiveNothing) {
    for (const std::string& file : {std::string(LINESIM_PATH), std::string(MARBELIN_SOURCE_DIR "/README.md"),
                                    std::string("/nonexistent/file")}) {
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
    const QString fits = base + QString(254 - base.size(), 'k');
    const QString tooLong = fits + "k";
    ASSERT_TRUE(QFile::link(QString::fromStdString(kProgram), fits));
    ASSERT_TRUE(QFile::link(QString::fromStdString(kProgram), tooLong));
    EXPECT_EQ(GetFileVersionString(fits.toStdString(), kProductVersion), "1.1.1.1");
    EXPECT_EQ(GetFileVersionString(tooLong.toStdString(), kProductVersion), "");
}

TEST(SizedBlock, CarriesItsSizeInFrontAndClearsThePointer) {
    void* block = reinterpret_cast<void*>(1);
    AllocSizedBlock(block, 0);
    EXPECT_EQ(block, nullptr);
    FreeSizedBlock(block);
    EXPECT_EQ(block, nullptr);

    AllocSizedBlock(block, 52);
    ASSERT_NE(block, nullptr);
    int32_t stored = 0;
    std::memcpy(&stored, static_cast<char*>(block) - 4, sizeof stored);
    EXPECT_EQ(stored, 52);
    std::memset(block, 0xAB, 52);  // the whole size is usable
    FreeSizedBlock(block);
    EXPECT_EQ(block, nullptr);
}

}  // namespace
