/*
 * Starts the opener program as a child process with the address as its one argument and does not
 * wait for it. Started children stay in a list that an FLTK timeout polls until the list is empty,
 * so finished ones do not linger as zombies.
 */
#include "desktop/x11/x11_shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace desktop::x11 {

namespace {
constexpr double kReapPeriodSeconds = 0.5;

std::string OpenCommand() {
    const char* command = std::getenv("QUORVEL_OPEN_COMMAND");
    return command && *command ? command : "xdg-open";
}
}  // namespace

X11Shell::~X11Shell() {
    // The timeout holds a raw pointer to this object, so it must go first.
    Fl::remove_timeout(&X11Shell::OnReapTimeout, this);
    ReapFinished();
}

void X11Shell::Open(const std::string& address) {
    std::string command = OpenCommand();
    std::string argument = address;
    char* argv[] = {command.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    children_.push_back(pid);
    // The children are reaped from the loop, without waiting for them.
    if (!Fl::has_timeout(&X11Shell::OnReapTimeout, this))
        Fl::add_timeout(kReapPeriodSeconds, &X11Shell::OnReapTimeout, this);
}

void X11Shell::OnReapTimeout(void* self) {
    auto* shell = static_cast<X11Shell*>(self);
    shell->ReapFinished();
    if (!shell->children_.empty()) Fl::repeat_timeout(kReapPeriodSeconds, &X11Shell::OnReapTimeout, self);
}

void X11Shell::ReapFinished() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        // Zero means still running and stays listed; an error drops the pid, which would otherwise
        // be polled forever.
        return result == pid || result < 0;
    });
}

}  // namespace desktop::x11
