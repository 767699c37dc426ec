#include "calls/CallerTip.h"

#include "calls/XMemo.h"
#include "logger/PhoneBook.h"

#include <QStringList>

QString CallerTip(const TPhoneBook& book, QStringView lineText) {
    if (book.Empty())
        return {};
    QStringList names;
    for (const std::string& name : book.NamesInLine(listTextToBytes(lineText)))
        names += QString::fromStdString(name);
    return names.join(u'\n');
}
