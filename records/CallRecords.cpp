/*
 * Turns lines from a telephone device into TCallEvents. The readers are tried in turn: call
 * monitor, SMDR, Asterisk CSV and modem caller ID, or only the one the format selects. Lines that
 * no reader claims become TextLine events when the format allows. Call-monitor and modem records
 * span several lines, so state is kept between calls of Read. monitorCalls_ holds the calls under
 * way by id, bounded by kMaxCallsUnderWay, and modem_ holds the one modem call being assembled,
 * parted from the next by the clock and kRingGap. SMDR and Asterisk records each yield a call's
 * whole sequence of events from one line. EndOfStream announces a pending modem call and forgets
 * all state.
 */
#include "records/CallRecords.h"

#include "rtl/AsciiText.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// Drops ASCII whitespace at both ends and returns a view into the same text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits where `shape` has '9', the same character elsewhere.
bool hasShape(std::string_view text, std::string_view shape) {
    // substr of a shorter line gives a shorter view, so a line shorter than the shape is refused
    // here.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '9' ? !isDigit(text[i]) : text[i] != shape[i])
            return false;
    return true;
}

// Fields of a comma-separated record whose fields may be quoted ("" for a
// quote inside).
std::vector<std::string> splitQuoted(std::string_view text) {
    // Starts with one empty field, so "" gives one field and "a,,b" gives three. Quotes are
    // dropped and toggle quoting wherever they stand: `"a""b",c` gives `a"b` and `c`.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// "HH:MM:SS" (hours of any length) or a count of seconds; -1 when it is
// neither.
int seconds(std::string_view text) {
    int total = 0;
    int field = 0;
    int colons = 0;
    for (const char c : text) {
        if (c == ':') {
            // "1:02:03" gives (0+1)*60 = 60 at the first colon, (60+2)*60 = 3720 at the second,
            // and 3720 + 3 = 3723 at the end.
            total = (total + field) * 60;
            field = 0;
            ++colons;
        } else if (isDigit(c) && field < 100000000) {
            field = field * 10 + (c - '0');
        } else {
            return -1;
        }
    }
    // Refused: an empty text, one colon ("1:02"), more than two colons, or a trailing colon.
    if (text.empty() || (colons != 0 && colons != 2) || text.back() == ':')
        return -1;
    return total + field;
}

// The fields of a record split at `separator`, blanks trimmed; the count,
// or 0 when there are more than `fields` holds (the line is no such record).
template <size_t N>
size_t splitInto(std::string_view text, char separator, std::array<std::string_view, N>& fields) {
    // The last field is the whole rest of the text. "x;y;" gives three fields, the last one empty.
    // With more than N fields the result is 0.
    size_t count = 0;
    size_t from = 0;
    while (count < N) {
        const size_t at = text.find(separator, from);
        fields[count++] = trimmed(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return count;
        from = at + 1;
    }
    return 0;
}

TCallEvent event(TCallEvent::Kind kind, std::string callId) {
    TCallEvent made;
    made.kind = kind;
    made.callId = std::move(callId);
    return made;
}

}  // namespace

// The names come from LineFormatText, so the two functions stay in step.
TLineFormat LineFormatFromText(std::string_view text) {
    for (const TLineFormat format :
         {TLineFormat::Auto, TLineFormat::CallMonitor, TLineFormat::Modem, TLineFormat::Smdr, TLineFormat::Text})
        if (rtl::sameTextIgnoringCase(trimmed(text), LineFormatText(format)))
            return format;
    return TLineFormat::Auto;
}

const char* LineFormatText(TLineFormat format) {
    switch (format) {
    case TLineFormat::CallMonitor:
        return "callmonitor";
    case TLineFormat::Modem:
        return "modem";
    case TLineFormat::Smdr:
        return "smdr";
    case TLineFormat::Text:
        return "text";
    case TLineFormat::Auto:
        break;
    }
    return "auto";
}

// A null clock falls back to steady_clock. A supplied clock lets the ring gap be driven by hand.
TCallRecords::TCallRecords(TLineFormat format, Clock clock)
    : format_(format), clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

std::vector<TCallEvent> TCallRecords::Read(std::string_view line) {
    std::vector<TCallEvent> events;
    Read(line, events);
    return events;
}

void TCallRecords::Read(std::string_view line, std::vector<TCallEvent>& events) {
    // Cleared first, so a reused vector holds only this line's events. The first reader that
    // claims the line wins, in the order below.
    events.clear();
    if (trimmed(line).empty())
        return;
    const bool any = format_ == TLineFormat::Auto;
    if ((any || format_ == TLineFormat::CallMonitor) && readCallMonitor(line, events))
        return;
    // Asterisk's CSV is tried only when the line is no SMDR record.
    if ((any || format_ == TLineFormat::Smdr) && (readSmdr(line, events) || readAsterisk(line, events)))
        return;
    if ((any || format_ == TLineFormat::Modem) && readModem(line, events))
        return;
    // A caller-ID block ends with the first line that is none of it.
    if (modem_ && !modem_->announced && modem_->numberKnown)
        announceModemCall(events);
    // Any modem announcement comes before the TextLine event of the line that ended the block.
    if (any || format_ == TLineFormat::Text) {
        events.emplace_back();
        events.back().text = line;
    }
}

std::vector<TCallEvent> TCallRecords::EndOfStream() {
    std::vector<TCallEvent> events;
    if (modem_ && !modem_->announced && modem_->numberKnown)
        announceModemCall(events);
    // Both kinds of calls are forgotten, so records of a new stream never join calls of the old
    // one.
    modem_.reset();
    monitorCalls_.clear();
    return events;
}

// DD.MM.YY HH:MM:SS;RING;ID;CALLER;OWN;LINE;
// DD.MM.YY HH:MM:SS;CALL;ID;EXTENSION;OWN;CALLED;LINE;
// DD.MM.YY HH:MM:SS;CONNECT;ID;EXTENSION;NUMBER;
// DD.MM.YY HH:MM:SS;DISCONNECT;ID;SECONDS;
bool TCallRecords::readCallMonitor(std::string_view line, std::vector<TCallEvent>& events) {
    const std::string_view text = trimmed(line);
    // A line shorter than 18 characters gives a shorter view and fails the shape.
    if (!hasShape(text.substr(0, 18), "99.99.99 99:99:99;"))
        return false;
    std::array<std::string_view, 9> f;
    // More than nine fields give 0 and fall to the count check.
    const size_t count = splitInto(text, ';', f);
    if (count < 4)
        return false;
    const std::string_view kind = f[1];
    const std::string_view id = f[2];
    // The records end with ';', so a RING line splits into seven fields, the last one empty. RING
    // needs six fields and CALL needs seven.
    if ((kind == "RING" && count >= 6) || (kind == "CALL" && count >= 7)) {
        const bool outgoing = kind == "CALL";
        // starts = true resets the stored event when an id is reused.
        MonitorCall& call = monitorCall(id, true);
        call.answered = false;
        // Only an incoming call rings. This is what lets its end be reported as Missed later.
        call.rang = !outgoing;
        TCallEvent& e = call.event;
        e.kind = outgoing ? TCallEvent::Kind::DialingOut : TCallEvent::Kind::Ringing;
        e.outgoing = outgoing;
        e.number = outgoing ? f[5] : f[3];
        // An empty number marks an incoming call as withheld; an outgoing call is never marked
        // withheld.
        e.withheld = e.number.empty() && !outgoing;
        e.ownNumber = f[4];
        e.extension = outgoing ? f[3] : std::string_view();
        e.line = outgoing ? f[6] : f[5];
        e.time = f[0];
        e.durationSeconds = -1;
        // A copy is pushed, and the stored event is kept for CONNECT and DISCONNECT.
        events.push_back(e);
        return true;
    }
    if (kind != "CONNECT" && kind != "DISCONNECT")
        return false;
    // For an id not seen before, an entry is made with rang false, so its end is reported as
    // Ended.
    MonitorCall& call = monitorCall(id, false);
    TCallEvent& e = call.event;
    e.time = f[0];
    if (kind == "CONNECT") {
        call.answered = true;
        e.kind = TCallEvent::Kind::Answered;
        e.extension = f[3];
        // The CONNECT number fills in only a number not already known and not withheld.
        if (e.number.empty() && count >= 5 && !e.withheld)
            e.number = f[4];
        events.push_back(e);
        return true;
    }
    // Only a call seen ringing can have been missed: of one that began before
    // the reader (a stream that starts mid-call) only the end is known.
    e.kind = e.outgoing || call.answered || !call.rang ? TCallEvent::Kind::Ended : TCallEvent::Kind::Missed;
    // A malformed duration field gives -1.
    e.durationSeconds = seconds(f[3]);
    events.push_back(std::move(e));
    // call is a reference into the vector, so its index comes from pointer arithmetic. The event
    // was moved out first, and the reference is dead after the erase.
    monitorCalls_.erase(monitorCalls_.begin() + (&call - monitorCalls_.data()));
    return true;
}

// The call under way with `id`: made when it starts (or when a record of a
// call that started before the reader comes), the oldest forgotten when too
// many never ended.
TCallRecords::MonitorCall& TCallRecords::monitorCall(std::string_view id, bool starts) {
    const auto known = std::find_if(monitorCalls_.begin(), monitorCalls_.end(),
                                    [id](const MonitorCall& call) { return call.event.callId == id; });
    if (known != monitorCalls_.end()) {
        if (starts)
            known->event = event(TCallEvent::Kind::Ringing, std::string(id));
        return *known;
    }
    // At capacity the oldest call, at the front, is dropped. push_back may move the elements, so
    // the returned reference holds only until the next call of this method.
    if (monitorCalls_.size() == kMaxCallsUnderWay)
        monitorCalls_.erase(monitorCalls_.begin());
    monitorCalls_.push_back({.event = event(TCallEvent::Kind::Ringing, std::string(id)), .answered = false});
    return monitorCalls_.back();
}

TCallRecords::ModemCall& TCallRecords::modemCall() {
    // The gap is measured from lastRing, which RING, +CLIP and field lines all pass through. Ids
    // count up per reader: "modem-1", "modem-2".
    if (modem_ && clock_() - modem_->lastRing > kRingGap)
        modem_.reset();  // long quiet: what comes now is the next call
    if (!modem_) {
        modem_.emplace();
        modem_->id = "modem-" + std::to_string(++modemCalls_);
        modem_->ringing = event(TCallEvent::Kind::Ringing, modem_->id);
        modem_->lastRing = clock_();
    }
    return *modem_;
}

void TCallRecords::announceModemCall(std::vector<TCallEvent>& events) {
    // announced is set with the push, so no call is announced twice.
    modem_->announced = true;
    events.push_back(modem_->ringing);
}

// RING, then the block DATE = MMDD / TIME = HHMM / NMBR = ... / NAME = ...
// (MESG, DDN_NMBR), or +CLIP: "NUMBER",TYPE,...; the RINGs that follow are
// the same call.
bool TCallRecords::readModem(std::string_view line, std::vector<TCallEvent>& events) {
    static const QRegularExpression field(QStringLiteral("^(DATE|TIME|NMBR|DDN_NMBR|NAME|MESG)\\s*=\\s*(.*)$"));
    static const QRegularExpression clip(QStringLiteral("^\\+CLIP:\\s*\"([^\"]*)\""));
    const std::string_view text = trimmed(line);
    if (text == "RING") {
        // modemCall runs before lastRing is refreshed, so the gap is measured from the previous
        // ring.
        ModemCall& call = modemCall();
        call.lastRing = clock_();
        // A modem without caller ID says nothing between the first and the
        // second ring: the call is announced as it is then.
        if (++call.rings >= 2 && !call.announced)
            announceModemCall(events);
        return true;
    }
    // Latin-1 maps every byte to one character, so no line fails to convert.
    const QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (const QRegularExpressionMatch number = clip.match(value); number.hasMatch()) {
        ModemCall& call = modemCall();
        // The text between the first pair of quotes after "+CLIP:". An empty one means withheld,
        // and the call is announced at once.
        call.ringing.number = number.captured(1).toStdString();
        call.ringing.withheld = call.ringing.number.empty();
        call.numberKnown = true;
        if (!call.announced)
            announceModemCall(events);
        return true;
    }
    const QRegularExpressionMatch parts = field.match(value);
    if (!parts.hasMatch())
        return false;
    // A new block after a call was announced is the next call.
    if (modem_ && modem_->announced && parts.captured(1) == QLatin1String("DATE"))
        modem_.reset();
    // Without the reset above, field lines join the current call as long as they come within the
    // ring gap.
    ModemCall& call = modemCall();
    const std::string key = parts.captured(1).toStdString();
    const std::string content = parts.captured(2).trimmed().toStdString();
    if (key == "DATE" || key == "TIME") {
        // DATE and then TIME give "MMDD HHMM", joined by one space.
        call.ringing.time += (call.ringing.time.empty() ? "" : " ") + content;
    } else if (key == "NMBR") {
        // "P": withheld by the caller; "O": not available.
        call.ringing.withheld = content == "P";
        // Both "P" and "O" leave the number empty, but only "P" marks it withheld.
        call.ringing.number = content == "P" || content == "O" ? std::string() : content;
        call.numberKnown = true;
    } else if (key == "DDN_NMBR") {
        call.ringing.ownNumber = content;
    } else if (key == "NAME") {
        call.ringing.name = content == "P" || content == "O" ? std::string() : content;
        // NAME announces the call. A field that arrives after this changes the stored event but
        // not the copy already pushed.
        if (!call.announced)
            announceModemCall(events);
    }
    // MESG is claimed and its content dropped.
    return true;
}

// An SMDR record: start (YYYY/MM/DD HH:MM:SS), duration (HH:MM:SS), ring
// time, caller, direction I or O, called number, dialled number, account,
// internal, call id, ...
bool TCallRecords::readSmdr(std::string_view line, std::vector<TCallEvent>& events) {
    const std::string_view text = trimmed(line);
    // Position 17 holds either the colon before the seconds or the comma of a start time written
    // without seconds.
    if (!hasShape(text.substr(0, 17), "9999/99/99 99:99:") && !hasShape(text.substr(0, 17), "9999/99/99 99:99,"))
        return false;
    std::array<std::string_view, 64> f;
    const size_t count = splitInto(text, ',', f);
    if (count < 7 || seconds(f[1]) < 0 || (f[4] != "I" && f[4] != "O"))
        return false;
    // The call-id field when present, else the start time, so two calls that start in the same
    // second share an id.
    const std::string id(count > 9 && !f[9].empty() ? f[9] : f[0]);
    const int duration = seconds(f[1]);
    if (f[4] == "O") {
        TCallEvent dialing = event(TCallEvent::Kind::DialingOut, id);
        dialing.outgoing = true;
        dialing.extension = f[3];
        dialing.number = f[5];
        dialing.time = f[0];
        // An outgoing record gives DialingOut and Ended together; the end is a copy with the kind
        // and duration changed.
        TCallEvent ended = dialing;
        ended.kind = TCallEvent::Kind::Ended;
        ended.durationSeconds = duration;
        events.push_back(std::move(dialing));
        events.push_back(std::move(ended));
        return true;
    }
    TCallEvent ringing = event(TCallEvent::Kind::Ringing, id);
    ringing.number = f[3];
    ringing.withheld = f[3].empty();
    ringing.ownNumber = f[5];
    ringing.time = f[0];
    events.push_back(ringing);
    TCallEvent end = ringing;
    end.durationSeconds = duration;
    // A duration above 0 counts as answered. 0 gives Missed, and the called number f[5] doubles as
    // the extension.
    if (duration > 0) {
        TCallEvent answered = ringing;
        answered.kind = TCallEvent::Kind::Answered;
        answered.extension = f[5];
        events.push_back(std::move(answered));
        end.kind = TCallEvent::Kind::Ended;
        end.extension = f[5];
    } else {
        end.kind = TCallEvent::Kind::Missed;
    }
    events.push_back(std::move(end));
    return true;
}

// Asterisk's Master.csv: accountcode, src, dst, dcontext, clid, channel,
// dstchannel, lastapp, lastdata, start, answer, end, duration, billsec,
// disposition, amaflags, uniqueid, ...
bool TCallRecords::readAsterisk(std::string_view line, std::vector<TCallEvent>& events) {
    // From a clid such as `"Name" <number>`, this captures Name.
    static const QRegularExpression clidName(QStringLiteral("^\"?([^\"<]*)\"?\\s*<"));
    const std::string_view text = trimmed(line);
    // Lines that do not open with a quote are refused at once, before the line is split.
    if (text.empty() || text.front() != '"')
        return false;
    const std::vector<std::string> f = splitQuoted(text);
    // At least 16 fields, a start timestamp in field 10, and a billsec in field 14 that parses.
    if (f.size() < 16 || !hasShape(f[9], "9999-99-99 99:99:99") || seconds(f[13]) < 0)
        return false;
    const std::string& disposition = f[14];
    if (disposition != "ANSWERED" && disposition != "NO ANSWER" && disposition != "BUSY" && disposition != "FAILED" &&
        disposition != "CONGESTION")
        return false;
    // The uniqueid field when present, else the start timestamp.
    const std::string id = f.size() > 16 && !f[16].empty() ? f[16] : f[9];
    const int talked = seconds(f[13]);
    // An extension calls out; an outside number calls in.
    const bool outgoing = std::count_if(f[1].begin(), f[1].end(), [](unsigned char c) { return std::isdigit(c); }) <= 4;
    // A source of four digits or fewer, such as "201", counts as an extension and the call as
    // outgoing; a longer outside number counts as incoming.
    TCallEvent first = event(outgoing ? TCallEvent::Kind::DialingOut : TCallEvent::Kind::Ringing, id);
    first.outgoing = outgoing;
    first.number = outgoing ? f[2] : f[1];
    first.withheld = first.number.empty() && !outgoing;
    (outgoing ? first.extension : first.ownNumber) = outgoing ? f[1] : f[2];
    first.time = f[9];
    // The clid's name is kept only for incoming calls.
    if (const QRegularExpressionMatch name = clidName.match(QString::fromUtf8(f[4].c_str()));
        name.hasMatch() && !outgoing)
        first.name = name.captured(1).trimmed().toStdString();
    events.push_back(first);
    TCallEvent end = first;
    end.durationSeconds = talked;
    // An outgoing call always ends as Ended, whatever its disposition. The duration is billsec,
    // the seconds after the answer.
    end.kind = disposition == "ANSWERED" || outgoing ? TCallEvent::Kind::Ended : TCallEvent::Kind::Missed;
    // Answered is added only for an incoming call that was answered, between the first event and
    // the end.
    if (disposition == "ANSWERED" && !outgoing) {
        TCallEvent answered = first;
        answered.kind = TCallEvent::Kind::Answered;
        events.push_back(std::move(answered));
    }
    events.push_back(std::move(end));
    return true;
}
