// The command line: "-i <path>" names the settings file; "-h"/"--help" and
// "--version" ask for a text instead of a run.
#pragma once

#include "logger/IniHelp.h"

#include <string>
#include <vector>

// What a command line says, the program's own path not among its arguments.
struct TParsedCommandLine {
    // MissingIniName: an "-i" with no value after it, or an empty one.
    enum class Request { Run, Help, Version, MissingIniName };
    Request request = Request::Run;
    // The value after the last "-i" (exactly so) that has one; empty if none.
    std::string iniName;
    // Arguments that are neither an option nor the value after "-i".
    std::vector<std::string> ignored;
};

// A value after "-i" is a path, whatever it looks like; a second "-i" right
// after the first is the option again. Of "--help" and "--version" the
// first one counts; either wins over an "-i" that names nothing.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The process's own arguments, its path not among them.
std::vector<std::string> ProgramArguments();

class TCommandLineHandler {
public:
    // Parses the process's own command line.
    TCommandLineHandler();
    // Parses `arguments`, the program's own path not among them. The value
    // after the last "-i" (exactly so) is taken unchanged and becomes the
    // settings path; without one the path is searched (GetIniFileName), which
    // may throw EInOutError.
    explicit TCommandLineHandler(const std::vector<std::string>& arguments, const IniHelpSources& sources = {});

    const std::string& IniName() const { return FIniName; }

private:
    std::string FIniName;
};
