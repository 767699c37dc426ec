// Phone books as CSV, the way spreadsheets, address books and telephone
// systems export them: comma, semicolon or tab between the fields, quoted
// fields, UTF-8 (with or without byte order mark) or Windows-1252, and a
// header row naming the columns in German or English ("Name", "Vorname",
// "Zweiter Vorname", "Nachname", "Firma", "Telefon", "Mobiltelefon",
// "Haupttelefon", "ISDN", "Pager", "Business Phone", "Callback",
// "Phone 1 - Value" ...).
#pragma once

#include "phonebook/PhoneBookEntry.h"

#include <string_view>

// Hands each row with a name and a number to `sink`. The name is the full
// name column's, else given, middle and family name, else the company; the
// numbers are those of every number column (a cell may hold several,
// separated by "," ";" "|" or ":::"). Without a header row that names them,
// a row's first field that is no number is the name and the fields that are
// numbers are its numbers. False when the bytes are no table: no header row
// names its columns, no row has a name and a number, and the rows are not
// of text with the same number of fields (random bytes, prose).
bool ParsePhoneBookCsv(std::string_view bytes, const TPhoneBookSink& sink);
