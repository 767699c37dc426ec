// The command line: "-i <path>" names the settings file.
#pragma once

#include <string>
#include <vector>

class TCommandLineHandler {
public:
    // Parses the process's own command line.
    TCommandLineHandler();
    // Parses `arguments`, the program's own path not among them. The value
    // after the last "-i" (exactly so) is taken unchanged and becomes the
    // settings path; without one the path is searched (GetIniFileName), which
    // may throw EInOutError.
    explicit TCommandLineHandler(const std::vector<std::string>& arguments);

    const std::string& IniName() const { return FIniName; }

private:
    std::string FIniName;
};
