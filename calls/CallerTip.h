// Who called: the phone book's names for the numbers in a line of the calls
// list, as the line's tooltip shows them.
#pragma once

#include <QString>
#include <QStringView>

class TPhoneBook;

// The names for the numbers in `lineText` (the line as the list shows it),
// one a line, in the order the line names them; empty when the book knows
// none of them.
QString CallerTip(const TPhoneBook& book, QStringView lineText);
