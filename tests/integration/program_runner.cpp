/*
 * Starts a program with its output on a pipe and lets a test wait for the trace lines it prints,
 * and looks at windows on the X display from outside. A reader thread per process splits the
 * output into lines and stores the parsed ones; the waiting methods sleep on `changed_` until a
 * matching line arrives or the pipe closes. `mutex_` guards all that the reader shares with the
 * test. Process state goes through Reap, which keeps the exit status once it is known. Each X
 * query opens a connection of its own and detects vanished windows through the `x_error` flag.
 */
#include "tests/integration/program_runner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Drops an inherited variable as soon as `extra` names it, so that the child never sees two
// entries for one name. A value of kUnsetEnv therefore removes the variable: the inherited entry
// is dropped and no new one is added.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (extra.count(name) == 0) result.push_back(text);
    }
    for (const auto& [name, value] : extra)
        if (value != kUnsetEnv) result.push_back(name + "=" + value);
    return result;
}

// The pointers borrow from `strings`, which must stay alive and unchanged until the spawn is done.
// posix_spawn finds the end of the list by the null pointer.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// X errors are expected here: windows of other programs may vanish while
// we look at them.
bool x_error = false;
// Replaces Xlib's default handler, which would end the test program. Callers clear the flag before
// a request and read it after one that waits for the server's reply, when an error has already
// been delivered.
int RecordError(Display*, XErrorEvent*) {
    x_error = true;
    return 0;
}

// A private connection for the helpers below; closed on destruction.
class Connection {
public:
    // The error handler is global to the process and stays in place after this connection closes.
    // When the constructor throws, the destructor does not run, so a null display is never closed.
    Connection() : display_(OpenDisplayPatiently()) {
        if (!display_) throw std::runtime_error("cannot open the X display");
        XSetErrorHandler(RecordError);
    }
    ~Connection() { XCloseDisplay(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

std::optional<std::string> StringProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(display, name, False);
    x_error = false;
    // The length is counted in 32-bit units, so at most 4096 bytes are read. A missing property
    // shows as type None, not as a failed call.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) != Success ||
        x_error || !data || actual == None) {
        if (data) XFree(data);
        return std::nullopt;
    }
    std::string value(reinterpret_cast<char*>(data), count * std::size_t(format / 8));
    XFree(data);
    return value;
}

// Xlib hands over 32-bit items as an array of longs, hence the read through unsigned long even
// where a long has 64 bits. The checks on count and format come first, so an empty property or one
// of another format is never read as a number.
std::optional<unsigned long> CardinalProperty(Display* display, Window window, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x_error = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &actual,
                           &format, &count, &after, &data) != Success ||
        x_error || !data || count == 0 || format != 32) {
        if (data) XFree(data);
        return std::nullopt;
    }
    unsigned long value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

std::optional<std::string> Title(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (auto name = StringProperty(display, window, "_NET_WM_NAME", utf8)) return name;
    return StringProperty(display, window, "WM_NAME", XA_STRING);
}

// IsViewable demands that every ancestor is mapped too, so a mapped window inside an unmapped
// parent does not count.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    x_error = false;
    return XGetWindowAttributes(display, window, &attributes) && !x_error && attributes.map_state == IsViewable;
}

// A window that vanished gives an empty list, so searches simply pass it over. The server lists
// children from the bottom of the stack up, so a search meets the lowest match first.
std::vector<Window> Children(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    x_error = false;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && !x_error)
        result.assign(children, children + count);
    if (children) XFree(children);
    return result;
}

// Goes depth first through at most five levels, depths 0 to 4, because a window manager may have
// put the window inside frames of its own. A window without a title never matches, as an empty
// optional differs from any string.
Window SearchByTitle(Display* display, Window window, const std::string& title, int depth) {
    for (Window child : Children(display, window)) {
        if (Title(display, child) == title && Viewable(display, child)) return child;
        if (depth < 4)
            if (Window found = SearchByTitle(display, child, title, depth + 1)) return found;
    }
    return 0;
}

// A process id, when present, decides alone, so another cow with the same title and class is
// turned down. Only without one do title and class count. WM_CLASS holds two strings with a null
// byte after each, hence a search within it and not a comparison.
bool IsCowWindow(Display* display, Window window, pid_t pid) {
    if (auto owner = CardinalProperty(display, window, "_NET_WM_PID"))
        return *owner == static_cast<unsigned long>(pid);
    auto wm_class = StringProperty(display, window, "WM_CLASS", XA_STRING);
    return Title(display, window) == std::string("Quorvel") && wm_class &&
           wm_class->find("quorvel") != std::string::npos;
}

// Looks before it checks the clock, so even a timeout of zero gives one try. Zero means not found,
// which works because no window has the id 0.
template <typename Find>
unsigned long PollFor(std::chrono::milliseconds timeout, Find find) {
    auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        if (unsigned long found = find()) return found;
        if (SteadyClock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool TraceLine::Has(const std::string& key) const { return fields.count(key) != 0; }

long long TraceLine::Int(const std::string& key) const {
    auto found = fields.find(key);
    if (found == fields.end()) throw std::out_of_range("trace line has no field " + key);
    return std::stoll(found->second);
}

// Other output of the program is turned away by its first word, and a line with any word lacking
// '=' is rejected whole. "tick=12 y=300" gives the fields tick "12" and y "300"; a repeated key
// keeps its last value.
std::optional<TraceLine> ParseTraceLine(const std::string& line) {
    if (line.rfind("tick=", 0) != 0 && line.rfind("message=", 0) != 0) return std::nullopt;
    TraceLine parsed;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        auto equals = word.find('=');
        if (equals == std::string::npos) return std::nullopt;
        parsed.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return parsed;
}

std::unique_ptr<CowProcess> CowProcess::Start(const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& extraEnv,
                                              const std::string& workingDir) {
    std::vector<std::string> command{QuorvelPath()};
    command.insert(command.end(), args.begin(), args.end());
    return StartCommand(command, extraEnv, workingDir);
}

std::unique_ptr<CowProcess> CowProcess::StartCommand(const std::vector<std::string>& command,
                                                     const std::map<std::string, std::string>& extraEnv,
                                                     const std::string& workingDir) {
    if (command.empty()) throw std::runtime_error("no program to start");
    int pipe_ends[2];
    // Close-on-exec keeps both ends out of other children; a stray copy of the write end would
    // hold off the end of file. The copies made below as descriptors 1 and 2 do not carry the
    // flag, so this child keeps them.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

    const std::string& program = command.front();
    std::vector<std::string> argv_strings = command;
    auto env_strings = ChildEnvironment(extraEnv);
    auto argv = Pointers(argv_strings);
    auto envp = Pointers(env_strings);

    std::unique_ptr<CowProcess> process(new CowProcess);
    // posix_spawn does not search PATH, so the command's first word must be a path. It returns the
    // error number itself, which is why `failed` and not errno goes to strerror.
    int failed = posix_spawn(&process->pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or the reader would never see the end of the output.
    close(pipe_ends[1]);
    if (failed) {
        close(pipe_ends[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    process->output_ = pipe_ends[0];
    // Started last, as ReadOutput uses `output_` at once. The thread holds a plain pointer to the
    // process, which the destructor honours by joining it.
    process->reader_ = std::thread([p = process.get()] { p->ReadOutput(); });
    return process;
}

// The order matters: ending the child closes its end of the pipe, which lets the reader finish;
// only after the join may the descriptor that it reads from be closed.
CowProcess::~CowProcess() {
    if (pid_ > 0 && Running()) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) close(output_);
}

void CowProcess::ReadOutput() {
    char chunk[4096];
    for (;;) {
        ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Locked only after the read, which may block for long, so that tests can look at the
        // lines meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            output_closed_ = true;
            changed_.notify_all();
            return;
        }
        all_output_.append(chunk, std::size_t(n));
        partial_line_.append(chunk, std::size_t(n));
        std::size_t end;
        // A read may stop in mid-line: "tick=1 y=3" waits in `partial_line_` until "00\n"
        // completes it. A last line without a newline reaches only `all_output_`.
        while ((end = partial_line_.find('\n')) != std::string::npos) {
            if (auto parsed = ParseTraceLine(partial_line_.substr(0, end))) lines_.push_back(std::move(*parsed));
            partial_line_.erase(0, end + 1);
        }
        changed_.notify_all();
    }
}

std::optional<TraceLine> CowProcess::WaitFor(const std::function<bool(const TraceLine&)>& pred,
                                             std::chrono::milliseconds timeout) {
    return WaitForFrom(0, pred, timeout);
}

// `next` survives each wake-up, so no line is tested twice. The predicate runs with `mutex_` held
// and must not call this object's locking methods, such as LineCount. Stored lines are searched
// before `output_closed_` is looked at, so a match is found even after the program has ended.
std::optional<TraceLine> CowProcess::WaitForFrom(std::size_t from,
                                                 const std::function<bool(const TraceLine&)>& pred,
                                                 std::chrono::milliseconds timeout) {
    auto deadline = SteadyClock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next)
            if (pred(lines_[next])) return lines_[next];
        if (output_closed_) return std::nullopt;
        // A line that came in just as the time ran out is still tested before giving up.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next == lines_.size())
            return std::nullopt;
    }
}

// The wait only makes sure that a tick exists; the newest is then searched from the back, past any
// message lines. WaitFor locks `mutex_` itself, so the lock here has to come after it.
std::optional<TraceLine> CowProcess::LastTick(std::chrono::milliseconds timeout) {
    if (!WaitFor([](const TraceLine& line) { return line.IsTick(); }, timeout)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (line->IsTick()) return *line;
    return std::nullopt;
}

std::vector<TraceLine> CowProcess::Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::size_t CowProcess::LineCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

// Holds standard output as well as standard error, as both go into the same pipe.
std::string CowProcess::Stderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_output_;
}

// The one place that calls waitpid. A child can be collected only once, so its status is kept for
// later calls. Death by a signal is stored as 128 plus its number: SIGKILL, 9, becomes 137.
bool CowProcess::Reap(bool wait) {
    if (exit_status_) return true;
    // No process was started: never waitpid(-1) or kill(-1), which would
    // reach every child, or every process of the machine.
    if (pid_ <= 0) {
        exit_status_ = -1;
        return true;
    }
    int status = 0;
    pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (done != pid_) return false;
    if (WIFEXITED(status))
        exit_status_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit_status_ = 128 + WTERMSIG(status);
    else
        exit_status_ = -1;
    return true;
}

bool CowProcess::Running() { return !Reap(false); }

std::string CowProcess::HowItEnded() {
    if (!Reap(false)) return "still running";
    const int status = *exit_status_;
    if (status > 128) return "ended by signal " + std::to_string(status - 128);
    return "exited with status " + std::to_string(status);
}

std::optional<int> CowProcess::WaitExit(std::chrono::milliseconds timeout) {
    auto deadline = SteadyClock::now() + timeout;
    while (!Reap(false)) {
        if (SteadyClock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Everything the program wrote is in the pipe once it has ended.
    std::unique_lock<std::mutex> lock(mutex_);
    // This second wait lets the reader catch up, so that Lines and Stderr are complete afterwards.
    // It has its own limit, so the call may last longer than `timeout`.
    changed_.wait_for(lock, kStateDeadline, [this] { return output_closed_; });
    return exit_status_;
}

// Once the child has been collected the system may give its id to another process, so nothing is
// sent after that.
void CowProcess::Signal(int sig) {
    if (!exit_status_ && pid_ > 0) kill(pid_, sig);
}

// Looks only at direct children of the root window, unlike FindWindowByTitle, which descends.
unsigned long CowProcess::FindWindow(std::chrono::milliseconds timeout) {
    Connection connection;
    Display* display = connection.get();
    return PollFor(timeout, [&]() -> unsigned long {
        for (Window child : Children(display, DefaultRootWindow(display)))
            if (IsCowWindow(display, child, pid_)) return child;
        return 0;
    });
}

unsigned long FindWindowByTitle(const std::string& title, std::chrono::milliseconds timeout) {
    Connection connection;
    Display* display = connection.get();
    return PollFor(timeout, [&] { return SearchByTitle(display, DefaultRootWindow(display), title, 0); });
}

// Sends the window a numbered message naming a reply window and waits for the same number to come
// back there. The reply window is never mapped, and it needs no event selection, because a message
// sent with an empty mask goes to the client that created the window.
bool SyncWith(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    const Window replyTo = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom sync = XInternAtom(display, "_QUORVEL_SYNC", False);
    static long requests = 0;
    const long value = ++requests;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = sync;
    request.xclient.format = 32;
    request.xclient.data.l[0] = long(replyTo);
    request.xclient.data.l[1] = value;
    x_error = false;
    XSendEvent(display, window, False, NoEventMask, &request);
    // Forces the request out and brings back any error, so a window that is already gone ends the
    // wait at once instead of at the deadline.
    XSync(display, False);
    bool answered = false;
    const auto deadline = SteadyClock::now() + kStateDeadline;
    while (!answered && !x_error && SteadyClock::now() < deadline) {
        XEvent event{};
        while (XCheckTypedWindowEvent(display, replyTo, ClientMessage, &event))
            answered = answered || (event.xclient.message_type == sync && event.xclient.data.l[1] == value);
        if (answered) break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Xlib's own queue was emptied just before, as poll sees only the socket. The 50 ms limit
        // brings the loop back to its deadline check.
        poll(&fd, 1, 50);
        XEventsQueued(display, QueuedAfterReading);
    }
    XDestroyWindow(display, replyTo);
    return answered;
}

// Climbs until the parent is the root, so a window framed by a window manager yields its frame.
// The root itself has no parent: the next query fails and the result is 0.
unsigned long TopLevelOf(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    Window root = DefaultRootWindow(display);
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root_return = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        x_error = false;
        if (!XQueryTree(display, current, &root_return, &parent, &children, &count) || x_error) return 0;
        if (children) XFree(children);
        if (parent == root) return current;
        current = parent;
    }
    return 0;
}

std::optional<WindowRect> RootGeometry(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    XWindowAttributes attributes;
    x_error = false;
    if (!XGetWindowAttributes(display, window, &attributes) || x_error) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own corner is
    // translated instead. Without borders, a window at (5, 25) in a frame at (100, 100) comes out
    // at (105, 125).
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) || x_error)
        return std::nullopt;
    return WindowRect{x, y, attributes.width, attributes.height};
}

std::string QuorvelPath() { return QUORVEL_PATH; }
std::string XfixturePath() { return XFIXTURE_PATH; }
