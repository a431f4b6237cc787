// Helpers of the Windows program's integration tests under Wine: the paths
// of Wine and of the Windows programs, the cow started as
// "wine64 quorvel.exe --trace ...", and a client of test_windows.exe, the
// small Windows program whose windows the cow walks on.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/program_runner.h"

namespace wine_test {

// From the environment: QUORVEL_WINE (else /usr/lib/wine/wine64),
// QUORVEL_EXE, QUORVEL_TEST_WINDOWS_EXE, QUORVEL_POST_MESSAGE_EXE,
// QUORVEL_CHAOS_EXE.
std::string Wine64();          // the 64-bit Wine loader
std::string QuorvelExe();      // the 64-bit quorvel.exe
std::string TestWindowsExe();  // tests/win32/test_windows.cpp, built for 64-bit Windows
std::string PostMessageExe();  // tests/win32/post_message.cpp, built for 64-bit Windows
std::string ChaosExe();        // tests/win32/chaos.cpp, built for 64-bit Windows

// quorvel.exe with `args` under Wine, its standard error (the trace)
// captured as for the X11 program.
std::unique_ptr<CowProcess> StartCowExe(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env = {});

// Runs a Windows program to its end; its exit status.
int RunExe(const std::vector<std::string>& command);

// Runs a Windows program to its end; its exit status and what it wrote to
// standard output, with the CR of each CR LF dropped.
struct ExeOutput {
    int status = -1;
    std::string output;
};
ExeOutput RunExeOutput(const std::vector<std::string>& command);

// A path of this machine as Windows programs under Wine see it (drive Z:).
std::string WindowsPath(const std::string& path);

// test_windows.exe, driven through its standard input; each command waits
// for the program's answer line.
class TestWindows {
public:
    TestWindows();
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    // "open NAME X Y W H TITLE": the window's handle (0 on failure).
    unsigned long long Open(const std::string& name, int x, int y, int width, int height,
                            const std::string& title = "");
    // "create NAME X Y W H OPTIONS": the window's handle (0 on failure).
    unsigned long long Create(const std::string& name, int x, int y, int width, int height,
                              const std::string& options);
    bool Move(const std::string& name, int x, int y);
    // "inspect TITLE": the answer line ("window EXSTYLE").
    std::string Inspect(const std::string& title);
    bool Close(const std::string& name);
    // "place X Y W H TITLE": another program's window moved and sized; its
    // rectangle as that program's GetWindowRect then gives it (left, top,
    // right, bottom), nullopt on failure.
    std::optional<std::array<int, 4>> Place(const std::string& title, int x, int y, int width, int height);

private:
    // Sends an "open" or "create" line; the handle its answer names.
    unsigned long long Opened(const std::string& line, const std::string& name);
    // Sends a line and returns the next answer line (empty after the
    // timeout, which names what it waited for in the test's output).
    std::string Command(const std::string& line, std::chrono::milliseconds timeout);

    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace wine_test
