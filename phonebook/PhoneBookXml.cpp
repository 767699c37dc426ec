/*
 * Reads the router's XML export with QXmlStreamReader, one contact at a time, and passes each
 * contact that has a name and a number to the sink. readContact, readName and readNumbers each
 * consume exactly the element the reader stands on.
 */
#include "phonebook/PhoneBookXml.h"

#include "phonebook/PhoneBookText.h"

#include <QXmlStreamReader>

namespace {

std::string elementText(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
}

void readName(QXmlStreamReader& xml, std::string& name) {
    while (xml.readNextStartElement()) {
        // Only the first realName is used; later ones are skipped.
        if (xml.name() == u"realName" && name.empty())
            name = phonebook::oneLineName(elementText(xml));
        else
            xml.skipCurrentElement();
    }
}

void readNumbers(QXmlStreamReader& xml, std::vector<std::string>& numbers) {
    while (xml.readNextStartElement()) {
        if (xml.name() != u"number") {
            xml.skipCurrentElement();
        } else if (std::string number = elementText(xml); !number.empty()) {
            numbers.push_back(std::move(number));
        }
    }
}

TPhoneBookEntry readContact(QXmlStreamReader& xml) {
    TPhoneBookEntry entry;
    // readNextStartElement returns false at the end tag of the current element, so the reader is
    // left just after the contact.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"person")
            readName(xml, entry.Name);
        else if (xml.name() == u"telephony")
            readNumbers(xml, entry.Numbers);
        else
            xml.skipCurrentElement();
    }
    return entry;
}

}  // namespace

bool ParsePhoneBookXml(std::string_view bytes, const TPhoneBookSink& sink) {
    // Decoded here, like the other formats: a QString makes the reader
    // ignore the encoding the declaration names. Blank lines before the
    // declaration, which XML forbids, are forgiven.
    const std::string_view text = phonebook::withoutLeadingBlanks(phonebook::withoutUtf8Bom(bytes));
    QXmlStreamReader xml(QString::fromStdString(phonebook::toUtf8(text)));
    // The root is checked before anything is handed on, so a false return means the sink was never
    // called.
    if (!xml.readNextStartElement() || xml.name() != u"phonebooks")
        return false;
    while (!xml.atEnd()) {
        // Contacts are found at any depth. After a parse error atEnd turns true, which ends the
        // loop, and a contact broken off is still handed on if it has a name and a number.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"contact")
            continue;
        TPhoneBookEntry entry = readContact(xml);
        if (!entry.Name.empty() && !entry.Numbers.empty())
            sink(std::move(entry));
    }
    return true;
}
