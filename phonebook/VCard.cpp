/*
 * ParseVCards walks the bytes line by line, and each line that is not folded and has a colon
 * outside quotes becomes a PropertyHead. CardReader sorts these heads into the BEGIN and END of a
 * card or into properties. It counts how deep the current line sits, so that cards embedded by
 * AGENT are passed over. It also pulls in each property's folded lines and quoted-printable soft
 * breaks. Only TEL, FN, N and ORG of the outermost card reach Card, which converts them to UTF-8
 * under the declared charset. At END, at the next BEGIN or at the end of input, Card hands on a
 * named entry with numbers and clears itself.
 */
#include "phonebook/VCard.h"

#include "phonebook/PhoneBookText.h"
#include "rtl/AsciiText.h"

#include <algorithm>
#include <vector>

namespace {

using rtl::sameTextIgnoringCase;

// More are no address book's doing; each would be one more line on stderr.
constexpr size_t kMaxUnknownCharsets = 8;

// Physical lines, each ended by CR LF, LF or CR.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // A text that ends in a line break gives no empty last line: after "a\n", pos_ is 2, the size.
    bool atEnd() const { return pos_ >= text_.size(); }
    std::string_view peek() const { return lineAt(pos_, nullptr); }
    std::string_view next() { return lineAt(pos_, &pos_); }

private:
    // Scans to the first CR or LF. With `after`, it steps past "\r\n" as one break, or past a lone
    // CR or LF: "a\n\rb" gives "a", an empty line, then "b".
    std::string_view lineAt(size_t pos, size_t* after) const {
        size_t end = pos;
        while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n')
            ++end;
        if (after != nullptr) {
            *after = end;
            if (end < text_.size())
                *after += text_.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        }
        return text_.substr(pos, end - pos);
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Such a line carries on the value of the property above it. wholeValue consumes these lines, and
// ParseVCards skips any it meets itself.
bool isFolded(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// Where `separator` stands outside double quotes, or npos.
size_t findOutsideQuotes(std::string_view text, char separator, size_t from = 0) {
    // Each '"' toggles the state, so one unbalanced quote hides every later separator; readHead
    // then finds no colon and the line is skipped.
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// A property's first line: "[group.]NAME[;param...]:value".
struct PropertyHead {
    std::string_view name;
    bool quotedPrintable = false;
    std::string_view charset;
    std::string_view value;  // as far as the first line goes
};

// Handles "CHARSET=x", "ENCODING=QUOTED-PRINTABLE" and the bare 2.1 form "QUOTED-PRINTABLE", which
// has no '=' and so an empty key. Other parameters, such as TYPE, are ignored.
void readParameter(std::string_view parameter, PropertyHead& head) {
    const size_t equals = parameter.find('=');
    const std::string_view key = equals == std::string_view::npos ? std::string_view() : parameter.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? parameter : parameter.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (sameTextIgnoringCase(key, "CHARSET"))
        head.charset = value;
    else if ((key.empty() || sameTextIgnoringCase(key, "ENCODING")) && sameTextIgnoringCase(value, "QUOTED-PRINTABLE"))
        head.quotedPrintable = true;
}

// "item1.TEL;TYPE=CELL:+49 30 1" gives the name "TEL" (the group is cut at the last dot), the
// parameter "TYPE=CELL" and the value "+49 30 1". A line with no colon outside quotes gives false.
bool readHead(std::string_view line, PropertyHead& head) {
    const size_t colon = findOutsideQuotes(line, ':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view nameAndParameters = line.substr(0, colon);
    size_t semicolon = findOutsideQuotes(nameAndParameters, ';');
    head.name = nameAndParameters.substr(0, semicolon);
    if (const size_t dot = head.name.rfind('.'); dot != std::string_view::npos)
        head.name.remove_prefix(dot + 1);
    while (semicolon != std::string_view::npos) {
        const size_t next = findOutsideQuotes(nameAndParameters, ';', semicolon + 1);
        // For the last parameter, next is npos, so the length is huge and substr takes the rest of
        // the text.
        readParameter(nameAndParameters.substr(semicolon + 1, next - std::min(next, semicolon + 1)), head);
        semicolon = next;
    }
    head.value = line.substr(colon + 1);
    return true;
}

// Accepts digits in either case and gives -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = rtl::asciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "=XX" as the byte XX; a "=" not followed by two hex digits stays.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The "=" needs two more characters that are hex digits: "=4A" becomes the byte 74. A "=4"
        // at the end, or "=ZZ", copies the "=" and goes on.
        const int high = i + 2 < text.size() && text[i] == '=' ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The pieces of a structured value between unescaped `separator`s.
std::vector<std::string_view> splitUnescaped(std::string_view value, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash skips the next character, so "\;" splits nothing. The escapes stay in the
        // pieces for unescapeText. There is always at least one piece: "a;" gives "a" and "".
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(value.substr(std::min(start, value.size())));
    return pieces;
}

// "\," "\;" "\\" and "\n" as what they stand for. An unescaped comma
// separates the values of a list (in the parts of N: "Hans,Peter") and
// becomes `unescapedComma`; elsewhere many writers leave a comma of the
// text unescaped ("FN:Müller, Hans"), and it stays.
std::string unescapeText(std::string_view text, char unescapedComma) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "\n" becomes a space rather than a line break, so a name stays on one line. A lone
        // backslash at the end is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            plain += c == 'n' || c == 'N' ? ' ' : c;
        } else {
            plain += text[i] == ',' ? unescapedComma : text[i];
        }
    }
    return plain;
}

// Empty parts drop out with their glue: {"", "John", "", "Smith", ""} joined by " " gives "John
// Smith".
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view glue) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += glue;
        joined += part;
    }
    return joined;
}

class Card {
public:
    void take(const PropertyHead& head, const std::string& value) {
        // Unescapes, converts from the declared charset to UTF-8, then passes the result through
        // oneLineName. text keeps unescaped commas; listText turns them into spaces.
        const auto decoded = [&](std::string_view raw, char unescapedComma) {
            return phonebook::oneLineName(phonebook::toUtf8(unescapeText(raw, unescapedComma), head.charset));
        };
        const auto text = [&](std::string_view raw) { return decoded(raw, ','); };
        const auto listText = [&](std::string_view raw) { return decoded(raw, ' '); };
        // TEL values are only converted, not unescaped; empty ones are dropped. FN, N and ORG each
        // fill their field only while it is empty.
        if (sameTextIgnoringCase(head.name, "TEL")) {
            if (!value.empty())
                numbers_.push_back(phonebook::toUtf8(value, head.charset));
        } else if (sameTextIgnoringCase(head.name, "FN") && fullName_.empty()) {
            fullName_ = text(value);
        } else if (sameTextIgnoringCase(head.name, "N") && structuredName_.empty()) {
            // Family; Given; Additional; Prefix; Suffix, written Prefix Given Additional Family Suffix.
            std::vector<std::string> parts;
            for (const std::string_view part : splitUnescaped(value, ';'))
                parts.push_back(listText(part));
            // Pads to five parts, so "Smith;John" reads as Family "Smith", Given "John" and comes
            // out as "John Smith".
            parts.resize(std::max<size_t>(parts.size(), 5));
            structuredName_ = joinNonEmpty({parts[3], parts[1], parts[2], parts[0], parts[4]}, " ");
        } else if (sameTextIgnoringCase(head.name, "ORG") && organisation_.empty()) {
            std::vector<std::string> parts;
            for (const std::string_view part : splitUnescaped(value, ';'))
                parts.push_back(text(part));
            // "Shop;Sales" becomes "Shop, Sales".
            organisation_ = joinNonEmpty(parts, ", ");
        }
    }

    void handTo(const TPhoneBookSink& sink) {
        // FN comes first, then N, then ORG. A card without a name or without a number is dropped,
        // and every path resets the card for the next one.
        std::string name = !fullName_.empty() ? fullName_ : !structuredName_.empty() ? structuredName_ : organisation_;
        if (!name.empty() && !numbers_.empty())
            sink(TPhoneBookEntry{std::move(name), std::move(numbers_)});
        *this = Card();
    }

private:
    std::string fullName_;
    std::string structuredName_;
    std::string organisation_;
    std::vector<std::string> numbers_;
};

// Must name the same properties that Card::take handles; other values are never kept.
bool isWanted(std::string_view name) {
    for (const std::string_view wanted : {"TEL", "FN", "N", "ORG"}) {
        if (sameTextIgnoringCase(name, wanted))
            return true;
    }
    return false;
}

bool namesVCard(std::string_view value) {
    // Trailing blanks and tabs are trimmed, so "BEGIN:VCARD " counts; leading ones are not.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return sameTextIgnoringCase(value, "VCARD");
}

// Walks the cards: which one is open, and how deep inside cards embedded
// by AGENT (2.1) the current line is.
class CardReader {
public:
    explicit CardReader(const TPhoneBookSink& sink) : sink_(sink) {}

    void property(const PropertyHead& head, LineCursor& lines) {
        // Every other property has its continuation lines consumed, even when it is not kept, so
        // that those lines are never read as heads.
        if (sameTextIgnoringCase(head.name, "BEGIN") && namesVCard(head.value)) {
            begin();
        } else if (sameTextIgnoringCase(head.name, "END") && namesVCard(head.value)) {
            end();
        } else {
            // Only depth 1 counts. Lines outside any card (depth 0) and those of an embedded card
            // (depth 2 or more) are not taken.
            const bool wanted = depth_ == 1 && isWanted(head.name);
            const std::string value = wholeValue(head, lines, wanted);
            if (wanted) {
                card_.take(head, value);
                noteCharset(head.charset);
            }
            // Set by an AGENT of the outermost card and cleared by the next property, so only a
            // BEGIN right after it opens an embedded card.
            agentPending_ = depth_ == 1 && sameTextIgnoringCase(head.name, "AGENT") && value.empty();
            return;
        }
        agentPending_ = false;
    }

    void finish() {
        if (depth_ > 0)
            card_.handTo(sink_);
    }

    const std::vector<std::string>& unknownCharsets() const { return unknownCharsets_; }

private:
    void noteCharset(std::string_view charset) {
        // An unknown charset is listed once, compared without case, up to kMaxUnknownCharsets.
        if (charset.empty() || phonebook::isKnownCharset(charset) || unknownCharsets_.size() >= kMaxUnknownCharsets)
            return;
        std::string name = phonebook::oneLineName(phonebook::toUtf8(charset));
        if (std::ranges::none_of(unknownCharsets_,
                                 [&](const std::string& named) { return sameTextIgnoringCase(named, name); }))
            unknownCharsets_.push_back(std::move(name));
    }

    void begin() {
        // For BEGIN, FN, AGENT:, BEGIN, FN, END, TEL, END: the second BEGIN goes to depth 2, its
        // FN is ignored, the first END steps back to 1, the TEL is taken and the last END hands
        // the card on.
        if (depth_ > 0 && agentPending_) {
            ++depth_;
            return;
        }
        finish();  // a card without END ends where the next one begins
        depth_ = 1;
    }

    void end() {
        // Only the outermost END hands the card on. A stray END at depth 0 leaves the depth at 0.
        if (depth_ == 1)
            card_.handTo(sink_);
        depth_ = std::max(0, depth_ - 1);
    }

    // The value with its folded lines and, when quoted-printable, its soft
    // line breaks; only a wanted one is kept.
    static std::string wholeValue(const PropertyHead& head, LineCursor& lines, bool wanted) {
        // A folded line loses its leading blank or tab. A quoted-printable line ending in "="
        // continues on the next line even when that line is not indented, and the "=" is dropped.
        // `last` tracks the newest piece, so the soft-break test looks at the line just added.
        std::string value;
        std::string_view last = head.value;
        if (wanted)
            value = head.value;
        for (;;) {
            if (!lines.atEnd() && isFolded(lines.peek())) {
                last = lines.next().substr(1);
            } else if (head.quotedPrintable && last.ends_with('=') && !lines.atEnd()) {
                if (wanted)
                    value.pop_back();
                last = lines.next();
            } else {
                break;
            }
            if (wanted)
                value += last;
        }
        // Decoding after joining lets an "=XX" split over two lines decode. A value that is not
        // wanted comes back empty.
        return head.quotedPrintable && wanted ? decodeQuotedPrintable(value) : value;
    }

    const TPhoneBookSink& sink_;
    std::vector<std::string> unknownCharsets_;
    Card card_;
    int depth_ = 0;
    bool agentPending_ = false;
};

}  // namespace

std::vector<std::string> ParseVCards(std::string_view bytes, const TPhoneBookSink& sink) {
    CardReader reader(sink);
    LineCursor lines(bytes);
    while (!lines.atEnd()) {
        // A fresh head for each line, since readParameter only ever sets quotedPrintable and
        // charset.
        PropertyHead head;
        const std::string_view line = lines.next();
        if (!isFolded(line) && readHead(line, head))
            reader.property(head, lines);
    }
    reader.finish();
    return reader.unknownCharsets();
}
