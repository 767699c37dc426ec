// The messages the user sees for failed file-system calls.
#include "rtl/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(InOutError, NamesTheCommonCausesAndNumbersTheRest) {
    // Access errors share one fixed message, and so do missing-path errors. Others, such as EEXIST
    // and ENOSPC, get a generic message that ends with the errno value.
    const std::vector<std::pair<int, std::string>> cases = {
        {EACCES, "Dateizugriff verweigert"}, {EPERM, "Dateizugriff verweigert"}, {ENOENT, "Ungültiger Dateiname"},
        {ENOTDIR, "Ungültiger Dateiname"},   {EEXIST, "E/A-Fehler 17"},          {ENOSPC, "E/A-Fehler 28"},
    };
    for (const auto& [code, message] : cases) {
        const EInOutError error(code);
        EXPECT_EQ(error.what(), message) << code;
        // The errno value is kept as it was given, whichever message was chosen.
        EXPECT_EQ(error.ErrorCode(), code);
    }
}

}  // namespace
