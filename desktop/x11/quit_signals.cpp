/*
 * Turns SIGTERM and SIGINT into an ordinary callback through a non-blocking pipe. The constructor
 * registers the read end with FLTK's loop before it installs the handlers, and the destructor
 * restores the old handlers before it closes the pipe. The pipe and the saved handlers are
 * file-wide because a signal handler gets no object pointer.
 */
#include "desktop/x11/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace desktop::x11 {

namespace {

// The self-pipe through which the signals reach the loop.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

void OnQuitSignal(int) {
    // write may change errno while the interrupted code is about to read it.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quorvel: pipe");
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    Fl::add_fd(g_signalPipe[0], FL_READ, &QuitSignals::OnPipeReadable, this);
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previousTerm);
    sigaction(SIGINT, &action, &g_previousInt);
}

QuitSignals::~QuitSignals() {
    if (g_signalPipe[0] < 0) return;
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    sigaction(SIGINT, &g_previousInt, nullptr);
    Fl::remove_fd(g_signalPipe[0]);
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void QuitSignals::OnPipeReadable(int fd, void* self) {
    // Draining the pipe first turns several pending signals into one call of onQuit_.
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    static_cast<QuitSignals*>(self)->onQuit_();
}

}  // namespace desktop::x11
