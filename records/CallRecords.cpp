#include "records/CallRecords.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        fields.emplace_back(trimmed(text.substr(from, at - from)));
        from = at + 1;
    }
    fields.emplace_back(trimmed(text.substr(from)));
    return fields;
}

// Fields of a comma-separated record whose fields may be quoted ("" for a
// quote inside).
std::vector<std::string> splitQuoted(std::string_view text) {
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

bool matches(const std::string& text, const QRegularExpression& pattern) {
    return pattern.match(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))).hasMatch();
}

// "HH:MM:SS" or a count of seconds; -1 when it is neither.
int seconds(const std::string& text) {
    static const QRegularExpression clock(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)$"));
    static const QRegularExpression count(QStringLiteral("^\\d{1,9}$"));
    const QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (const QRegularExpressionMatch hms = clock.match(value); hms.hasMatch())
        return hms.captured(1).toInt() * 3600 + hms.captured(2).toInt() * 60 + hms.captured(3).toInt();
    if (count.match(value).hasMatch())
        return value.toInt();
    return -1;
}

TCallEvent event(TCallEvent::Kind kind, std::string callId) {
    TCallEvent made;
    made.kind = kind;
    made.callId = std::move(callId);
    return made;
}

}  // namespace

TLineFormat LineFormatFromText(std::string_view text) {
    std::string lower(trimmed(text));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const TLineFormat format :
         {TLineFormat::Auto, TLineFormat::CallMonitor, TLineFormat::Modem, TLineFormat::Smdr, TLineFormat::Text})
        if (lower == LineFormatText(format))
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

TCallRecords::TCallRecords(TLineFormat format, Clock clock)
    : format_(format), clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

std::vector<TCallEvent> TCallRecords::Read(std::string_view line) {
    std::vector<TCallEvent> events;
    if (trimmed(line).empty())
        return events;
    const bool any = format_ == TLineFormat::Auto;
    if ((any || format_ == TLineFormat::CallMonitor) && readCallMonitor(line, events))
        return events;
    if ((any || format_ == TLineFormat::Smdr) && (readSmdr(line, events) || readAsterisk(line, events)))
        return events;
    if ((any || format_ == TLineFormat::Modem) && readModem(line, events))
        return events;
    // A caller-ID block ends with the first line that is none of it.
    if (modem_ && !modem_->announced && modem_->numberKnown)
        announceModemCall(events);
    if (any || format_ == TLineFormat::Text) {
        TCallEvent text;
        text.text = std::string(line);
        events.push_back(std::move(text));
    }
    return events;
}

std::vector<TCallEvent> TCallRecords::EndOfStream() {
    std::vector<TCallEvent> events;
    if (modem_ && !modem_->announced && modem_->numberKnown)
        announceModemCall(events);
    modem_.reset();
    monitorCalls_.clear();
    return events;
}

// DD.MM.YY HH:MM:SS;RING;ID;CALLER;OWN;LINE;
// DD.MM.YY HH:MM:SS;CALL;ID;EXTENSION;OWN;CALLED;LINE;
// DD.MM.YY HH:MM:SS;CONNECT;ID;EXTENSION;NUMBER;
// DD.MM.YY HH:MM:SS;DISCONNECT;ID;SECONDS;
bool TCallRecords::readCallMonitor(std::string_view line, std::vector<TCallEvent>& events) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const std::vector<std::string> f = split(trimmed(line), ';');
    if (f.size() < 4 || !matches(f[0], stamp))
        return false;
    const std::string& kind = f[1];
    const std::string& id = f[2];
    if (kind == "RING" && f.size() >= 6) {
        TCallEvent ringing = event(TCallEvent::Kind::Ringing, id);
        ringing.number = f[3];
        ringing.withheld = f[3].empty();
        ringing.ownNumber = f[4];
        ringing.line = f[5];
        monitorCalls_[id] = {
            .outgoing = false, .answered = false, .number = f[3], .ownNumber = f[4], .extension = {}, .line = f[5]};
        ringing.time = f[0];
        events.push_back(std::move(ringing));
        return true;
    }
    if (kind == "CALL" && f.size() >= 7) {
        TCallEvent dialing = event(TCallEvent::Kind::DialingOut, id);
        dialing.outgoing = true;
        dialing.extension = f[3];
        dialing.ownNumber = f[4];
        dialing.number = f[5];
        dialing.line = f[6];
        dialing.time = f[0];
        monitorCalls_[id] = {
            .outgoing = true, .answered = false, .number = f[5], .ownNumber = f[4], .extension = f[3], .line = f[6]};
        events.push_back(std::move(dialing));
        return true;
    }
    if (kind != "CONNECT" && kind != "DISCONNECT")
        return false;
    MonitorCall& call = monitorCalls_[id];
    const bool connect = kind == "CONNECT";
    TCallEvent told =
        event(connect ? TCallEvent::Kind::Answered
                      : (call.outgoing || call.answered ? TCallEvent::Kind::Ended : TCallEvent::Kind::Missed),
              id);
    told.outgoing = call.outgoing;
    told.number = connect && f.size() >= 5 && call.number.empty() ? f[4] : call.number;
    told.withheld = told.number.empty() && !call.outgoing;
    told.ownNumber = call.ownNumber;
    told.line = call.line;
    told.extension = connect ? f[3] : call.extension;
    told.time = f[0];
    if (connect) {
        call.answered = true;
        call.extension = f[3];
    } else {
        told.durationSeconds = seconds(f[3]);
        monitorCalls_.erase(id);
    }
    events.push_back(std::move(told));
    return true;
}

TCallRecords::ModemCall& TCallRecords::modemCall() {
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
        ModemCall& call = modemCall();
        call.lastRing = clock_();
        // A modem without caller ID says nothing between the first and the
        // second ring: the call is announced as it is then.
        if (++call.rings >= 2 && !call.announced)
            announceModemCall(events);
        return true;
    }
    const QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (const QRegularExpressionMatch number = clip.match(value); number.hasMatch()) {
        ModemCall& call = modemCall();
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
    ModemCall& call = modemCall();
    const std::string key = parts.captured(1).toStdString();
    const std::string content = parts.captured(2).trimmed().toStdString();
    if (key == "DATE" || key == "TIME") {
        call.ringing.time += (call.ringing.time.empty() ? "" : " ") + content;
    } else if (key == "NMBR") {
        // "P": withheld by the caller; "O": not available.
        call.ringing.withheld = content == "P";
        call.ringing.number = content == "P" || content == "O" ? std::string() : content;
        call.numberKnown = true;
    } else if (key == "DDN_NMBR") {
        call.ringing.ownNumber = content;
    } else if (key == "NAME") {
        call.ringing.name = content == "P" || content == "O" ? std::string() : content;
        if (!call.announced)
            announceModemCall(events);
    }
    return true;
}

// An SMDR record: start (YYYY/MM/DD HH:MM:SS), duration (HH:MM:SS), ring
// time, caller, direction I or O, called number, dialled number, account,
// internal, call id, ...
bool TCallRecords::readSmdr(std::string_view line, std::vector<TCallEvent>& events) {
    static const QRegularExpression start(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d(:\\d\\d)?$"));
    const std::vector<std::string> f = split(trimmed(line), ',');
    if (f.size() < 7 || !matches(f[0], start) || seconds(f[1]) < 0 || (f[4] != "I" && f[4] != "O"))
        return false;
    const std::string id = f.size() > 9 && !f[9].empty() ? f[9] : f[0];
    const int duration = seconds(f[1]);
    if (f[4] == "O") {
        TCallEvent dialing = event(TCallEvent::Kind::DialingOut, id);
        dialing.outgoing = true;
        dialing.extension = f[3];
        dialing.number = f[5];
        dialing.time = f[0];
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
    static const QRegularExpression start(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    static const QRegularExpression clidName(QStringLiteral("^\"?([^\"<]*)\"?\\s*<"));
    const std::vector<std::string> f = splitQuoted(trimmed(line));
    if (f.size() < 16 || !matches(f[9], start) || seconds(f[13]) < 0)
        return false;
    const std::string& disposition = f[14];
    if (disposition != "ANSWERED" && disposition != "NO ANSWER" && disposition != "BUSY" && disposition != "FAILED" &&
        disposition != "CONGESTION")
        return false;
    const std::string id = f.size() > 16 && !f[16].empty() ? f[16] : f[9];
    const int talked = seconds(f[13]);
    // An extension calls out; an outside number calls in.
    const bool outgoing = std::count_if(f[1].begin(), f[1].end(), [](unsigned char c) { return std::isdigit(c); }) <= 4;
    TCallEvent first = event(outgoing ? TCallEvent::Kind::DialingOut : TCallEvent::Kind::Ringing, id);
    first.outgoing = outgoing;
    first.number = outgoing ? f[2] : f[1];
    first.withheld = first.number.empty() && !outgoing;
    (outgoing ? first.extension : first.ownNumber) = outgoing ? f[1] : f[2];
    first.time = f[9];
    if (const QRegularExpressionMatch name = clidName.match(QString::fromUtf8(f[4].c_str()));
        name.hasMatch() && !outgoing)
        first.name = name.captured(1).trimmed().toStdString();
    events.push_back(first);
    TCallEvent end = first;
    end.durationSeconds = talked;
    end.kind = disposition == "ANSWERED" || outgoing ? TCallEvent::Kind::Ended : TCallEvent::Kind::Missed;
    if (disposition == "ANSWERED" && !outgoing) {
        TCallEvent answered = first;
        answered.kind = TCallEvent::Kind::Answered;
        events.push_back(std::move(answered));
    }
    events.push_back(std::move(end));
    return true;
}
