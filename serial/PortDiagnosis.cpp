/*
 * Turns errno values and facts gathered about a device or network line into one German message
 * each, with a remedy where one is known. DescribeOpenFailure maps the errno of a failed open to a
 * cause, asking the platform for holders or the owning group at that moment. SurveyPort collects
 * who holds the device, which known grabbers run as other users, whether it is a USB device, and
 * its udev flag and node name. DescribeSharedDevice turns that survey into warnings.
 * DescribeNetworkReport maps each report kind, using errno-specific helpers for connect, loss and
 * listen failures.
 */
#include "serial/PortDiagnosis.h"

#include "platform/Processes.h"
#include "platform/Result.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cerrno>

namespace {

// "minicom (PID 4711), cat (PID 4712)"
std::string holderNames(const std::vector<platform::ProcessInfo>& holders) {
    // An empty vector gives an empty string and an empty name shows as "?": {cat 4712, unnamed 9}
    // gives "cat (PID 4712), ? (PID 9)".
    std::string names;
    for (const platform::ProcessInfo& holder : holders) {
        if (!names.empty())
            names += ", ";
        names += (holder.name.empty() ? "?" : holder.name) + " (PID " + std::to_string(holder.pid) + ")";
    }
    return names;
}

// Programs that take serial devices for themselves, and what keeps them
// off the logger's one.
const std::string kModemManager = "ModemManager";

// The names passed to hiddenProcessesNamed; remedyFor has a text for each of these three and
// returns empty for any other name.
std::vector<std::string> grabberNames() {
    return {kModemManager, "brltty", "gpsd"};
}

std::string remedyFor(const std::string& grabber, const std::string& nodeName) {
    // Names match exactly, with case counted. An empty node name puts ttyUSB0 into the suggested
    // rule so that the rule still reads as complete.
    if (grabber == kModemManager)
        return "ModemManager lässt das Gerät in Ruhe mit einer udev-Regel in /etc/udev/rules.d/ wie "
               "SUBSYSTEM==\"tty\", KERNEL==\"" +
               (nodeName.empty() ? std::string("ttyUSB0") : nodeName) +
               "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" (danach sudo udevadm control --reload und das Gerät neu "
               "anstecken).";
    if (grabber == "brltty")
        return "brltty (für Braillezeilen) hält USB-Adapter fest; ohne Braillezeile hilft sudo apt remove brltty.";
    if (grabber == "gpsd")
        return "gpsd lässt USB-Geräte in Ruhe mit USBAUTO=\"false\" in /etc/default/gpsd (oder sudo systemctl "
               "disable --now gpsd gpsd.socket).";
    return {};
}

// The remedy of each known grabber among `processes`, once per program.
std::string remedies(const std::vector<platform::ProcessInfo>& processes, const std::string& nodeName) {
    // told holds the names already answered, so two processes of one grabber give one remedy. Each
    // remedy starts with a space so it can follow a finished sentence.
    std::string text;
    std::vector<std::string> told;
    for (const platform::ProcessInfo& process : processes) {
        const std::string remedy = remedyFor(process.name, nodeName);
        if (remedy.empty() || std::find(told.begin(), told.end(), process.name) != told.end())
            continue;
        told.push_back(process.name);
        text += " " + remedy;
    }
    return text;
}

std::string permissionRemedy(const std::string& devicePath) {
    const std::string group = platform::owningGroup(devicePath);
    // With the owning group unknown or root, no group is offered to join and the message only
    // names the denied path.
    if (group.empty() || group == "root")
        return "Keine Berechtigung für " + devicePath + ".";
    const std::string user = platform::userName();
    // An unknown user name is left out of the sentence and shown as <Benutzer> in the suggested
    // command.
    return "Keine Berechtigung für " + devicePath + ": der Benutzer " + (user.empty() ? "" : user + " ") +
           "muss Mitglied der Gruppe \"" + group + "\" sein (sudo adduser " + (user.empty() ? "<Benutzer>" : user) +
           " " + group + ", danach neu anmelden).";
}

}  // namespace

std::string DescribeOpenFailure(const std::string& devicePath, int error) {
    // The settings name no port at all (an ordinal past COM9, or the list
    // of ports left empty in the setup dialog): there is no device to name.
    if (devicePath.empty())
        return "Es ist kein Comport gewählt; bitte einen von COM1: bis COM9: wählen.";
    // ENOENT, ENODEV and ENXIO all read as a device that is not there; any errno not listed gets
    // the platform's own text.
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "Das Gerät " + devicePath +
               " ist nicht vorhanden; ist das Gerät angeschlossen und im Abschnitt [Ports] der Einstellungsdatei "
               "richtig eingetragen?";
    case EACCES:
    case EPERM:
        return permissionRemedy(devicePath);
    case EBUSY: {
        // Holders are looked up when the message is made; an empty list, for instance when the
        // holder cannot be seen, gives the shorter sentence.
        const auto holders = platform::processesHolding(devicePath);
        if (holders.empty())
            return devicePath + " wird von einem anderen Programm benutzt.";
        return devicePath + " wird von einem anderen Programm benutzt: " + holderNames(holders) + ".";
    }
    case ENOTTY:
        return devicePath + " ist keine serielle Schnittstelle.";
    default:
        return devicePath + ": " + platform::Status(error).text();
    }
}

TPortSurroundings SurveyPort(const std::string& devicePath) {
    TPortSurroundings surroundings;
    // Each field comes from its own platform query. ignoredByModemManager is true only when the
    // udev property is exactly "1".
    surroundings.holders = platform::processesHolding(devicePath);
    surroundings.hiddenGrabbers = platform::hiddenProcessesNamed(grabberNames());
    surroundings.usbDevice = platform::isUsbDevice(devicePath);
    surroundings.ignoredByModemManager = platform::udevProperty(devicePath, "ID_MM_DEVICE_IGNORE") == "1";
    surroundings.nodeName = platform::deviceNodeName(devicePath);
    return surroundings;
}

std::string DescribeSharedDevice(const std::string& devicePath, const TPortSurroundings& surroundings) {
    std::string text;
    if (!surroundings.holders.empty())
        text = "Achtung: " + devicePath + " ist auch von " + holderNames(surroundings.holders) +
               " geöffnet; empfangene Daten können dort landen und in der Anrufdatei fehlen." +
               remedies(surroundings.holders, surroundings.nodeName);
    // Grabbers take USB devices as they appear; a port on the board they
    // leave alone unless told otherwise.
    std::vector<platform::ProcessInfo> unseen;
    // A hidden grabber is warned about only for a USB device, and the kModemManager one not when
    // udev tells it to keep off. A USB device with both gpsd and an ignoring kModemManager hidden
    // warns only of gpsd.
    for (const platform::ProcessInfo& grabber : surroundings.hiddenGrabbers)
        if (surroundings.usbDevice && !(grabber.name == kModemManager && surroundings.ignoredByModemManager))
            unseen.push_back(grabber);
    if (unseen.empty())
        return text;
    // The holder warning and the grabber warning are joined by one space; either may stand alone.
    return text + (text.empty() ? "" : " ") + "Achtung: " + holderNames(unseen) +
           " läuft unter einem anderen Benutzer und greift gern auf USB-Schnittstellen zu; ob " + devicePath +
           " dort geöffnet ist, lässt sich von hier nicht sehen. Fehlen Daten in der Anrufdatei:" +
           remedies(unseen, surroundings.nodeName);
}

std::string DescribeSharedDevice(const std::string& devicePath) {
    // Surveys the port at call time, so each call sees the processes running then.
    return DescribeSharedDevice(devicePath, SurveyPort(devicePath));
}

std::string DescribeMalformedAddress(const std::string& value, const std::string& problem) {
    return "Die Netzwerkadresse \"" + value + "\" im Abschnitt [Ports] der Einstellungsdatei ist ungültig: " + problem +
           ".";
}

namespace {

// Appended to connect, lookup and listen failures; lost connections and refusals do not get it.
constexpr const char* kRetrying = " Neue Versuche folgen im Hintergrund.";

std::string connectFailure(const std::string& peer, int error) {
    switch (error) {
    case ECONNREFUSED:
        return peer +
               " lehnt die Verbindung ab: dort nimmt kein Programm Verbindungen an (Adresse und Port "
               "richtig? Anlage eingeschaltet, Netzwerkzugang dort freigeschaltet?)." +
               kRetrying;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return peer + " ist nicht erreichbar: keine Route dorthin (Netzwerkkabel, Adresse, Router?)." + kRetrying;
    case ETIMEDOUT:
        return peer + " antwortet nicht (Zeitüberschreitung); stimmt die Adresse, ist das Gerät eingeschaltet?" +
               kRetrying;
    case ENETDOWN:
        return "Keine Verbindung mit " + peer + ": dieser Rechner ist mit keinem Netzwerk verbunden." + kRetrying;
    default:
        return "Keine Verbindung mit " + peer + ": " + platform::Status(error).text() + "." + kRetrying;
    }
}

std::string lostConnection(const std::string& peer, int error) {
    switch (error) {
    // An error of 0 gets the sentence of the other side ending the connection.
    case 0:
        return "Die Verbindung mit " + peer + " wurde von der Gegenseite beendet.";
    case ETIMEDOUT:
        return "Die Verbindung mit " + peer + " ist abgebrochen: die Gegenseite antwortet nicht mehr.";
    case ECONNRESET:
        return "Die Verbindung mit " + peer + " wurde von der Gegenseite abgebrochen.";
    default:
        return "Die Verbindung mit " + peer + " ist abgebrochen: " + platform::Status(error).text() + ".";
    }
}

std::string listenFailure(const std::string& local, int error) {
    // Every listen failure shares this opening, so only its reason differs.
    const std::string failed = "An " + local + " können keine Verbindungen angenommen werden: ";
    switch (error) {
    case EADDRINUSE:
        return failed + "der Port ist schon von einem anderen Programm belegt." + kRetrying;
    case EACCES:
    case EPERM:
        return failed + "Ports unter 1024 sind dem Systemverwalter vorbehalten; bitte einen Port ab 1024 wählen." +
               kRetrying;
    case EADDRNOTAVAIL:
        return failed + "die Adresse gehört nicht zu diesem Rechner (0.0.0.0 oder [::] steht für alle)." + kRetrying;
    default:
        return failed + platform::Status(error).text() + "." + kRetrying;
    }
}

}  // namespace

std::string DescribeNetworkReport(const platform::NetworkReport& report) {
    using Kind = platform::NetworkReport::Kind;
    switch (report.kind) {
    case Kind::Connected:
        return "Verbunden mit " + report.peer + ".";
    case Kind::Lost:
        return lostConnection(report.peer, report.error);
    case Kind::ConnectFailed:
        return connectFailure(report.peer, report.error);
    case Kind::NameNotFound:
        return "Der Rechnername von " + report.peer + " ist unbekannt (Schreibweise prüfen)." + kRetrying;
    case Kind::LookupFailed:
        // An error of 0 is worded as no name server answering; any other error gets the platform's
        // text.
        return "Der Rechnername von " + report.peer + " lässt sich nicht auflösen: " +
               (report.error == 0 ? std::string("kein Namensserver antwortet")
                                  : platform::Status(report.error).text()) +
               "." + kRetrying;
    case Kind::Listening:
        return "Warte auf Verbindungen an " + report.peer + ".";
    case Kind::ListenFailed:
        return listenFailure(report.peer, report.error);
    case Kind::PeerRefused:
        return "Verbindung von " + report.peer + " abgewiesen: die Adresse steht nicht in der Liste allow=.";
    case Kind::PeerReplaced:
        return "Die Verbindung mit " + report.peer + " ist durch eine neuere Verbindung abgelöst.";
    case Kind::RefusalsUnnamed:
        // The count in the text is the constant kRefusedPeersNamed, not the number of refusals
        // reported.
        return "An " + report.peer + " wurden Verbindungen von " +
               std::to_string(platform::NetworkLine::kRefusedPeersNamed) +
               " Adressen außerhalb der Liste allow= abgewiesen; weitere werden ebenfalls abgewiesen, aber nicht mehr "
               "gemeldet.";
    }
    // Reached only for a kind value outside the listed cases, which gets an empty line.
    return {};
}
