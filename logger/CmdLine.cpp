#include "logger/CmdLine.h"

#include "logger/IniHelp.h"
#include "platform/Environment.h"

namespace {

std::vector<std::string> argumentsAfterProgramPath() {
    std::vector<std::string> arguments = platform::commandLineArguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace

TCommandLineHandler::TCommandLineHandler() : TCommandLineHandler(argumentsAfterProgramPath()) {}

TCommandLineHandler::TCommandLineHandler(const std::vector<std::string>& arguments) {
    bool pathFollows = false;
    for (const std::string& argument : arguments) {
        if (argument == "-i") {
            pathFollows = true;
        } else if (pathFollows) {
            FIniName = argument;
            pathFollows = false;
        }
    }
    if (FIniName.empty())
        FIniName = GetIniFileName();
}
