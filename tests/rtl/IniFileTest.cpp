// The settings file format: what a read finds, what a write changes, and
// that a refused or failed write leaves the file as it was.
#include "rtl/Errors.h"
#include "rtl/IniFile.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Every file lives in the fixture's own temporary folder, which QTemporaryDir removes when the
    // test ends. The default name is settings.ini.
    std::string path(const std::string& name = "settings.ini") const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // Binary mode writes CR LF and lone CR bytes exactly as given.
    void store(const std::string& contents) const { std::ofstream(path(), std::ios::binary) << contents; }
    std::string stored() const {
        std::ifstream file(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Hidden is included so the dot-named temporary files of a save are counted too.
    QStringList filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsWhatTheFileSays) {
    struct Case {
        const char* what;
        std::string contents;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Quotes are stripped only when both ends hold the same kind of quote. Of duplicate keys the
    // first wins. A second section whose name differs only in case is never searched. A 3000-byte
    // value is cut to 2047 bytes.
    const std::vector<Case> cases = {
        {"plain", "[General]\nKey=value\n", "General", "Key", "value"},
        {"blanks around names and value", "  [ General ]  \n \t Key \t= \t a value \t\n", "General", "Key", "a value"},
        {"names in any case", "[GENERAL]\nkEY=value\n", "general", "Key", "value"},
        {"double quotes", "[S]\nKey=\" quoted \"\n", "S", "Key", " quoted "},
        {"single quotes", "[S]\nKey='x'\n", "S", "Key", "x"},
        {"quotes that do not match", "[S]\nKey=\"x'\n", "S", "Key", "\"x'"},
        {"a lone quote", "[S]\nKey=\"\n", "S", "Key", "\""},
        {"empty value", "[S]\nKey=\nOther=1\n", "S", "Key", ""},
        {"value holding =", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        {"first of duplicate keys", "[S]\nKey=first\nKEY=second\n", "S", "Key", "first"},
        {"first of duplicate sections", "[S]\nA=1\n[s]\nKey=second\n", "S", "Key", "default"},
        {"comment line", "[S]\n;Key=commented\nKey=real\n", "S", "Key", "real"},
        {"line without =", "[S]\nKey\nKey=real\n", "S", "Key", "real"},
        {"CR LF lines", "[S]\r\nKey=value\r\nNext=2\r\n", "S", "Key", "value"},
        {"no final line end", "[S]\nKey=value", "S", "Key", "value"},
        {"key before any section", "Key=orphan\n[S]\nOther=1\n", "S", "Key", "default"},
        {"key in another section", "[T]\nKey=value\n[S]\n", "S", "Key", "default"},
        {"missing section", "[T]\nKey=value\n", "S", "Key", "default"},
        {"bytes stay bytes", "[S]\nKey=K\xE4se \xC3\xA4\n", "S", "Key", "K\xE4se \xC3\xA4"},
        {"value cut to 2047", "[S]\nKey=" + std::string(3000, 'v') + "\n", "S", "Key", std::string(2047, 'v')},
    };
    for (const Case& c : cases) {
        store(c.contents);
        // A new TIniFile for each case reads the file that store() has just replaced.
        EXPECT_EQ(TIniFile(path()).ReadString(c.section, c.key, "default"), c.expected) << c.what;
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("S", "Key", "default"), "default");
    EXPECT_EQ(ini.ReadInteger("S", "Key", 7), 7);
    EXPECT_TRUE(ini.ReadBool("S", "Key", true));
    // Reading a missing file must not create it.
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
    // $, 0x, 0X, x and X all start a hex number, and a minus sign applies to hex too: -$10 gives
    // -16. $FFFFFFFF wraps to -1 as 32 bits. A decimal value outside the int32 range, or hex
    // beyond 32 bits, gives the default. Leading zeros are accepted.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"$E100", 57600},
        {"0xE100", 57600},
        {"0XE100", 57600},
        {"xe100", 57600},
        {"XE100", 57600},
        {"-5", -5},
        {"+5", 5},
        {"0", 0},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"000000000012", 12},
        {"$0000FFFF", 65535},
        // anything else gives the default
        {"12 Bd", 99},
        {"", 99},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"0x", 99},
        {"$", 99},
        {"-", 99},
        {"$123456789", 99},
        {"1.5", 99},
        {"ten", 99},
        {"$G1", 99},
        {"+-5", 99},
    };
    for (const auto& [text, expected] : cases) {
        store("[S]\nKey=" + text + "\n");
        EXPECT_EQ(TIniFile(path()).ReadInteger("S", "Key", 99), expected) << text;
    }
    // Leading blanks are skipped even when quotes kept them in the value.
    store("[S]\nKey=\" 7\"\n");
    // The quotes keep the leading blank in the value, yet the number is still read as 7.
    EXPECT_EQ(TIniFile(path()).ReadInteger("S", "Key", 99), 7);

    // Any number other than 0 is true. Text that is not a number, such as "yes" or an empty value,
    // gives the default, which is true here.
    const std::vector<std::pair<std::string, bool>> booleans = {
        {"1", true}, {"2", true}, {"0x1", true}, {"-1", true}, {"0", false}, {"yes", true}, {"", true},
    };
    for (const auto& [text, expected] : booleans) {
        store("[S]\nKey=" + text + "\n");
        EXPECT_EQ(TIniFile(path()).ReadBool("S", "Key", true), expected) << text;
    }
}

TEST_F(IniFileTest, WritesOneKeyAndKeepsEveryOtherByte) {
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        std::string after;
    };
    // A replace swaps only the value's bytes and keeps the blanks around key and value. An append
    // goes after the section's last non-blank line, even a comment, and before the blank line. A
    // new section is put after a blank line. A missing final line end is added first.
    const std::vector<Case> cases = {
        {"new file", "", "S", "Key", "v", "[S]\nKey=v\n"},
        {"replace in place", "; head\n[S]\n  key = old  \nOther=1\n", "S", "Key", "new",
         "; head\n[S]\n  key = new  \nOther=1\n"},
        {"replace an empty value", "[S]\nKey=\n", "S", "Key", "v", "[S]\nKey=v\n"},
        {"replace the first of duplicates", "[S]\nKey=a\nKey=b\n", "S", "Key", "c", "[S]\nKey=c\nKey=b\n"},
        {"append to its section", "[S]\nA=1\n\n[T]\nB=2\n", "s", "Key", "v", "[S]\nA=1\nKey=v\n\n[T]\nB=2\n"},
        {"append after a section's comment", "[S]\nA=1\n; note\n\n[T]\n", "S", "Key", "v",
         "[S]\nA=1\n; note\nKey=v\n\n[T]\n"},
        {"append to an empty last section", "[T]\nB=2\n[S]", "S", "Key", "v", "[T]\nB=2\n[S]\nKey=v\n"},
        {"new section", "junk line\n[T]\nB=2\n", "S", "Key", "v", "junk line\n[T]\nB=2\n\n[S]\nKey=v\n"},
        {"new section after a blank line", "[T]\nB=2\n\n", "S", "Key", "v", "[T]\nB=2\n\n[S]\nKey=v\n"},
        {"no final line end", "[T]\nB=2", "S", "Key", "v", "[T]\nB=2\n\n[S]\nKey=v\n"},
        {"key before any section is not the key", "Key=orphan\n[S]\n", "S", "Key", "v", "Key=orphan\n[S]\nKey=v\n"},
        {"CR LF kept on replace", "[S]\r\nKey=old\r\n", "S", "Key", "new", "[S]\r\nKey=new\r\n"},
        {"CR LF kept on append", "[S]\r\nA=1\r\n", "S", "Key", "v", "[S]\r\nA=1\r\nKey=v\r\n"},
        {"CR LF kept for a new section", "[T]\r\nB=2\r\n", "S", "Key", "v", "[T]\r\nB=2\r\n\r\n[S]\r\nKey=v\r\n"},
        {"bytes stay bytes", "[S]\nKey=x\n", "S", "Key", "K\xE4se", "[S]\nKey=K\xE4se\n"},
    };
    for (const Case& c : cases) {
        // The file is removed first, so the "new file" case really starts without one. The store()
        // below is skipped when before is empty.
        unlink(path().c_str());
        if (!c.before.empty())
            store(c.before);
        TIniFile(path()).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(stored(), c.after) << c.what;
    }
    EXPECT_EQ(filesInFolder(), QStringList{"settings.ini"}) << "no temporary file is left behind";
}

// Files as editors leave them: a UTF-8 byte-order mark before the first
// section, and lines ended by a lone CR (as Windows' profile functions also
// read them). Reads find every key; writes keep the mark and the file's own
// line ends.
TEST_F(IniFileTest, ByteOrderMarkAndLoneCarriageReturns) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string before;
        const char* key;
        std::string read;  // the key's value before the write
        std::string after;
    };
    const std::vector<Case> cases = {
        {"mark before the first section, replace", bom + "[S]\nKey=old\n", "Key", "old", bom + "[S]\nKey=new\n"},
        {"mark before the first section, append", bom + "[S]\nA=1\n", "Key", "default", bom + "[S]\nA=1\nKey=new\n"},
        {"mark alone", bom, "Key", "default", bom + "[S]\nKey=new\n"},
        {"mark and CR LF", bom + "[S]\r\nKey=old\r\n", "Key", "old", bom + "[S]\r\nKey=new\r\n"},
        {"CR lines, replace", "[S]\rKey=old\rNext=2\r", "Key", "old", "[S]\rKey=new\rNext=2\r"},
        {"CR lines, append", "[S]\rA=1\r\r[T]\rB=2\r", "Key", "default", "[S]\rA=1\rKey=new\r\r[T]\rB=2\r"},
        {"CR lines, new section", "[T]\rB=2", "Key", "default", "[T]\rB=2\r\r[S]\rKey=new\r"},
        {"CR lines, key in the last line", "[S]\rA=1\rKey=old", "Key", "old", "[S]\rA=1\rKey=new"},
        {"mixed line ends each end a line", "[S]\nA=1\rKey=old\r\nB=2\n", "Key", "old", "[S]\nA=1\rKey=new\r\nB=2\n"},
        {"a lone CR at the end of the section", "[S]\r\nA=1\r", "Key", "default", "[S]\r\nA=1\rKey=new\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // store() replaces the file each time, so one case cannot leak into the next.
        store(c.before);
        EXPECT_EQ(TIniFile(path()).ReadString("S", c.key, "default"), c.read);
        // TMemIniFile must read the mark and the line ends the same way TIniFile does.
        EXPECT_EQ(TMemIniFile(path()).ReadString("S", c.key, "default"), c.read);
        // In the case with a lone CR at the end of the section, the appended line ends in CR LF
        // like the first line, not in the lone CR just before it.
        TIniFile(path()).WriteString("S", c.key, "new");
        EXPECT_EQ(stored(), c.after);
    }
}

TEST_F(IniFileTest, WritesNumbersAsDecimalAndBooleansAsDigits) {
    TIniFile ini(path());
    // A new file and section are created by the first write. Later keys are appended in call
    // order.
    ini.WriteInteger("S", "Negative", -1);
    ini.WriteBool("S", "Yes", true);
    ini.WriteBool("S", "No", false);
    EXPECT_EQ(stored(), "[S]\nNegative=-1\nYes=1\nNo=0\n");
}

TEST_F(IniFileTest, KeepsPermissionsAndSymbolicLinks) {
    store("[S]\nKey=old\n");
    chmod(path().c_str(), 0640);
    ASSERT_EQ(symlink(path().c_str(), path("link.ini").c_str()), 0);

    // The write goes through the link. Replacing the link itself, or creating a fresh file, would
    // lose the link or the 0640 mode, and the checks below catch both.
    TIniFile(path("link.ini")).WriteString("S", "Key", "new");

    struct stat link {};
    ASSERT_EQ(lstat(path("link.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    struct stat file {};
    ASSERT_EQ(stat(path().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    EXPECT_EQ(stored(), "[S]\nKey=new\n");
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string before = "[S]\nKey=old\n";
    store(before);
    // Each refusal must throw EIniFileException with the file name as given. Both the file and the
    // folder must stay exactly as they were.
    const auto expectRefused = [&](const std::string& fileName, const std::string& value) {
        try {
            TIniFile(fileName).WriteString("S", "Key", value);
            ADD_FAILURE() << "no error for " << fileName;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "In " + fileName + " kann nicht geschrieben werden");
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(filesInFolder(), QStringList{"settings.ini"});
    };

    chmod(path().c_str(), 0444);  // refused also for root, who could rename over it
    expectRefused(path(), "new");
    chmod(path().c_str(), 0644);

    // The folder does not exist, so the write fails before anything touches settings.ini.
    expectRefused(path("missing/settings.ini"), "new");
    // A line break would turn the rest of the value into lines of their own.
    expectRefused(path(), "x\n[ComPort]\nComport=5");
}

// Many keys, one replace: the whole save is one new file, and what a killed
// save of this file left behind goes with it; a running save's file stays.
TEST_F(IniFileTest, ManyKeysAreWrittenWithOneReplace) {
    store("; mine\n[S]\nA=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(path().c_str(), &before), 0);
    // A child that exits at once and is reaped gives a process id that no longer runs. The file
    // named with it stands for a killed save. The file named with getppid(), a process that is
    // alive, stands for a save still running.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    // The temporary names follow the save's pattern: a dot, the file name, a fixed tag, the
    // process id and -0.tmp.
    const std::string stale = "." + std::string("settings.ini.marbelin-") + std::to_string(gone) + "-0.tmp";
    const std::string running = ".settings.ini.marbelin-" + std::to_string(getppid()) + "-0.tmp";
    std::ofstream(path(stale)) << "half";
    std::ofstream(path(running)) << "busy";

    TMemIniFile ini(path());
    ini.WriteString("S", "A", "2");
    ini.WriteInteger("T", "B", 3);
    ini.WriteBool("S", "C", true);
    // TMemIniFile only collects the writes; nothing reaches the disk until UpdateFile.
    EXPECT_EQ(stored(), "; mine\n[S]\nA=1\n") << "nothing written before UpdateFile";
    ini.UpdateFile();

    // C is appended to S after A, and T becomes a new section behind a blank line.
    EXPECT_EQ(stored(), "; mine\n[S]\nA=2\nC=1\n\n[T]\nB=3\n");
    struct stat after {};
    ASSERT_EQ(::stat(path().c_str(), &after), 0);
    // A new inode means a new file was put in place of the old one, rather than the old one being
    // written over.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
    // The dead process's leftover is removed with the save, while the running one's file stays.
    EXPECT_EQ(filesInFolder(), (QStringList{QString::fromStdString(running), "settings.ini"}));
}

// A value with a line break (a path holding one) is refused for its key
// alone, with a message of its own, once the other keys are saved.
TEST_F(IniFileTest, ALineBreakIsRefusedForItsKeyAlone) {
    store("[S]\nA=old\n");
    TMemIniFile ini(path());
    // All three values hold a CR or an LF, so A keeps its old value no matter which of them was
    // written last.
    for (const char* value : {"x\ny", "x\r[T]", "\n"})
        ini.WriteString("S", "A", value);
    ini.WriteString("S", "B", "2");
    try {
        // B is saved before the refusal is thrown, and the message names both the key and its
        // section.
        ini.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const EIniValueRefused& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Der Wert von A im Abschnitt [S] enthält einen Zeilenumbruch und kann "
                  "nicht in der Einstellungsdatei gespeichert werden; dort bleibt der "
                  "bisherige Wert.");
    }
    EXPECT_EQ(stored(), "[S]\nA=old\nB=2\n");
}

TEST_F(IniFileTest, FullDiskLeavesTheOldFile) {
    const std::string before = "[S]\nKey=old\n";
    store(before);
    {
        const testing_support::FullDisk full(64);
        // While the helper is in scope, the write of a 200-byte value must fail with
        // EIniFileException.
        EXPECT_THROW(TIniFile(path()).WriteString("S", "Key", std::string(200, 'x')), EIniFileException);
    }
    // Once the helper is gone, the old content is still there and no temporary file is left.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(filesInFolder(), QStringList{"settings.ini"});
}

}  // namespace
