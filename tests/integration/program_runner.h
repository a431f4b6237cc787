// Runs the real quorvel program as a child process for integration tests:
// its standard error is read by a background thread as it comes, the trace
// lines (--trace) are parsed into fields, and a few X helpers find the
// program's windows on $DISPLAY.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlli/zscreenmate/mate_place.h"  // the place codes of the trace
#include "tests/integration/state_deadline.h"

// One trace line: "tick=1 ms=0 step=… x=… y=…" or "message=1424 ms=… …".
struct TraceLine {
    std::map<std::string, std::string> fields;

    bool Has(const std::string& key) const;
    // The field as a number; throws std::out_of_range when the line has no
    // such field, so a wrong key fails the test instead of reading 0.
    long long Int(const std::string& key) const;
    bool IsTick() const { return Has("tick"); }
    bool IsMessage() const { return Has("message"); }
};

// Parses "key=value key=value ..."; nullopt for a line that is no trace line
// (it must start with tick= or message=).
std::optional<TraceLine> ParseTraceLine(const std::string& line);

// An environment value that removes the variable instead of setting it.
inline const std::string kUnsetEnv = "\x01unset";

// The real program as a child process; killed (SIGKILL) in the destructor if
// it is still running.
class CowProcess {
public:
    // Starts QuorvelPath() with `args`, the test's environment changed by
    // `extraEnv` (kUnsetEnv removes a variable) and in `workingDir` (empty:
    // the test's own). Standard output goes to the same capture as standard
    // error. Throws std::runtime_error when the program cannot be started.
    static std::unique_ptr<CowProcess> Start(const std::vector<std::string>& args,
                                             const std::map<std::string, std::string>& extraEnv = {},
                                             const std::string& workingDir = "");
    // The same for any program: command[0] is its path, the rest its
    // arguments (the Windows program runs as "wine64 quorvel.exe ...").
    static std::unique_ptr<CowProcess> StartCommand(const std::vector<std::string>& command,
                                                    const std::map<std::string, std::string>& extraEnv = {},
                                                    const std::string& workingDir = "");
    ~CowProcess();
    CowProcess(const CowProcess&) = delete;
    CowProcess& operator=(const CowProcess&) = delete;

    // Waits until a trace line (tick or message line) satisfies pred; looks
    // at the lines already read first. nullopt on timeout or when the
    // program has ended and no line satisfies it.
    std::optional<TraceLine> WaitFor(const std::function<bool(const TraceLine&)>& pred,
                                     std::chrono::milliseconds timeout);
    // The same, but only lines read after the `from`-th trace line (an index
    // into Lines()); lets a test wait for something new.
    std::optional<TraceLine> WaitForFrom(std::size_t from, const std::function<bool(const TraceLine&)>& pred,
                                         std::chrono::milliseconds timeout);
    // The latest tick line, waiting for one if none has come yet.
    std::optional<TraceLine> LastTick(std::chrono::milliseconds timeout = kStateDeadline);

    std::vector<TraceLine> Lines();  // every trace line so far
    std::size_t LineCount();         // how many trace lines so far
    std::string Stderr();            // everything written so far (non-trace lines too)
    bool Running();
    // "still running", or how the program ended, for failure messages.
    std::string HowItEnded();
    // The exit status, or 128+signal when a signal ended it; nullopt if it is
    // still running when the time is up.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    void Signal(int sig);
    pid_t Pid() const { return pid_; }
    // The cow's X window (a child of the root with _NET_WM_PID of this
    // process, or titled "Quorvel" with WM_CLASS "quorvel"); 0 if none comes.
    unsigned long FindWindow(std::chrono::milliseconds timeout);

private:
    CowProcess() = default;
    void ReadOutput();
    bool Reap(bool wait);

    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string all_output_;
    std::string partial_line_;
    std::vector<TraceLine> lines_;
    bool output_closed_ = false;
    std::optional<int> exit_status_;
};

// A viewable window on $DISPLAY whose _NET_WM_NAME or WM_NAME is `title`,
// searched through the whole tree (under a manager the client sits inside
// its frame); 0 if none appears within the timeout.
unsigned long FindWindowByTitle(const std::string& title, std::chrono::milliseconds timeout);

// A sync round trip with the program owning `window` (see "Talking to a
// running cow" in the README): sends it a sync request and waits for the
// answer. Once it is back, the program has handled every event sent to it
// before, e.g. a message, a click or a key of xdotool's that has ended.
// False when no answer comes within kStateDeadline.
bool SyncWith(unsigned long window);

// The child of the root holding `window` (the frame under a reparenting
// manager, the window itself otherwise); 0 if it is gone.
unsigned long TopLevelOf(unsigned long window);

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// `window` in root coordinates; nullopt if it is gone.
std::optional<WindowRect> RootGeometry(unsigned long window);

std::string QuorvelPath();   // the built program
std::string XfixturePath();  // the built xfixture helper
