/*
 * Turns the program's arguments into an ini file name and a request: run, help, version or a
 * missing name. The handler takes that name, or GetIniFileName's when it is empty.
 */
#include "logger/CmdLine.h"

#include "platform/Environment.h"

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TParsedCommandLine parsed;
    bool pathFollows = false;
    bool namesNothing = false;
    for (const std::string& argument : arguments) {
        using Request = TParsedCommandLine::Request;
        if (argument == "-i") {
            pathFollows = true;
        } else if (pathFollows) {
            parsed.iniName = argument;
            pathFollows = false;
            // An empty path counts as no path; a later "-i" with a name clears this again.
            namesNothing = argument.empty();
        } else if (argument == "-h" || argument == "--help" || argument == "--version") {
            // The first help or version argument wins; later ones leave the request alone.
            if (parsed.request == Request::Run)
                parsed.request = argument == "--version" ? Request::Version : Request::Help;
        } else {
            parsed.ignored.push_back(argument);
        }
    }
    // Example: a trailing "-i" leaves pathFollows set, so a run becomes MissingIniName, while help
    // or version still wins.
    if ((pathFollows || namesNothing) && parsed.request == TParsedCommandLine::Request::Run)
        parsed.request = TParsedCommandLine::Request::MissingIniName;
    return parsed;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments = platform::commandLineArguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

TCommandLineHandler::TCommandLineHandler() : TCommandLineHandler(ProgramArguments()) {}

TCommandLineHandler::TCommandLineHandler(const std::vector<std::string>& arguments, const IniHelpSources& sources)
    : FIniName(ParseCommandLine(arguments).iniName) {
    if (FIniName.empty())
        FIniName = GetIniFileName(sources);
}
