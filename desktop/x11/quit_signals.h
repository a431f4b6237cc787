// SIGTERM and SIGINT, turned into a call on the loop's own thread: the
// handlers only write a byte to a pipe that FLTK's loop watches, so nothing
// but that write happens inside a signal handler.
#pragma once

#include <functional>

namespace desktop::x11 {

class QuitSignals {
public:
    // Installs the handlers; onQuit runs on the loop when one arrives. Only
    // one instance may exist at a time.
    explicit QuitSignals(std::function<void()> onQuit);
    // Puts the previous handlers back.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    static void OnPipeReadable(int fd, void* self);

    std::function<void()> onQuit_;
};

}  // namespace desktop::x11
