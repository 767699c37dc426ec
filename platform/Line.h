// A connection that the port component serves from the main thread's event
// loop: a serial device today, and anything else that can deliver bytes and
// take them (a network connection) behind the same few calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// What a line can report, as bits.
enum LineEvent : uint32_t {
    kBytesReceived = 1u << 0,    // bytes are waiting to be read
    kInputNearlyFull = 1u << 1,  // the input queue is at least 80 % full
    kRing = 1u << 2,             // the ring indicator changed
    kCarrier = 1u << 3,          // carrier detect changed
    // A network connection ended: every byte read so far came from it, and
    // what comes next comes from another one.
    kConnectionEnded = 1u << 4,
};

class Line {
public:
    virtual ~Line() = default;

    // The descriptor the event loop watches for received bytes. It becomes
    // readable when takeEvents() has something to do, and stays readable
    // until it was called; its number never changes while the line exists.
    virtual int watchDescriptor() const = 0;
    // A second descriptor, for what happens seldom (a serial line's modem
    // lines, a device's return, bytes a read left behind): readable while
    // takeControlEvents() has something to do. -1 when the line has none;
    // its number never changes either.
    virtual int controlDescriptor() const { return -1; }
    // Which LineEvent bits takeEvents() reports. Some cost a thread of their
    // own while asked for (a serial line's modem lines); 0 asks for none.
    virtual void setEventMask(uint32_t mask) = 0;
    // When the watch descriptor is readable: the events of the mask that
    // occurred since the last call; 0 when there were none (a device that
    // went away or came back is dealt with inside). Never blocks.
    //
    // Bytes are reported when new ones arrive, not while old ones wait
    // unread: a handler that leaves them costs no further wake-up. A read
    // that fills its whole buffer counts as "more may wait", and those are
    // reported again.
    virtual uint32_t takeEvents() = 0;
    // The same for the control descriptor.
    virtual uint32_t takeControlEvents() { return 0; }
    // True while the line keeps as many received bytes as it can and takes
    // no more from the system until a read makes room: its watch descriptor
    // may stay readable then without news, and needs no watching.
    virtual bool bufferFull() const { return false; }

    // Bytes waiting to be read / to be sent, or -1 when the query fails.
    virtual int inQueue() const = 0;
    // Bytes waiting as the last takeEvents() found them, for the handlers
    // of its events; bytes that came since bring events of their own. May
    // spare the question to the system that inQueue() asks.
    virtual int inQueueAtEvent() const { return inQueue(); }
    virtual int outQueue() const = 0;
    // Reads what is waiting, up to `count`: 0..count, or -1 when the line
    // failed or is gone. Never blocks.
    virtual int read(char* buffer, size_t count) = 0;
    // Hands bytes to the line: how many it took, or -1 when it failed or
    // is gone. Never blocks.
    virtual int write(const char* bytes, size_t count) = 0;
};

}  // namespace platform
