// The least any program served by Qt's event loop does per received chunk:
// one wake-up of the loop's poll, one read from the terminal, one write into
// a file. calls_pipeline feeds it beside the program and cat at line rate;
// its CPU time is the floor under the program's, whatever the program does
// per line on top of that.
//
// Usage: qt_loop_copy TTY FILE   (appends what comes from TTY to FILE)
#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int openRawTerminal(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return -1;
    cfmakeraw(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0 ? fd : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // A QApplication, as the program is one, with the same platform plugin.
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qt_loop_copy TTY FILE\n");
        return 2;
    }
    const int terminal = openRawTerminal(argv[1]);
    const int file = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (terminal < 0 || file < 0) {
        std::perror("qt_loop_copy");
        return 1;
    }
    QSocketNotifier notifier(terminal, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        // A short write into a file is a lost byte, which the benchmark's
        // comparison of the file with what was sent will show.
        if (n > 0 && ::write(file, buffer, static_cast<size_t>(n)) < 0)
            app.exit(1);
        // A hung-up terminal would wake the loop for ever.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            app.quit();
    });
    return app.exec();
}
