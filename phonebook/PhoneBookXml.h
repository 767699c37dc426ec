// The home router's phone book as it exports it: XML under a <phonebooks>
// root, one <contact> per person with the name in <person><realName> and
// the numbers, of whatever type, in <telephony><number>.
#pragma once

#include "phonebook/PhoneBookEntry.h"

#include <string_view>

// Hands each contact that has a name and a number to `sink`; a contact the
// file breaks off in is taken as far as it goes. The text is read as UTF-8
// where valid, else as Windows-1252, whatever the declaration names. False,
// and nothing handed, when the root element is not <phonebooks>.
bool ParsePhoneBookXml(std::string_view bytes, const TPhoneBookSink& sink);
