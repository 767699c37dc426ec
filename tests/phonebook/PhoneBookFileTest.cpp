// The phone book file followed on disk: read at start, read again after an
// editor's save (a new file renamed over it) or a rewrite in place, a file
// that cannot be read said once, and names again when it is back; a file of
// no known format and a character set that cannot be read are said as well.
#include "phonebook/PhoneBookFile.h"

#include "platform/Files.h"
#include "tests/support/Files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Names = std::vector<std::string>;

constexpr int kWaitMs = 20000;  // a loaded machine; passing runs never wait this long

std::string card(const char* name, const char* number) {
    return std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + name + "\r\nTEL:" + number + "\r\nEND:VCARD\r\n";
}

size_t occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class PhoneBookFileTest : public ::testing::Test {
protected:
    void SetUp() override { book.setSettleTime(std::chrono::milliseconds(20)); }

    Names namesFor(const char* line) const { return book.Book()->NamesInLine(line); }
    // Waits until the book names `expected` for the line.
    bool waitFor(const char* line, const Names& expected) {
        return QTest::qWaitFor([&] { return namesFor(line) == expected; }, kWaitMs);
    }

    QTemporaryDir folder;
    const std::string path = folder.filePath("Telefonbuch.vcf").toStdString();
    TPhoneBookFile book;
    QSignalSpy failures{&book, &TPhoneBookFile::ReadFailed};
};

TEST_F(PhoneBookFileTest, ReadAtStartAndAgainAfterEverySave) {
    testing_support::writeFile(path, card("Erika Mustermann", "030 1234567"));
    book.SetSource(path, TNumberPlan{});
    ASSERT_TRUE(waitFor("RING 0301234567", {"Erika Mustermann"}));

    // An editor's save: a new file renamed over the old one.
    ASSERT_TRUE(platform::replaceFile(path, card("Max Mustermann", "030 1234567")).ok());
    EXPECT_TRUE(waitFor("RING 0301234567", {"Max Mustermann"}));

    // A rewrite in place, and the watch goes on after the rename.
    testing_support::writeFile(path, card("Erika Mustermann", "030 7654321"));
    EXPECT_TRUE(waitFor("RING 0307654321", {"Erika Mustermann"}));
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(PhoneBookFileTest, AFileThatCannotBeReadIsSaidOnceAndNamesComeBackWithIt) {
    book.SetSource(path, TNumberPlan{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, kWaitMs));
    EXPECT_NE(failures[0][0].toString().indexOf(QString::fromStdString(path)), -1);
    EXPECT_TRUE(failures[0][0].toString().startsWith("Das Telefonbuch "));

    testing_support::writeFile(path, card("Erika Mustermann", "030 1234567"));
    ASSERT_TRUE(waitFor("0301234567", {"Erika Mustermann"}));
    EXPECT_EQ(failures.count(), 1);

    // Gone again: no names, said again since it was read in between; a
    // second change while it is gone says nothing more.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(waitFor("0301234567", {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 2; }, kWaitMs));
    testing_support::writeFile(folder.filePath("andere.txt"), "x");
    QTest::qWait(200);
    EXPECT_EQ(failures.count(), 2);
}

TEST_F(PhoneBookFileTest, ABookWithoutNumbersIsSaidAndNoBookIsNoError) {
    testing_support::writeFile(path, "Wer;Was\nniemand;nichts\n");
    book.SetSource(path, TNumberPlan{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, kWaitMs));
    EXPECT_TRUE(failures[0][0].toString().startsWith("Im Telefonbuch "));

    QSignalSpy changes(&book, &TPhoneBookFile::BookChanged);
    book.SetSource("", TNumberPlan{});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(book.Book()->Empty());
    QTest::qWait(100);
    EXPECT_EQ(failures.count(), 1);
}

TEST_F(PhoneBookFileTest, TheNumberPlanComesWithTheSource) {
    testing_support::writeFile(path, card("Erika Mustermann", "030 1234567"));
    book.SetSource(path, TNumberPlan::FromSettings("49", "30"));
    EXPECT_TRUE(waitFor("RING 1234567", {"Erika Mustermann"}));
    book.SetSource(path, TNumberPlan::FromSettings("49", "89"));
    EXPECT_TRUE(waitFor("RING 1234567", {}));
}

// Content that is no phone book at all, whatever the file is called: said
// so, not taken for a phone book without numbers.
TEST_F(PhoneBookFileTest, AFileOfNoKnownFormatIsSaidSo) {
    const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20);
    for (const std::string& bytes : {picture, std::string("Einkaufsliste\nMilch\nBrot, Butter und Käse\n")}) {
        failures.clear();
        testing_support::writeFile(path, bytes);
        book.SetSource(path, TNumberPlan{});
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, kWaitMs));
        EXPECT_EQ(failures[0][0].toString().toStdString(),
                  "Das Telefonbuch " + path +
                      " kann nicht gelesen werden: Format nicht erkannt. Anrufer werden ohne Namen gemeldet.");
    }
}

TEST_F(PhoneBookFileTest, TheRoutersExportIsKnownByItsContent) {
    testing_support::writeFile(path, testing_support::readFile(
                                         std::string(MARBELIN_SOURCE_DIR "/tests/phonebook/fixtures/router.xml")));
    book.SetSource(path, TNumberPlan{});
    EXPECT_TRUE(waitFor("RING 0171 2345678", {"Erika Mustermann"}));
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(PhoneBookFileTest, ACharsetThatCannotBeReadIsNamedOnceOnStderr) {
    const auto koi8Card = [](const char* number) {
        return "BEGIN:VCARD\r\nFN;CHARSET=KOI8-R:\xF0\xC5\xD4\xD2\xCF\xD7\r\nTEL:" + std::string(number) +
               "\r\nEND:VCARD\r\n";
    };
    testing::internal::CaptureStderr();
    testing_support::writeFile(path, koi8Card("030 1234567"));
    book.SetSource(path, TNumberPlan{});
    const bool read = waitFor("RING 0301234567", {"ðÅÔÒÏ×"});
    // Saved again: read again, and named no more.
    testing_support::writeFile(path, koi8Card("030 7654321"));
    const bool readAgain = waitFor("RING 0307654321", {"ðÅÔÒÏ×"});
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read && readAgain);
    EXPECT_EQ(occurrences(printed, "Kalvorin: Telefonbuch " + path +
                                       ": Zeichensatz KOI8-R unbekannt; die Namen werden als Windows-1252 gelesen.\n"),
              1u)
        << printed;
}

}  // namespace
