/*
 * Starts Windows programs under Wine for the tests and collects what they answer. The program
 * paths come from the environment, and each command line built here begins with the 64-bit loader.
 * One-shot runs block until the program ends and turn its end into a number. TestWindows instead
 * keeps one helper running for its whole life, with a pipe in each direction: every request is one
 * line, answered by one line, and the next may be sent only after that. The request methods build
 * the line, and all but Inspect check the answer's words before they report success.
 */
#include "tests/integration/wine_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program. It is passed to the programs spawned here so that
// they inherit the test's whole environment.
extern char** environ;

namespace wine_test {

namespace {

// A path the test's environment must give (the Windows build's ctest sets
// them); a missing one stops the test with its name.
std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: run through the Windows build's ctest");
    return value;
}

}  // namespace

std::string Wine64() {
    // scripts/with-wine.sh names the 64-bit loader; the `wine` wrapper would
    // prefer a 32-bit one.
    const char* wine = std::getenv("QUORVEL_WINE");
    // An empty variable counts as unset here too, but leads to a default path instead of an
    // exception.
    return wine && *wine ? wine : "/usr/lib/wine/wine64";
}
std::string QuorvelExe() { return FromEnvironment("QUORVEL_EXE"); }
std::string TestWindowsExe() { return FromEnvironment("QUORVEL_TEST_WINDOWS_EXE"); }
std::string PostMessageExe() { return FromEnvironment("QUORVEL_POST_MESSAGE_EXE"); }
std::string ChaosExe() { return FromEnvironment("QUORVEL_CHAOS_EXE"); }

std::unique_ptr<CowProcess> StartCowExe(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env) {
    // The loader is the program that really starts; the Windows executable is its first argument
    // and the caller's arguments follow.
    std::vector<std::string> command{Wine64(), QuorvelExe()};
    command.insert(command.end(), args.begin(), args.end());
    return CowProcess::StartCommand(command, env);
}

namespace {

// The result points into the given strings, so they must stay alive and unchanged until the spawn
// call is done. The null at the end is what marks the end of an argument list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Returns the exit code, -1 if the loader could not be started, or 128 plus the signal number if a
// signal ended it, such as 137 for SIGKILL.
int RunExe(const std::vector<std::string>& command) {
    std::vector<std::string> argv{Wine64()};
    argv.insert(argv.end(), command.begin(), command.end());
    auto pointers = Pointers(argv);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    int status = 0;
    // A signal that arrives in this process can interrupt the wait, which is then simply taken up
    // again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TestWindows::TestWindows() {
    int toChild[2], fromChild[2];
    // With close-on-exec the child keeps only the copies made on its descriptors 0 and 1. If it
    // also inherited the write end of its own input, closing input_ here would never give it an
    // end of file.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> argv{Wine64(), TestWindowsExe()};
    auto pointers = Pointers(argv);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed on this side. An open fromChild[1] here would keep a read of
    // output_ from ever seeing that the child has ended.
    close(toChild[0]);
    close(fromChild[1]);
    // posix_spawn returns the error number and need not set errno, hence strerror on the result.
    if (failed) throw std::runtime_error("cannot start " + TestWindowsExe() + ": " + std::strerror(failed));
    pid_ = pid;
    input_ = toChild[1];
    output_ = fromChild[0];
}

TestWindows::~TestWindows() {
    if (input_ >= 0) {
        const char quit[] = "quit\n";
        // The size leaves out the terminating zero. A failed write is ignored, since the loop
        // below copes with a child that does not react.
        [[maybe_unused]] ssize_t n = write(input_, quit, sizeof quit - 1);
        close(input_);
    }
    // Ends by itself on "quit"; a stuck one is killed after a while.
    for (int i = 0; pid_ > 0 && i < 250; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        usleep(20000);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // After SIGKILL this wait is short, and it is needed to avoid leaving a zombie.
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
}

ExeOutput RunExeOutput(const std::vector<std::string>& command) {
    std::vector<std::string> argv{Wine64()};
    argv.insert(argv.end(), command.begin(), command.end());
    auto pointers = Pointers(argv);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // This pipe is made without close-on-exec, so the child has to be told to close the read end.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Must happen before the reading starts: while this process holds a write end itself, read
    // would never report the end of the output.
    close(pipeEnds[1]);
    ExeOutput result;
    if (spawned != 0) {
        close(pipeEnds[0]);
        return result;
    }
    char chunk[4096];
    // The output is read to its end before waitpid. In the opposite order a program that writes
    // more than the pipe holds would block, and both sides would wait for ever. An interrupted
    // read is tried again.
    for (;;) {
        const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        if (n > 0)
            result.output.append(chunk, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    // Windows programs end their text lines with CR LF.
    std::erase(result.output, '\r');
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Wine maps drive Z: to the root directory by default, so /tmp/a becomes Z:\tmp\a. The path must
// be absolute.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:";
    for (char c : path) windows += c == '/' ? '\\' : c;
    return windows;
}

// Sends one line and returns the next line of output without its line end, or an empty string on
// failure. Answers are matched to commands by order alone, and `line` must not contain a line
// break, which would make it two commands.
std::string TestWindows::Command(const std::string& line, std::chrono::milliseconds timeout) {
    const std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) != ssize_t(text.size())) return {};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A read may bring part of a line or more than one. What follows the first line end stays
        // in pending_ for the next call, so the buffer is searched before anything is waited for.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
            return answer;
        }
        // Worked out anew in every round, so output that trickles in cannot stretch the wait
        // beyond the timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{output_, POLLIN, 0};
        // On a timeout or an interruption the loop goes round again, and the deadline test above
        // decides whether to stop.
        if (poll(&wait, 1, int(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        // The end of the output means that the helper is gone, so there is no point in waiting
        // longer.
        if (n <= 0) break;
        pending_.append(chunk, std::size_t(n));
    }
    std::cerr << "test_windows.exe gave no answer to '" << line << "'\n";
    return {};
}

unsigned long long TestWindows::Open(const std::string& name, int x, int y, int width, int height,
                                     const std::string& title) {
    std::ostringstream line;
    // The title goes last, as the rest of the line, because it may contain spaces.
    line << "open " << name << " " << x << " " << y << " " << width << " " << height << " " << title;
    return Opened(line.str(), name);
}

unsigned long long TestWindows::Create(const std::string& name, int x, int y, int width, int height,
                                       const std::string& options) {
    std::ostringstream line;
    line << "create " << name << " " << x << " " << y << " " << width << " " << height << " " << options;
    return Opened(line.str(), name);
}

unsigned long long TestWindows::Opened(const std::string& line, const std::string& name) {
    // The first command also waits for Wine to start the program.
    const std::string answer = Command(line, std::chrono::seconds(60));
    std::istringstream words(answer);
    std::string word, answeredName;
    unsigned long long handle = 0;
    // Expects an answer such as "opened a 65666" and returns 65666. The words are split at spaces,
    // so a name must not contain one. Zero stands for failure, as no window has that handle.
    if (!(words >> word >> answeredName >> handle) || word != "opened" || answeredName != name) {
        std::cerr << "test_windows.exe answered '" << answer << "' to '" << line << "'\n";
        return 0;
    }
    return handle;
}

bool TestWindows::Move(const std::string& name, int x, int y) {
    // The whole answer is compared, name included, so the empty string of a timeout counts as
    // failure.
    return Command("move " + name + " " + std::to_string(x) + " " + std::to_string(y), std::chrono::seconds(20)) ==
           "moved " + name;
}

std::string TestWindows::Inspect(const std::string& title) {
    // The first command also waits for Wine to start the program.
    return Command("inspect " + title, std::chrono::seconds(60));
}

std::optional<std::array<int, 4>> TestWindows::Place(const std::string& title, int x, int y, int width,
                                                     int height) {
    std::istringstream answer(Command("place " + std::to_string(x) + " " + std::to_string(y) + " " +
                                          std::to_string(width) + " " + std::to_string(height) + " " + title,
                                      std::chrono::seconds(60)));
    std::string word;
    std::array<int, 4> rect{};
    // "placed 10 20 300 200" gives those four numbers in that order. Too few numbers, another word
    // or no answer gives nullopt.
    if (!(answer >> word >> rect[0] >> rect[1] >> rect[2] >> rect[3]) || word != "placed") return std::nullopt;
    return rect;
}

bool TestWindows::Close(const std::string& name) {
    return Command("close " + name, std::chrono::seconds(20)) == "closed " + name;
}

}  // namespace wine_test
