// vCard files as address books and phones export them: versions 2.1, 3.0
// and 4.0, folded lines, quoted-printable values and declared character
// sets (2.1), grouped properties ("item1.TEL"), several TEL per card and
// "tel:" URIs (4.0).
#pragma once

#include "phonebook/PhoneBookEntry.h"

#include <string>
#include <string_view>
#include <vector>

// Hands each card that has a name and a number to `sink`: the name from
// FN, else N, else ORG; the numbers from every TEL, as written. Anything
// malformed is passed over; a card the file does not end is taken as it is.
// Returns the character sets declared for these properties that cannot be
// read as meant (their values are read as Windows-1252), each once.
std::vector<std::string> ParseVCards(std::string_view bytes, const TPhoneBookSink& sink);
