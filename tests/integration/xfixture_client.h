// Drives the xfixture program (see xfixture.cpp for its commands) from a
// test: starts it as a child process on $DISPLAY and talks to it over pipes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

extern char** environ;

class XFixtureClient {
public:
    explicit XFixtureClient(const std::string& program) {
        signal(SIGPIPE, SIG_IGN);
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        to_ = to_child[1];
        from_ = from_child[0];
        if (failed) throw std::runtime_error("cannot start " + program);
    }

    ~XFixtureClient() {
        static const char kQuit[] = "quit\n";
        (void)!write(to_, kQuit, sizeof kQuit - 1);
        close(to_);
        close(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    XFixtureClient(const XFixtureClient&) = delete;
    XFixtureClient& operator=(const XFixtureClient&) = delete;

    // Sends a command and waits for its one-line answer.
    std::string Send(const std::string& command) {
        SendOnly(command);
        std::string answer;
        while (!TryReadLine(answer, -1)) {
        }
        return answer;
    }

    // Sends a command without waiting; collect the answer with TryReadLine.
    void SendOnly(const std::string& command) { Write(command + "\n"); }

    // Reads one answer line if one comes within `timeout_ms` (-1: wait).
    bool TryReadLine(std::string& line, int timeout_ms) {
        for (;;) {
            auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd fd{from_, POLLIN, 0};
            if (poll(&fd, 1, timeout_ms) <= 0) return false;
            char chunk[512];
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("xfixture has gone");
            buffer_.append(chunk, std::size_t(n));
        }
    }

    // "create ..." and returns the new window's id (throws on an error).
    std::uintptr_t Create(const std::string& arguments) {
        std::string answer = Send("create " + arguments);
        if (answer.empty() || answer.rfind("error", 0) == 0)
            throw std::runtime_error("create " + arguments + ": " + answer);
        return std::stoul(answer);
    }

    std::uintptr_t TopLevel(const std::string& name) { return std::stoul(Send("toplevel " + name)); }

private:
    void Write(const std::string& text) {
        if (write(to_, text.data(), text.size()) != ssize_t(text.size()))
            throw std::runtime_error("cannot write to xfixture");
    }

    pid_t pid_ = 0;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};
