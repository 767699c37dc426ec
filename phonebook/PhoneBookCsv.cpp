/*
 * Reads CSV-like exports into phone book entries. parseUtf8 takes the delimiter from a leading
 * "sep=" line or from the first line's most frequent separator, then splits the text into records
 * with CsvReader. If the first non-blank record names both a name column and a number column, it
 * is treated as a header and later rows are read by column role. Otherwise every row is read by
 * content. Rows that give both a name and a number go to the sink, and the return value says
 * whether the text looked like a table at all. Input that is not UTF-8 is converted before
 * parsing.
 */
#include "phonebook/PhoneBookCsv.h"

#include "phonebook/PhoneBookText.h"
#include "phonebook/PhoneNumber.h"
#include "rtl/AsciiText.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Records of fields. A quote opens a quoted field only at the field's
// start; a stray one elsewhere is taken as it is, and a quoted field that
// never closes runs to the end of the file.
class CsvReader {
public:
    CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    // A record ends at a line end or at the end of the text. An empty line gives one empty field,
    // which parseUtf8 skips as blank.
    bool next(std::vector<std::string>& fields) {
        fields.clear();
        if (pos_ >= text_.size())
            return false;
        for (;;) {
            fields.push_back(field());
            if (pos_ < text_.size() && text_[pos_] == delimiter_) {
                ++pos_;
                continue;
            }
            skipLineEnd();
            return true;
        }
    }

private:
    std::string field() {
        std::string value;
        // Text after the closing quote, up to the delimiter, is appended: "a"b reads as ab.
        if (pos_ < text_.size() && text_[pos_] == '"')
            readQuoted(value);
        while (pos_ < text_.size() && text_[pos_] != delimiter_ && !isLineEnd(text_[pos_]))
            value += text_[pos_++];
        return value;
    }

    void readQuoted(std::string& value) {
        ++pos_;
        for (;;) {
            const size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) {
                value += text_.substr(pos_);
                pos_ = text_.size();
                return;
            }
            value += text_.substr(pos_, quote - pos_);
            pos_ = quote + 1;
            // A doubled quote inside a quoted field stands for one quote; a single quote closes
            // the field.
            if (pos_ >= text_.size() || text_[pos_] != '"')
                return;
            value += '"';
            ++pos_;
        }
    }

    void skipLineEnd() {
        // CRLF, a lone CR or a lone LF each end one record.
        if (pos_ < text_.size() && text_[pos_] == '\r')
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
    }

    std::string_view text_;
    char delimiter_;
    size_t pos_ = 0;
};

// The separator that the first line uses most, outside quotes; a comma
// where it uses none. Spreadsheets may name it first: "sep=;".
char detectDelimiter(std::string_view& text) {
    // The fifth byte is the named delimiter. The "sep=" line and its line end (CRLF counts as two
    // bytes) are removed, clamped for a text that is just "sep=" plus one byte.
    if (text.size() >= 5 && rtl::sameTextIgnoringCase(text.substr(0, 4), "sep=") &&
        (text.size() == 5 || isLineEnd(text[5]))) {
        const char named = text[4];
        text.remove_prefix(std::min(text.size(), text.compare(5, 2, "\r\n") == 0 ? size_t(7) : size_t(6)));
        return named;
    }
    std::array<size_t, 3> counts{};
    const std::string_view candidates = ";,\t";
    bool quoted = false;
    // Inside quotes a line break does not end the first line, and separators do not count.
    for (size_t i = 0; i < text.size() && (quoted || !isLineEnd(text[i])); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (const size_t which = candidates.find(text[i]); !quoted && which != std::string_view::npos)
            ++counts[which];
    }
    const auto most = std::ranges::max_element(counts);
    // max_element returns the first of equal counts, so "Name;Telefon, privat" (one ";" and one
    // ",") picks ";".
    return *most == 0 ? ',' : candidates[static_cast<size_t>(most - counts.begin())];
}

enum class Column { Other, FullName, FirstName, MiddleName, LastName, Company, Number };

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowerTrimmed(std::string_view text) {
    std::string lower(trimmed(text));
    std::ranges::transform(lower, lower.begin(), rtl::asciiLower);
    return lower;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, text) != names.end();
}

// Words of lower-case ASCII letters and digits; any other byte of UTF-8 counts as a
// letter, so that "geschäftlich" stays one word.
std::vector<std::string_view> wordsOf(std::string_view lowerText) {
    std::vector<std::string_view> words;
    size_t start = 0;
    // The loop runs one past the end, reading a space there, so the last word is flushed: "phone 1
    // - value" gives phone, 1, value.
    for (size_t i = 0; i <= lowerText.size(); ++i) {
        const auto c = static_cast<unsigned char>(i < lowerText.size() ? lowerText[i] : ' ');
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
        if (!letter) {
            if (i > start)
                words.push_back(lowerText.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

// "Telefon geschäftlich", "Mobiltelefon", "Haupttelefon", "Business Phone",
// "Phone 1 - Value", "Rufnummer", "Durchwahl": a number column; "Phone 1 -
// Type" is not, nor is "Kundennummer".
bool namesNumberColumn(const std::string& header) {
    // Exact short names are checked before the word test below.
    if (isOneOf(header, {"nummer", "number", "nr", "nr.", "no."}))
        return true;
    // Outlook's number columns whose names say nothing of a telephone.
    if (isOneOf(header, {"isdn", "pager", "callback", "rückmeldung"}))
        return true;
    const std::vector<std::string_view> words = wordsOf(header);
    const auto describesNumber = [](std::string_view word) {
        return isOneOf(word, {"type", "typ", "art", "label", "kategorie", "category"});
    };
    // A word that describes a number rules the column out: "phone 1 - type" has "type".
    if (std::ranges::any_of(words, describesNumber))
        return false;
    return std::ranges::any_of(words, [](std::string_view word) {
        for (const std::string_view stem :
             {"tel", "phone", "mobil", "handy", "fax", "rufnummer", "durchwahl", "nebenstelle", "cell"}) {
            if (word.starts_with(stem))
                return true;
        }
        // Catches compounds such as "haupttelefon"; "kundennummer" matches no stem and is not the
        // exact "nummer", so it stays Other.
        return word.ends_with("telefon");
    });
}

Column classify(std::string_view cell) {
    // Lower-casing is ASCII only, so the listed names with umlauts are written as they appear in
    // lower case.
    const std::string header = lowerTrimmed(cell);
    if (isOneOf(header, {"name", "anzeigename", "display name", "full name", "vollständiger name", "kontakt",
                         "kontaktname", "contact", "contact name", "teilnehmer"}))
        return Column::FullName;
    if (isOneOf(header, {"vorname", "first name", "firstname", "given name"}))
        return Column::FirstName;
    if (isOneOf(header, {"zweiter vorname", "weitere vornamen", "middle name", "additional name"}))
        return Column::MiddleName;
    if (isOneOf(header, {"nachname", "familienname", "zuname", "last name", "lastname", "family name", "surname"}))
        return Column::LastName;
    if (isOneOf(header, {"firma", "firmenname", "unternehmen", "organisation", "company", "company name",
                         "organization", "organisation name", "organization name"}))
        return Column::Company;
    return namesNumberColumn(header) ? Column::Number : Column::Other;
}

// The roles of a header row's columns, or nullopt when the row names no
// name column and no number column: then it is no header.
std::optional<std::vector<Column>> headerColumns(const std::vector<std::string>& cells) {
    std::vector<Column> columns;
    for (const std::string& cell : cells)
        columns.push_back(classify(cell));
    const bool hasNumber = std::ranges::find(columns, Column::Number) != columns.end();
    // Any role other than Other and Number counts as a name column.
    const bool hasName =
        std::ranges::any_of(columns, [](Column c) { return c != Column::Other && c != Column::Number; });
    if (!hasNumber || !hasName)
        return std::nullopt;
    return columns;
}

// A spreadsheet's way to keep leading zeros: ="030 1234567".
std::string_view withoutFormulaQuotes(std::string_view number) {
    // `="030 1234567"` becomes `030 1234567`.
    if (number.starts_with('='))
        number.remove_prefix(1);
    if (number.size() >= 2 && number.front() == '"' && number.back() == '"')
        number = number.substr(1, number.size() - 2);
    return number;
}

void addNumbersOf(std::string_view cell, std::vector<std::string>& numbers) {
    size_t start = 0;
    // The cell is split at , ; | : CR and LF; running one past the end flushes the last piece:
    // "030 1, 0171 2" gives two numbers.
    for (size_t i = 0; i <= cell.size(); ++i) {
        if (i < cell.size() && std::string_view(",;|:\r\n").find(cell[i]) == std::string_view::npos)
            continue;
        const std::string_view number = trimmed(withoutFormulaQuotes(trimmed(cell.substr(start, i - start))));
        if (!number.empty())
            numbers.emplace_back(number);
        start = i + 1;
    }
}

// Digits, "+" and what separates the groups of a written number, and at
// least one digit.
bool looksLikeNumber(std::string_view cell) {
    cell = withoutFormulaQuotes(trimmed(cell));
    bool anyDigit = false;
    while (!cell.empty()) {
        // A separator span is skipped whole; any other byte must be "+" or a digit.
        const size_t separator = NumberSeparatorLength(cell);
        if (separator == 0 && cell.front() != '+' && !isDigit(cell.front()))
            return false;
        anyDigit = anyDigit || isDigit(cell.front());
        cell.remove_prefix(std::max<size_t>(separator, 1));
    }
    return anyDigit;
}

TPhoneBookEntry entryByHeader(const std::vector<std::string>& cells, const std::vector<Column>& columns) {
    std::string full, first, middle, last, company;
    TPhoneBookEntry entry;
    // Cells beyond the header's columns are ignored, and columns beyond a short row are left
    // unread.
    for (size_t i = 0; i < std::min(cells.size(), columns.size()); ++i) {
        // The first column of a role that gives a non-empty name wins.
        const auto keepFirst = [&](std::string& kept) {
            if (kept.empty())
                kept = phonebook::oneLineName(cells[i]);
        };
        switch (columns[i]) {
        case Column::FullName:
            keepFirst(full);
            break;
        case Column::FirstName:
            keepFirst(first);
            break;
        case Column::MiddleName:
            keepFirst(middle);
            break;
        case Column::LastName:
            keepFirst(last);
            break;
        case Column::Company:
            keepFirst(company);
            break;
        case Column::Number:
            addNumbersOf(cells[i], entry.Numbers);
            break;
        case Column::Other:
            break;
        }
    }
    const std::string givenMiddleFamily = phonebook::oneLineName(first + " " + middle + " " + last);
    // A full name takes precedence, then given, middle and family names joined, then the company.
    entry.Name = !full.empty() ? full : !givenMiddleFamily.empty() ? givenMiddleFamily : company;
    return entry;
}

TPhoneBookEntry entryByContent(const std::vector<std::string>& cells) {
    TPhoneBookEntry entry;
    for (const std::string& cell : cells) {
        // Every cell that looks like a number is taken as one; the first other cell that gives a
        // non-empty name becomes the name.
        if (looksLikeNumber(cell))
            entry.Numbers.emplace_back(trimmed(withoutFormulaQuotes(trimmed(cell))));
        else if (entry.Name.empty())
            entry.Name = phonebook::oneLineName(cell);
    }
    return entry;
}

bool isText(const std::string& cell) {
    return std::ranges::none_of(cell, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Text means no control byte other than tab, CR or LF, and no DEL.
        return (byte < ' ' && byte != '\t' && !isLineEnd(c)) || byte == 0x7F;
    });
}

// Whether the records make a table even where no header row names its
// columns and no row holds a number: at least two records, all of text and
// with the same number of fields, more than one.
class TableShape {
public:
    void add(const std::vector<std::string>& cells) {
        // Once irregular, always irregular. Each record's field count is compared with the record
        // before it.
        regular_ = regular_ && (records_ == 0 || cells.size() == fields_) && std::ranges::all_of(cells, isText);
        fields_ = cells.size();
        ++records_;
    }
    bool isTable() const { return regular_ && records_ >= 2 && fields_ >= 2; }

private:
    bool regular_ = true;
    size_t records_ = 0;
    size_t fields_ = 0;
};

bool parseUtf8(std::string_view text, const TPhoneBookSink& sink) {
    const char delimiter = detectDelimiter(text);
    CsvReader reader(text, delimiter);
    std::vector<std::string> cells;
    std::optional<std::vector<Column>> columns;
    TableShape shape;
    bool firstRecord = true;
    bool anyEntry = false;
    while (reader.next(cells)) {
        // Blank records neither count toward the shape nor can be taken as the header.
        if (std::ranges::all_of(cells, [](const std::string& cell) { return trimmed(cell).empty(); }))
            continue;
        shape.add(cells);
        // Only the first non-blank record is tested as a header; if it is not one, it is read as
        // data as well.
        if (firstRecord) {
            firstRecord = false;
            columns = headerColumns(cells);
            if (columns)
                continue;
        }
        TPhoneBookEntry entry = columns ? entryByHeader(cells, *columns) : entryByContent(cells);
        // Only entries with both a name and a number reach the sink.
        if (!entry.Name.empty() && !entry.Numbers.empty()) {
            sink(std::move(entry));
            anyEntry = true;
        }
    }
    // A header, any entry, or a regular table shape counts as known CSV, so a list of names with
    // no numbers still counts.
    return columns.has_value() || anyEntry || shape.isTable();
}

}  // namespace

bool ParsePhoneBookCsv(std::string_view bytes, const TPhoneBookSink& sink) {
    bytes = phonebook::withoutUtf8Bom(bytes);
    // Valid UTF-8 is parsed in place; anything else is converted first, into a string that lives
    // until parsing ends.
    if (phonebook::isValidUtf8(bytes))
        return parseUtf8(bytes, sink);
    const std::string text = phonebook::toUtf8(bytes);
    return parseUtf8(text, sink);
}
