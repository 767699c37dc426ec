// Reads a tty's line settings straight from the kernel, independently of the
// code under test. On a pseudo-terminal the master shows the slave's settings.
#pragma once

namespace testing_support {

struct ObservedLine {
    unsigned baud = 0;       // the output speed
    unsigned inputBaud = 0;  // kept apart by the kernel; a custom rate must set both
    bool twoStopBits = false;
    bool rawInput = false;  // no input translation, no canonical mode, no echo
};

ObservedLine observeLine(int fd);

}  // namespace testing_support
