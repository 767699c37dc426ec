// What the readers of the received records make of them: the events of a
// call, whichever device reported it. Outputs (notifications, the call
// list) consume these, never the raw lines.
#pragma once

#include <string>

struct TCallEvent {
    enum class Kind {
        Ringing,     // an incoming call rings (once per call)
        DialingOut,  // an extension dials out
        Answered,    // the call was picked up
        Ended,       // the call ended after it was answered (or dialled)
        Missed,      // the call rang and ended unanswered
        TextLine,    // a line of no known record format
    };

    Kind kind = Kind::TextLine;
    // Tells overlapping calls apart within one reader; empty for text lines.
    std::string callId;
    // The other party: the caller of an incoming call, the number dialled by
    // an outgoing one, as the record writes it; empty when withheld.
    std::string number;
    bool withheld = false;
    std::string ownNumber;     // the user's number that was called or dialled from
    std::string extension;     // the extension that answered or dialled
    std::string line;          // the device's line name ("SIP0")
    std::string name;          // what the device calls the caller (a modem's NAME)
    std::string time;          // the record's own time stamp, as written
    int durationSeconds = -1;  // Ended (and SMDR Missed): the call's length
    // TextLine: the line itself.
    std::string text;

    bool incoming() const { return !outgoing; }
    // The call was dialled out (its events after DialingOut too).
    bool outgoing = false;

    bool operator==(const TCallEvent&) const = default;
};

// Which reader turns the lines into events ([General] LineFormat=).
enum class TLineFormat { Auto, CallMonitor, Modem, Smdr, Text };

// "auto", "callmonitor", "modem", "smdr", "text" (any case); Auto for
// anything else.
TLineFormat LineFormatFromText(std::string_view text);
const char* LineFormatText(TLineFormat format);
