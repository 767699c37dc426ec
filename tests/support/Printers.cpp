/*
 * Turns a QString and a NetworkReport into readable text for gtest failure messages. A report
 * prints as its kind's name, then its error when it is nonzero, and its peer in quotes.
 */
#include "tests/support/Printers.h"

#include "platform/NetworkLine.h"

#include <QString>

#include <cstring>
#include <string>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace platform {
namespace {

const char* kindName(NetworkReport::Kind kind) {
    using Kind = NetworkReport::Kind;
    switch (kind) {
    case Kind::Connected:
        return "Connected";
    case Kind::Lost:
        return "Lost";
    case Kind::ConnectFailed:
        return "ConnectFailed";
    case Kind::NameNotFound:
        return "NameNotFound";
    case Kind::LookupFailed:
        return "LookupFailed";
    case Kind::Listening:
        return "Listening";
    case Kind::ListenFailed:
        return "ListenFailed";
    case Kind::PeerRefused:
        return "PeerRefused";
    case Kind::PeerReplaced:
        return "PeerReplaced";
    case Kind::RefusalsUnnamed:
        return "RefusalsUnnamed";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "?";
}

}  // namespace

void PrintTo(const NetworkReport& report, std::ostream* out) {
    *out << '{' << kindName(report.kind) << ", ";
    // strerrorname_np gives the errno's symbolic name or null; an error of 0 prints nothing, a
    // named one prints as e.g. ECONNREFUSED, and an unnamed one as its number.
    if (const char* name = strerrorname_np(report.error); report.error != 0)
        *out << (name != nullptr ? name : std::to_string(report.error)) << ", ";
    *out << '"' << report.peer << "\"}";
}

}  // namespace platform
