#include "about/XVersion.h"
#include "logger/CmdLine.h"
#include "platform/Environment.h"
#include "platform/SessionBusProbe.h"
#include "platform/TerminationSignals.h"
#include "rtl/StderrLine.h"
#include "shell/Kalvorin.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr const char* kUsage =
    "Aufruf: Kalvorin [-i EINSTELLUNGSDATEI]\n"
    "\n"
    "Schreibt alles, was das Gerät an der seriellen Schnittstelle sendet, in die\n"
    "Anrufdatei und zeigt die Anrufe an; das Programm lebt im Infobereich.\n"
    "\n"
    "  -i DATEI     DATEI ist die Einstellungsdatei, genau so wie angegeben (auch\n"
    "               relativ). Ohne -i gilt Kalvorin.ini neben dem Programm, wenn es\n"
    "               sie gibt, sonst Hellwerk/Kalvorin/Kalvorin.ini unter $APPDATA,\n"
    "               $XDG_CONFIG_HOME oder ~/.config, meist also\n"
    "               ~/.config/Hellwerk/Kalvorin/Kalvorin.ini. Die Anrufdatei heißt\n"
    "               ohne eigene Einstellung wie die Einstellungsdatei, mit .txt.\n"
    "  -h, --help   zeigt diesen Text.\n"
    "  --version    zeigt die Version.\n"
    "\n"
    "Ein -i ohne Dateinamen (oder mit leerem) beendet das Programm mit 2.\n"
    "Andere Argumente werden ignoriert. Mit derselben Einstellungsdatei läuft das\n"
    "Programm nur einmal: ein zweiter Start zeigt das Anruffenster des ersten.\n";

// Qt asks the session bus at once and waits for it without end (the tray
// icon, accessibility, the notifications): a bus that takes connections but
// never answers would hold up the start, the port and the ending. Such a bus
// is asked once, briefly, and then not used at all: the address is pointed
// at nothing, so that every client fails at once.
void keepOffASilentSessionBus() {
    constexpr std::chrono::milliseconds kAnswerTime{1000};
    // Without an address D-Bus clients use the user's bus in the runtime folder.
    std::string address = platform::environmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.empty() && !platform::environmentVariable("XDG_RUNTIME_DIR").empty())
        address = "unix:path=" + platform::environmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (platform::probeSessionBus(address, kAnswerTime) != platform::SessionBusAnswer::Silent)
        return;
    rtl::ReportOnStderr(
        "Der Sitzungsbus antwortet nicht; das Programm läuft ohne ihn "
        "(Anrufmeldungen als Sprechblase im Infobereich, sofern es einen gibt).");
    platform::setEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus");
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything may write to stderr (Qt's warnings included): a closed
    // stderr, or a calls file that is a FIFO whose reader went away, must
    // not end the program.
    platform::ignoreBrokenPipes();
    // The texts need no display and touch no file.
    switch (ParseCommandLine(ProgramArguments()).request) {
    case TParsedCommandLine::Request::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case TParsedCommandLine::Request::Version:
        std::printf("Kalvorin %s\n", GetOwnVersionString(kFileVersion).c_str());
        return 0;
    case TParsedCommandLine::Request::MissingIniName:
        // A start script that lost its variable must not fall back to
        // another settings file and log into the wrong calls file.
        rtl::ReportOnStderr("Nach -i fehlt der Name der Einstellungsdatei; das Programm startet nicht.");
        return 2;
    case TParsedCommandLine::Request::Run:
        break;
    }
    // Qt and the socket that finds a running logger need a runtime folder;
    // a session without one (a cron job, su, some remote logins) gets a
    // private one instead of a warning at every start.
    if (const auto runtime = platform::userRuntimeFolder("Kalvorin"); runtime.ok())
        platform::setEnvironmentVariable("XDG_RUNTIME_DIR", runtime.value());
    keepOffASilentSessionBus();
    TKalvorin application(argc, argv);
    return application.Run();
}
