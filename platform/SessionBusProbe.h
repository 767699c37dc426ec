// Whether the session bus answers at all. A bus daemon that was stopped
// (SIGSTOP, a hung machine's leftover) still takes connections but never
// answers, and a D-Bus client waits for it without end, on the thread that
// asked: the program's start, its port and its ending would all wait.
#pragma once

#include <chrono>
#include <string>

namespace platform {

enum class SessionBusAnswer {
    Answers,  // the bus took the connection and answered the authentication
    Silent,   // it took the connection and said nothing within the time
    Unknown,  // no bus to ask (no address, another transport, refused): a client fails at once by itself
};

// Connects to the first unix socket (path= or abstract=) of the D-Bus
// address `address` and starts the authentication; waits at most `timeout`
// for the first line of the answer.
SessionBusAnswer probeSessionBus(const std::string& address, std::chrono::milliseconds timeout);

}  // namespace platform
