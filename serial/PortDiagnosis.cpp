#include "serial/PortDiagnosis.h"

#include "platform/Processes.h"
#include "platform/Result.h"
#include "platform/SystemInfo.h"

#include <cerrno>

namespace {

// "minicom (PID 4711), cat (PID 4712)"
std::string holderNames(const std::vector<platform::ProcessInfo>& holders) {
    std::string names;
    for (const platform::ProcessInfo& holder : holders) {
        if (!names.empty())
            names += ", ";
        names += (holder.name.empty() ? "?" : holder.name) + " (PID " + std::to_string(holder.pid) + ")";
    }
    return names;
}

std::string permissionRemedy(const std::string& devicePath) {
    const std::string group = platform::owningGroup(devicePath);
    if (group.empty() || group == "root")
        return "Keine Berechtigung für " + devicePath + ".";
    const std::string user = platform::userName();
    return "Keine Berechtigung für " + devicePath + ": der Benutzer " + (user.empty() ? "" : user + " ") +
           "muss Mitglied der Gruppe \"" + group + "\" sein (sudo adduser " + (user.empty() ? "<Benutzer>" : user) +
           " " + group + ", danach neu anmelden).";
}

}  // namespace

std::string DescribeOpenFailure(const std::string& devicePath, int error) {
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

std::string DescribeSharedDevice(const std::string& devicePath) {
    const auto holders = platform::processesHolding(devicePath);
    if (holders.empty())
        return {};
    return "Achtung: " + devicePath + " ist auch von " + holderNames(holders) +
           " geöffnet; empfangene Daten können dort landen und in der Anrufdatei fehlen.";
}
