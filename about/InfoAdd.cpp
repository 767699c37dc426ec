/*
 * Builds the fixed list of help paragraphs that the about box turns into info pages, one page per
 * entry and in list order. A CR inside an entry marks a line break, which the page label turns
 * into a newline.
 */
#include "about/InfoAdd.h"

#include "about/AboutLinks.h"

// The constructor appends to the list itself. Its order is therefore the order in which the pages
// follow the dialog's own designer pages.
TInfoAdds::TInfoAdds() {
    // The host comes from the shared links header, so the paragraph that names it contains exactly
    // the text that AddInfoPage searches for. That page then becomes clickable.
    const QString secondSite = QString::fromLatin1(kSecondSiteHost);
    *this << QStringLiteral(
                 "Marbelin schreibt mit, was die Telefonanlage an der seriellen Schnittstelle "
                 "meldet.\r\rBlättern: Bild auf und Bild ab.")
          << QStringLiteral(
                 "Die Anrufdatei ist reiner Text: alles, was das Gerät sendet, Byte für Byte, "
                 "dazu die selbst eingegebenen Befehle.")
          << QStringLiteral(
                 "Sie liegt neben der Einstellungsdatei und heißt wie diese, mit der Endung "
                 ".txt. Im Anruffenster lässt sich eine andere wählen.")
          << QStringLiteral(
                 "Ganzzeilenmodus: Mit FullLine=1 unter [General] kommt erst die fertige Zeile "
                 "in die Datei, nicht jedes Stück.")
          << QStringLiteral(
                 "Die Einstellungen stehen in Kalvorin.ini: nach -i, sonst neben dem Programm, "
                 "sonst unter\r~/.config/Hellwerk/Kalvorin/.")
          << QStringLiteral(
                 "Die Einstellungsdatei wird beim Beenden geschrieben. Vor Änderungen von Hand "
                 "Marbelin beenden!")
          << QStringLiteral(
                 "Im Abschnitt [Ports] zeigen COM1 bis COM9 auf Geräte, etwa\rCOM1=/dev/ttyUSB0."
                 "\rOhne Eintrag ist COM1 /dev/ttyS0.")
          << QStringLiteral(
                 "Ein Pfad unter /dev/serial/by-id/ trifft denselben USB-Adapter auch nach dem "
                 "Umstecken.")
          << QStringLiteral(
                 "Adapter abgezogen? Marbelin wartet und öffnet die Schnittstelle mit denselben "
                 "Werten wieder, sobald er zurück ist.")
          << QStringLiteral(
                 "Geht die Schnittstelle beim Start nicht auf, kommt der Einstellungsdialog. "
                 "Abbrechen: weiter ohne Schnittstelle.")
          << QStringLiteral(
                 "Zugriff auf die Schnittstelle braucht die Gruppe dialout. Danach einmal ab- "
                 "und wieder anmelden.")
          << QStringLiteral(
                 "Doppelklick auf das Symbol öffnet das Anruffenster; neue Zeilen erscheinen "
                 "dort sofort.")
          << QStringLiteral(
                 "Befehle im Anruffenster gehen Zeichen für Zeichen ans Gerät, 20 ms Pause nach "
                 "jedem, ohne Zeilenende.")
          << QStringLiteral(
                 "Mitlaufen ab der Anmeldung: Kalvorin.desktop nach\r~/.config/autostart "
                 "verlinken.")
          << QStringLiteral("Mehr über Telefonanlagen und ihre Meldungen: %1").arg(secondSite)
          << QStringLiteral(
                 "Üblich sind 38400 Baud, 8 Datenbits, 1 Stoppbit, keine Parität. Das Gerät "
                 "bestimmt, was gilt.");
}

// A namespace-scope const object: its constructor runs during static initialisation, before main,
// and the list is only read afterwards.
const TInfoAdds InfoAdds;
