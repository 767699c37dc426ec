/*
 * Looks up the book's names for the numbers in a line of the list, after converting it to bytes,
 * and joins them with newlines.
 */
#include "calls/CallerTip.h"

#include "phonebook/PhoneBook.h"
#include "rtl/Cp1252.h"

#include <QStringList>

QString CallerTip(const TPhoneBook& book, QStringView lineText) {
    if (book.Empty())
        return {};
    QStringList names;
    for (const std::string& name : book.NamesInLine(rtl::listTextToBytes(lineText)))
        names += QString::fromStdString(name);
    return names.join(u'\n');
}
