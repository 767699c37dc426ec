/*
 * Builds the German message texts of the user-facing exceptions. Each constructor passes its
 * finished message to the base, which returns it as what().
 */
#include "rtl/Errors.h"

#include <cerrno>

namespace {

// The one place where an errno becomes a message. Codes without a text of
// their own are shown by number.
std::string inOutErrorMessage(int errorCode) {
    // Gives "access denied" for EACCES and EPERM and "invalid file name" for ENOENT and ENOTDIR.
    // Any other code gets a generic input/output error with the number appended, e.g. "E/A-Fehler
    // 28".
    switch (errorCode) {
    case EACCES:
    case EPERM:
        return "Dateizugriff verweigert";
    case ENOENT:
    case ENOTDIR:
        return "Ungültiger Dateiname";
    default:
        return "E/A-Fehler " + std::to_string(errorCode);
    }
}

}  // namespace

EIniFileException::EIniFileException(const std::string& fileName)
    : Exception("In " + fileName + " kann nicht geschrieben werden") {}

EIniValueRefused::EIniValueRefused(const std::string& section, const std::string& key)
    : Exception("Der Wert von " + key + " im Abschnitt [" + section +
                "] enthält einen Zeilenumbruch und kann nicht in der Einstellungsdatei gespeichert werden; dort "
                "bleibt der bisherige Wert.") {}

EFOpenError::EFOpenError(const std::string& fileName)
    : Exception("Datei " + fileName + " kann nicht geöffnet werden") {}

EFCreateError::EFCreateError(const std::string& fileName)
    : Exception("Datei " + fileName + " kann nicht erstellt werden") {}

EWriteError::EWriteError(const std::string& fileName)
    : Exception("Datei " + fileName + " kann nicht geschrieben werden") {}

// The errno is kept beside the message so callers can act on the code without parsing the text.
EInOutError::EInOutError(int errorCode) : Exception(inOutErrorMessage(errorCode)), FErrorCode(errorCode) {}

EFileNotFound::EFileNotFound() : Exception("Datei nicht gefunden") {}

// An errorCode of 0 chooses the no-number-found text; any other code chooses the read-failure text
// with the errno message. Both end with the note that callers are reported without names.
EPhoneBookError::EPhoneBookError(const std::string& fileName, int errorCode)
    : Exception((errorCode == 0
                     ? "Im Telefonbuch " + fileName + " ist keine Rufnummer zu finden"
                     : "Das Telefonbuch " + fileName + " kann nicht gelesen werden: " + inOutErrorMessage(errorCode)) +
                ". Anrufer werden ohne Namen gemeldet.") {}

ECommandTooLong::ECommandTooLong(size_t maxLength)
    : Exception("Der Befehlsstring ist zu lang; erlaubt sind höchstens " + std::to_string(maxLength) + " Zeichen") {}
