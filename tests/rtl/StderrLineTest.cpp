// The one line on stderr: its prefix, and a text of several lines or with
// stray blanks kept to one line.
#include "rtl/StderrLine.h"

#include <gtest/gtest.h>

namespace {

TEST(StderrLine, IsOneLineWithTheProgramsName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Datei nicht gefunden", "Kalvorin: Datei nicht gefunden\n"},
        {"Der angegebene Comport kann nicht geöffnet werden!\nDas Gerät fehlt.",
         "Kalvorin: Der angegebene Comport kann nicht geöffnet werden! Das Gerät fehlt.\n"},
        {"  a \t\r\n b  ", "Kalvorin: a b\n"},
        {"", "Kalvorin: \n"},
        {std::string("\xE4 raw\x01", 6), std::string("Kalvorin: \xE4 raw\x01\n", 17)},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(rtl::stderrLine(text), line) << text;
}

TEST(StderrLine, GoesToStderr) {
    testing::internal::CaptureStderr();
    rtl::ReportOnStderr("12 Bytes\nverloren");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalvorin: 12 Bytes verloren\n");
}

}  // namespace
