// The X11 platform of the host on a real X server (Xvfb): the message queue
// and its hook, client messages from other clients, timers, the mate's window
// (shape, properties, drawing, close requests, drag, mouse), the dialog, the
// shell and sound through SDL's disk driver.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/integration/state_deadline.h"
#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x11/sdl_sound_player.h"
#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_platform.h"
#include "desktop/x11/x11_shell.h"

// POSIX leaves the declaration of environ to the program. Spawn hands it on, so that a child such
// as xdotool inherits DISPLAY and acts on the same X server as the tests.
extern char** environ;

namespace desktop::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so a change of the system time during a test cannot shift the
// bounds the timer tests check.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The tests share one platform, opened by the first call and kept until the program ends. State
// set on it, above all the message hook, therefore outlives a test unless the test clears it.
X11Platform& P() {
    static std::unique_ptr<X11Platform> platform = [] {
        auto opened = X11Platform::Open();
        if (auto* error = std::get_if<std::string>(&opened)) {
            ADD_FAILURE() << *error;
            // ADD_FAILURE only records the failure and goes on. Without the abort, the std::get
            // below would throw, because the variant holds the error text and no platform.
            std::abort();
        }
        return std::move(std::get<std::unique_ptr<X11Platform>>(opened));
    }();
    return *platform;
}

// Runs the application loop on form until done() holds or the deadline has
// passed; tells whether done() came true.
bool RunUntil(MainForm& form, const std::function<bool()>& done,
              std::chrono::milliseconds deadline = kStateDeadline) {
    const auto start = Clock::now();
    bool reached = false;
    // The condition is polled from a timer because Run blocks this function. done() is asked
    // before the deadline is looked at, so a condition that comes true late still counts if the
    // tick that finds it true is also past the deadline. done() runs inside the loop about every
    // 10 ms, so it must be quick and must bear being called many times.
    auto poll = P().CreateTimer([&] {
        if (done()) {
            reached = true;
            P().Quit();
        } else if (MsSince(start) > double(deadline.count())) {
            P().Quit();
        }
    });
    poll->SetInterval(10);
    // Run also returns when the form closes or something else quits the loop. reached then stays
    // false unless a tick has seen done() hold, so callers get false for an early end as well as
    // for a timeout.
    P().Run(form);
    return reached;
}

// A second client of the X server: "another process".
class OtherClient {
public:
    // The display may be null when no connection could be made, which the destructor allows for.
    // Each object has a connection and event queue of its own, separate from the platform's.
    OtherClient() : display_(OpenDisplayPatiently()) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* operator*() const { return display_; }
    Atom AtomOf(const char* name) const { return XInternAtom(display_, name, False); }

    // With format 32 each long in data.l carries one 32-bit value, whatever the size of long. The
    // empty event mask makes the server deliver the event to the client that created the target
    // window, without that client having to select anything. The closing XSync means the server
    // has dealt with the event on return, so successive calls arrive in the order they were made.
    void SendClientMessage(Window target, Atom type, int format, long l0, long l1 = 0, long l2 = 0) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = format;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        XSendEvent(display_, target, False, NoEventMask, &event);
        XSync(display_, False);
    }

    std::string StringProperty(Window window, const char* name, Atom* typeOut = nullptr) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, AtomOf(name), 0, 1024, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success ||
            !data)
            return "<none>";
        std::string value(reinterpret_cast<char*>(data), count * std::size_t(format / 8));
        XFree(data);
        if (typeOut) *typeOut = type;
        return value;
    }

    // Xlib hands out format 32 data as an array of C long, eight bytes per item on 64-bit Linux,
    // hence the cast to long and not to a 32-bit type. An absent property, a failed call or
    // another format gives an empty vector.
    std::vector<long> LongProperty(Window window, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_, window, AtomOf(name), 0, 65536, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return values;
    }

    // Position of the window's top-left pixel on the screen, and its size.
    XRectangle Geometry(Window window) const {
        // The x and y in the attributes are relative to the parent, which can be a window
        // manager's frame. Translating the window's own (0, 0) to the root gives the place on the
        // screen in either case; just the size is taken from the attributes.
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return XRectangle{short(x), short(y), (unsigned short)attributes.width, (unsigned short)attributes.height};
    }

    // The clients named name inside the viewable top-level windows (a top
    // level itself, or the client inside a window manager's frame).
    std::vector<Window> ViewableWindowsNamed(const std::string& name, bool overrideRedirect) const {
        // The map state and override_redirect are tested on the top-level window, not on the
        // client found inside it. Each top level adds at most one entry, so the size of the result
        // counts top-level windows, which the test for a single error window relies on.
        std::vector<Window> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
            if (attributes.map_state != IsViewable || bool(attributes.override_redirect) != overrideRedirect)
                continue;
            if (const Window client = Named(children[i], name)) found.push_back(client);
        }
        if (children) XFree(children);
        return found;
    }

private:
    // Searches depth first and returns 0 when nothing matches. A window that has a name is settled
    // by that name and its children are not looked at; the search goes down through nameless
    // windows. A nameless frame around a client called "Zezurozadez" thus yields the client, while
    // a frame with another name of its own yields 0.
    Window Named(Window window, const std::string& wanted) const {
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name) {
            const bool match = wanted == name;
            XFree(name);
            return match ? window : 0;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window result = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &count))
            for (unsigned i = 0; i < count && !result; ++i) result = Named(children[i], wanted);
        if (children) XFree(children);
        return result;
    }

    Display* display_;
};

// A sync round trip (see x11_sync_requests.h): another client sends the
// form's window a sync request carrying `value`, and the loop runs until the
// answer is back. Then the program has handled every event that reached it
// before the request, and the server has every request the program made
// while handling them. False when no answer came.
bool RunUntilSynced(MainForm& form, long value = 4711) {
    OtherClient requester;
    const Window window = Window(form.Handle());
    // The window is never mapped; it is there to be an address for the answer, since a client
    // message sent to it comes back to this connection. SendClientMessage ends with XSync, so the
    // server knows the window before the request naming it can reach the program.
    const Window replyTo = XCreateSimpleWindow(*requester, DefaultRootWindow(*requester), 0, 0, 1, 1, 0, 0, 0);
    const Atom sync = requester.AtomOf("_QUORVEL_SYNC");
    requester.SendClientMessage(window, sync, 32, long(replyTo), value);
    bool answered = false;
    RunUntil(form, [&] {
        // The round trip brings answers the server has already sent into this connection's queue,
        // where the check below finds them.
        XSync(*requester, False);
        XEvent event{};
        while (XCheckTypedWindowEvent(*requester, replyTo, ClientMessage, &event))
            answered = answered || (event.xclient.message_type == sync && event.xclient.data.l[1] == value);
        return answered;
    });
    XDestroyWindow(*requester, replyTo);
    return answered;
}

// The set of pixels of a list of rectangles inside width x height.
std::set<std::pair<int, int>> Pixels(const std::vector<XRectangle>& rects, int width, int height) {
    // Shapes are compared as pixels because the server may cut the same area into other rectangles
    // than the ones it was given. Overlaps collapse in the set: {0,0,20,5} and {10,0,20,25} cover
    // 100 + 500 - 50 = 550 pixels. Whatever lies outside width x height is left out.
    std::set<std::pair<int, int>> pixels;
    for (const XRectangle& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) pixels.insert({x, y});
    return pixels;
}

// kind is ShapeBounding for what is visible or ShapeInput for what takes the mouse. An empty shape
// comes back with a count of 0, which gives an empty vector even when the pointer is null.
std::vector<XRectangle> ServerShape(const OtherClient& client, Window window, int kind) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(*client, window, kind, &count, &ordering);
    std::vector<XRectangle> result(rects, rects + count);
    if (rects) XFree(rects);
    return result;
}

// Takes the strings by value because argv needs writable pointers that live until the spawn call
// has returned. The program is looked up in PATH, and no shell takes part, so an argument with
// spaces stays one argument. The call does not wait: the test can run the loop while the child
// works, and collects it later with WaitFor. Returns -1 when the child could not be started.
pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Blocks until the child has ended, and the application loop stands still meanwhile. The result is
// the raw wait status; 0 means a normal exit with code 0.
int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A shown mate window at a known place.
struct ShownForm {
    explicit ShownForm(std::int32_t left = 100, std::int32_t top = 100, std::int32_t width = 60,
                       std::int32_t height = 40)
        : form(P(), "Quorvel") {
        form.SetLeft(left);
        form.SetTop(top);
        form.SetWidth(width);
        form.SetHeight(height);
        form.Show();
    }
    // The hooks the tests install capture their local variables by reference, while the platform
    // lives on. Clearing the hook here keeps the next test's loop from calling into variables that
    // are gone.
    ~ShownForm() { P().SetOnMessage({}); }
    X11MainForm form;
};

// --- opening the display ----------------------------------------------------

TEST(X11Platform, OpenReportsADisplayItCannotReach) {
    // The environment is put back before the first assertion, because a failing ASSERT leaves the
    // test at once and later connections would then go to the unreachable display.
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":4711", 1);
    auto opened = X11Platform::Open();
    setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), "quorvel: cannot open the X display ':4711'");
}

// --- the message queue and its hook -----------------------------------------

TEST(X11Messages, PostedMessagesReachTheHookInOrderAndNeverInsideThePostingCall) {
    ShownForm shown;
    const WindowHandle own = shown.form.Handle();
    ASSERT_NE(own, kNoWindow);
    std::vector<TMsg> received;
    // insidePostingTick is true just while the three calls below run. If PostMessage called the
    // hook directly, the hook would see the flag set and record it in deliveredInsideTick.
    bool insidePostingTick = false, deliveredInsideTick = false, handledCameInTrue = false;
    P().SetOnMessage([&](TMsg& msg, bool& handled) {
        deliveredInsideTick |= insidePostingTick;
        handledCameInTrue |= handled;
        received.push_back(msg);
    });
    std::unique_ptr<Timer> poster;
    poster = P().CreateTimer([&] {
        // Turns the timer into a single shot; otherwise each further tick would post three more
        // messages and spoil the exact count below.
        poster->SetEnabled(false);
        insidePostingTick = true;
        P().PostMessage(kNoWindow, 1424, 0, 0);
        P().PostMessage(own, 1425, 1, 0);
        // The negative wParam and the large lParam show that values pass through the queue with
        // their sign and size intact.
        P().PostMessage(kNoWindow, 77, -5, 123456789);
        insidePostingTick = false;
    });
    ASSERT_TRUE(RunUntil(shown.form, [&] { return received.size() >= 3; }));
    // RunUntil stops as soon as three messages are in. The extra round trip gives a duplicate or
    // stray message time to show up before the count is checked for equality.
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    ASSERT_EQ(received.size(), 3u);
    EXPECT_FALSE(deliveredInsideTick);
    EXPECT_FALSE(handledCameInTrue);
    EXPECT_EQ(received[0].hwnd, kNoWindow);
    EXPECT_EQ(received[0].message, 1424u);
    EXPECT_EQ(received[1].hwnd, own);
    EXPECT_EQ(received[1].message, 1425u);
    EXPECT_EQ(received[1].wParam, 1);
    EXPECT_EQ(received[2].message, 77u);
    EXPECT_EQ(received[2].wParam, -5);
    EXPECT_EQ(received[2].lParam, 123456789);
}

TEST(X11Messages, NestedLoopsLeaveMessagesQueuedForTheApplicationLoop) {
    ShownForm shown;
    bool inModal = false, deliveredInModal = false, modalReturned = false;
    int delivered = 0;
    P().SetOnMessage([&](TMsg&, bool&) {
        deliveredInModal |= inModal;
        ++delivered;
    });
    auto dialog = P().CreateDialog(DialogSpec{"Zezurozadez", 200, 100, clWhite, {}});
    std::unique_ptr<Timer> closer = P().CreateTimer([&] { dialog->Close(); });
    closer->SetInterval(300);
    std::unique_ptr<Timer> opener;
    opener = P().CreateTimer([&] {
        // ShowModal below keeps this handler on the stack while a nested loop runs timers.
        // Switched off first, the timer cannot enter its own handler again and post or open a
        // second time.
        opener->SetEnabled(false);
        P().PostMessage(kNoWindow, 1424, 0, 0);
        // The closer has been counting since it was created. Switching it off and on restarts the
        // countdown, so the nested loop gets the full 300 ms with a message waiting, long enough
        // for a wrong delivery to be noticed.
        closer->SetEnabled(false);
        closer->SetEnabled(true);
        inModal = true;
        dialog->ShowModal();
        inModal = false;
        modalReturned = true;
        closer->SetEnabled(false);
    });
    opener->SetInterval(10);
    // Waits for both conditions because the message is due only after the modal call has returned
    // to the application loop. The two expectations after it say that it came once, and not during
    // the dialog.
    ASSERT_TRUE(RunUntil(shown.form, [&] { return modalReturned && delivered > 0; }));
    EXPECT_FALSE(deliveredInModal);
    EXPECT_EQ(delivered, 1);
}

TEST(X11Messages, ClientMessagesOfOtherClientsAreQueuedAndMalformedOnesIgnored) {
    ShownForm shown;
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    ASSERT_NE(*other, nullptr);
    const Atom quorvel = other.AtomOf("_QUORVEL_MESSAGE");
    const Atom deleteWindow = other.AtomOf("WM_DELETE_WINDOW");
    std::vector<TMsg> received;
    int closeQueries = 0;
    // Refusing keeps the window open and the loop running if a message is mistaken for a close
    // request, so the mistake shows in closeQueries and not as an early end of the loop.
    shown.form.OnCloseQuery = [&] {
        ++closeQueries;
        return false;
    };
    P().SetOnMessage([&](TMsg& msg, bool&) { received.push_back(msg); });

    other.SendClientMessage(window, quorvel, 8, 1424, 1, 2);                     // wrong format
    other.SendClientMessage(window, other.AtomOf("_SOMEONE_ELSE"), 32, 1424);    // other atom
    other.SendClientMessage(window, other.AtomOf("WM_PROTOCOLS"), 32, 1424);     // not a close request
    // The first value is the number of the WM_DELETE_WINDOW atom, but the message type is the
    // program's own. It has to arrive as an ordinary message with that number, which shows that
    // the type decides and not the value.
    other.SendClientMessage(window, quorvel, 32, long(deleteWindow), 0, 0);      // a number, not a close
    other.SendClientMessage(window, quorvel, 32, 1425, -1, -2000000000);

    ASSERT_TRUE(RunUntil(shown.form, [&] { return received.size() >= 2; }));
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // Two of the five messages are well formed. They were sent last, so by the time both are in,
    // the three before them have been handled too, and anything those had queued would make the
    // count larger.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, std::uint32_t(deleteWindow));
    EXPECT_EQ(received[1].hwnd, WindowHandle(window));
    EXPECT_EQ(received[1].message, 1425u);
    EXPECT_EQ(received[1].wParam, -1);
    EXPECT_EQ(received[1].lParam, -2000000000);
    EXPECT_EQ(closeQueries, 0);
    EXPECT_TRUE(shown.form.Visible());
}

TEST(X11Messages, ASyncRequestIsAnsweredOnlyAfterTheMessagesBeforeIt) {
    ShownForm shown;
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    ASSERT_NE(*other, nullptr);
    const Window replyTo = XCreateSimpleWindow(*other, DefaultRootWindow(*other), 0, 0, 1, 1, 0, 0, 0);
    const Atom sync = other.AtomOf("_QUORVEL_SYNC");
    std::vector<XClientMessageEvent> answers;
    auto collectAnswers = [&] {
        XSync(*other, False);
        XEvent event{};
        while (XCheckTypedWindowEvent(*other, replyTo, ClientMessage, &event)) answers.push_back(event.xclient);
    };
    // The hook looks whether an answer has come while it handles the message
    // that was sent before the request: none may have.
    std::size_t answersWhileHandling = 99;
    std::vector<TMsg> received;
    // The answers are fetched inside the hook, with a round trip on the other connection, so an
    // answer sent too early would already be visible. answersWhileHandling starts at 99, so the 0
    // expected later also proves that the hook ran.
    P().SetOnMessage([&](TMsg& msg, bool&) {
        received.push_back(msg);
        collectAnswers();
        answersWhileHandling = answers.size();
    });

    // The three sends share one connection, so the program receives them in this order: an
    // ordinary message, a malformed request and a valid request. Reordering them would take away
    // what the test checks.
    other.SendClientMessage(window, other.AtomOf("_QUORVEL_MESSAGE"), 32, 1425, 3, 4);
    other.SendClientMessage(window, sync, 8, long(replyTo), 111);  // wrong format: no answer
    other.SendClientMessage(window, sync, 32, long(replyTo), 222);
    ASSERT_TRUE(RunUntil(shown.form, [&] {
        collectAnswers();
        return !answers.empty();
    })) << "waited for the answer to the sync request";
    // This second request uses a reply window of its own, so its answer does not land in answers.
    // When it is back, the request with 111 has been dealt with as well, and the single answer
    // counted below is final.
    ASSERT_TRUE(RunUntilSynced(shown.form, 333));
    collectAnswers();

    ASSERT_EQ(received.size(), 1u) << "the sync requests reached the hook";
    EXPECT_EQ(received[0].message, 1425u);
    EXPECT_EQ(answersWhileHandling, 0u) << "the answer came before the earlier message was handled";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message_type, sync);
    EXPECT_EQ(answers[0].format, 32);
    EXPECT_EQ(Window(answers[0].data.l[0]), window);
    EXPECT_EQ(answers[0].data.l[1], 222);
    XDestroyWindow(*other, replyTo);
}

TEST(X11Messages, MessagesToAnotherClientsWindowTravelAsClientMessages) {
    ShownForm shown;
    OtherClient other;
    const Window target = XCreateSimpleWindow(*other, DefaultRootWindow(*other), 0, 0, 10, 10, 0, 0, 0);
    // The window is created on another connection than the one the platform posts through. Without
    // this round trip the platform's message could reach the server before the window exists.
    XSync(*other, False);
    int delivered = 0;
    P().SetOnMessage([&](TMsg&, bool&) { ++delivered; });

    P().PostMessage(WindowHandle(target), 1424, 7, -3);
    XEvent event{};
    bool arrived = false;
    RunUntil(shown.form, [&] {
        XSync(*other, False);
        // A successful check also removes the event from the queue, so the result must be kept in
        // arrived; asking again after the loop would find nothing.
        arrived = XCheckTypedWindowEvent(*other, target, ClientMessage, &event);
        return arrived;
    });
    ASSERT_TRUE(arrived);
    char* type = XGetAtomName(*other, event.xclient.message_type);
    EXPECT_STREQ(type, "_QUORVEL_MESSAGE");
    XFree(type);
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(event.xclient.data.l[0], 1424);
    EXPECT_EQ(event.xclient.data.l[1], 7);
    EXPECT_EQ(event.xclient.data.l[2], -3);
    // The message went to a foreign window, so the program's own hook must not have seen it.
    EXPECT_EQ(delivered, 0);

    // A window that has gone: nothing happens, the program goes on.
    XDestroyWindow(*other, target);
    XSync(*other, False);
    // Sending to a destroyed window makes the server report an error, and Xlib's default handler
    // would end the process. The message posted next serves as a marker: its delivery shows that
    // the program and its loop survived.
    P().PostMessage(WindowHandle(target), 1424, 0, 0);
    P().PostMessage(kNoWindow, 1, 0, 0);
    EXPECT_TRUE(RunUntil(shown.form, [&] { return delivered == 1; }));
}

// --- timers -----------------------------------------------------------------

struct TickLog {
    std::vector<double> at;  // ms since the start of the run
};

TEST(X11Timer, CountdownRestartsOnEnableAndOnANewIntervalButNotOnTheSameValue) {
    ShownForm shown;
    const auto start = Clock::now();
    TickLog restarted, sameValue, newInterval, zero;
    std::unique_ptr<Timer> a, b, c, d;
    // The first three handlers switch their timer off, so a second entry in a log would mean that
    // a countdown ran twice.
    a = P().CreateTimer([&] { restarted.at.push_back(MsSince(start)); a->SetEnabled(false); });
    b = P().CreateTimer([&] { sameValue.at.push_back(MsSince(start)); b->SetEnabled(false); });
    c = P().CreateTimer([&] { newInterval.at.push_back(MsSince(start)); c->SetEnabled(false); });
    d = P().CreateTimer([&] { zero.at.push_back(MsSince(start)); });
    a->SetInterval(400);
    b->SetInterval(400);
    c->SetInterval(400);
    // An interval of 0 means the timer does not tick, and switching it off and on must not change
    // that. Its log has to stay empty.
    d->SetInterval(0);
    d->SetEnabled(false);
    d->SetEnabled(true);
    std::unique_ptr<Timer> poke;
    // With all timers set at about 0 ms and this one firing at 200, the ticks are due at 200 + 400
    // = 600 for a, at 400 for b, whose countdown was not disturbed, and at 200 + 300 = 500 for c.
    poke = P().CreateTimer([&] {
        poke->SetEnabled(false);
        a->SetEnabled(false);
        a->SetEnabled(true);    // countdown of 400 from here
        b->SetInterval(400);    // unchanged
        c->SetInterval(300);    // countdown of 300 from here
    });
    poke->SetInterval(200);
    const auto pokeStart = Clock::now();
    // Goes on to 800 ms even when the three ticks are in, which leaves time for an unwanted second
    // tick or a tick of the timer with interval 0.
    RunUntil(shown.form, [&] { return !restarted.at.empty() && !sameValue.at.empty() && !newInterval.at.empty() &&
                                      MsSince(start) > 800; });
    (void)pokeStart;
    ASSERT_EQ(restarted.at.size(), 1u);
    ASSERT_EQ(sameValue.at.size(), 1u);
    ASSERT_EQ(newInterval.at.size(), 1u);
    // The lower bounds lie 5 ms under the due times to allow for rounding. There are no fixed
    // upper bounds, because a loaded machine may deliver a tick late; the order of b before a is
    // compared instead.
    EXPECT_GE(restarted.at[0], 595);
    EXPECT_GE(newInterval.at[0], 495);
    EXPECT_GE(sameValue.at[0], 395);
    EXPECT_LT(sameValue.at[0], restarted.at[0]);
    EXPECT_TRUE(zero.at.empty());
    EXPECT_FALSE(a->Enabled());
    EXPECT_EQ(c->Interval(), 300);
}

TEST(X11Timer, NextTickComesOneIntervalAfterTheHandlerEnded) {
    ShownForm shown;
    const auto start = Clock::now();
    std::vector<double> begun;
    auto busy = P().CreateTimer([&] {
        begun.push_back(MsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    busy->SetInterval(50);
    RunUntil(shown.form, [&] { return begun.size() >= 4; });
    busy.reset();
    ASSERT_GE(begun.size(), 4u);
    // The handler takes 60 ms and the interval is 50, so two starts lie at least 110 ms apart,
    // less 2 for rounding. If the interval were counted from the start of the handler, the gap
    // would be close to 60.
    for (std::size_t i = 1; i < begun.size(); ++i) EXPECT_GE(begun[i] - begun[i - 1], 108) << i;
}

TEST(X11Timer, AnExceptionGoesToTheDefaultHandlerAndTheLoopGoesOn) {
    ShownForm shown;
    int throws = 0, others = 0;
    auto thrower = P().CreateTimer([&] {
        ++throws;
        // The running number in the text lets the test tell the first error from the third in the
        // captured output.
        throw std::runtime_error("List index out of bounds (" + std::to_string(throws) + ")");
    });
    thrower->SetInterval(20);
    // A second timer that does not throw shows that an exception in one handler leaves the others
    // ticking.
    auto other = P().CreateTimer([&] { ++others; });
    other->SetInterval(20);
    // The capture must be ended by GetCapturedStderr before the test can return. That is why the
    // results below are first stored in variables and asserted only after the output has been
    // fetched.
    testing::internal::CaptureStderr();
    const bool reached = RunUntil(shown.form, [&] { return throws >= 3 && others >= 3; });
    // Stops the errors, so that no further one arrives while the error windows are being counted.
    thrower.reset();
    // One error window shows, however many errors there were.
    OtherClient client;
    const bool shownError = RunUntil(shown.form, [&] { return !client.ViewableWindowsNamed("Quorvel - errore", false).empty(); });
    const bool synced = RunUntilSynced(shown.form);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached);
    ASSERT_TRUE(shownError) << "waited for a viewable window titled \"Quorvel - errore\"";
    ASSERT_TRUE(synced) << "no answer to the sync request";
    EXPECT_NE(errors.find("quorvel: List index out of bounds (1)\n"), std::string::npos);
    EXPECT_NE(errors.find("quorvel: List index out of bounds (3)\n"), std::string::npos);
    EXPECT_EQ(client.ViewableWindowsNamed("Quorvel - errore", false).size(), 1u);
}

// --- the mate's window ------------------------------------------------------

TEST(X11MainForm, CarriesItsTitleClassProtocolsAndIcon) {
    // The icon is given in the layout of _NET_WM_ICON: width, height, then one ARGB value per
    // pixel, here 2 x 1 with two pixels. The second pixel has its top bit set, which tests the
    // handling of the sign.
    X11MainForm form(P(), "Quorvel", {2, 1, 0xFF102030u, 0x80405060u});
    form.Show();
    const Window window = Window(form.Handle());
    OtherClient other;
    ASSERT_TRUE(RunUntilSynced(form)) << "no answer to the sync request";
    Atom type = 0;
    EXPECT_EQ(other.StringProperty(window, "_NET_WM_NAME", &type), "Quorvel");
    EXPECT_EQ(type, other.AtomOf("UTF8_STRING"));
    EXPECT_EQ(other.StringProperty(window, "WM_NAME"), "Quorvel");
    // The length is given because the literal contains zeros. Instance and class name take 7 + 1
    // bytes each, 16 together; without the 16 the string would end at the first zero.
    EXPECT_EQ(other.StringProperty(window, "WM_CLASS"), std::string("quorvel\0quorvel\0", 16));
    const std::vector<long> protocols = other.LongProperty(window, "WM_PROTOCOLS");
    EXPECT_EQ(protocols, std::vector<long>{long(other.AtomOf("WM_DELETE_WINDOW"))});
    std::vector<unsigned long> icon;
    // Where long has 64 bits, 0x80405060 can come back with its sign extended as
    // 0xFFFFFFFF80405060. The mask reduces it to the 32 bits that were stored.
    for (long v : other.LongProperty(window, "_NET_WM_ICON")) icon.push_back((unsigned long)v & 0xFFFFFFFFul);
    EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFF102030, 0x80405060}));
    XWindowAttributes attributes{};
    XGetWindowAttributes(*other, window, &attributes);
    // With this flag set, a window manager neither frames nor places the window, so the
    // coordinates the form sets are the ones on the screen.
    EXPECT_TRUE(attributes.override_redirect);
}

TEST(X11MainForm, ShapeReachesTheServerForBoundingAndInput) {
    ShownForm shown(50, 60, 40, 30);
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    struct Case {
        const char* name;
        std::optional<Region> region;
        std::vector<XRectangle> expected;
    };
    // A Region holds left, top, right and bottom, the expected rectangles hold x, y, width and
    // height: {5, 20, 40, 30} becomes {5, 20, 35, 10}. An empty region and no region are
    // opposites, since the first hides the whole window and the second shows all of it.
    const std::vector<Case> cases = {
        {"two rectangles", Region{{{0, 0, 10, 10}, {5, 20, 40, 30}}}, {{0, 0, 10, 10}, {5, 20, 35, 10}}},
        {"overlapping", Region{{{0, 0, 20, 5}, {10, 0, 30, 25}}}, {{0, 0, 20, 5}, {10, 0, 20, 25}}},
        {"empty region: nothing shows", Region{}, {}},
        {"no region: the whole window", std::nullopt, {{0, 0, 40, 30}}},
    };
    for (const Case& c : cases) {
        // The cases run on the same window, so each one also shows that the new shape replaces the
        // one before it. The last case has to bring the whole window back after the empty shape.
        shown.form.SetShape(c.region ? &*c.region : nullptr);
        ASSERT_TRUE(RunUntilSynced(shown.form)) << c.name << ": no answer to the sync request";
        const auto expected = Pixels(c.expected, 40, 30);
        EXPECT_EQ(Pixels(ServerShape(other, window, ShapeBounding), 40, 30), expected) << c.name;
        EXPECT_EQ(Pixels(ServerShape(other, window, ShapeInput), 40, 30), expected) << c.name;
    }
}

TEST(X11MainForm, GeometryChangesReachTheServerOnceTheLoopComesRound) {
    ShownForm shown(10, 10, 20, 20);
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    shown.form.SetLeft(300);
    shown.form.SetTop(200);
    shown.form.SetWidth(64);
    shown.form.SetHeight(48);
    // The getters give the new values at once, before the loop has run; the server is asked only
    // after the round trip.
    EXPECT_EQ(shown.form.Left(), 300);
    EXPECT_EQ(shown.form.Height(), 48);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    const XRectangle g = other.Geometry(window);
    EXPECT_EQ(g.x, 300);
    EXPECT_EQ(g.y, 200);
    EXPECT_EQ(g.width, 64);
    EXPECT_EQ(g.height, 48);
}

TEST(X11MainForm, DrawPaintsTheFrameColoursAtOnce) {
    ShownForm shown(200, 200, 4, 3);
    const Window window = Window(shown.form.Handle());
    // The window has to be on the screen and its first events handled before the frame is drawn;
    // reading the image back from a window that is not viewable would be an X error.
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The marked pixels are in different colours and not placed symmetrically, so a mirrored
    // picture, swapped rows or exchanged colour channels would fail the comparison.
    Bitmap frame(4, 3, RGB(0, 255, 0));
    frame.SetPixel(0, 0, RGB(255, 0, 0));
    frame.SetPixel(3, 2, RGB(0, 0, 255));
    frame.SetPixel(1, 1, RGB(18, 52, 86));
    shown.form.Draw(frame);
    // The image is read through another connection. The round trip makes sure the server has
    // received the drawing requests by then.
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    OtherClient other;
    XImage* image = XGetImage(*other, window, 0, 0, 4, 3, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto rgb = [&](int x, int y) {
        const unsigned long p = XGetPixel(image, x, y);
        // The server's pixel is 0xRRGGBB, assuming a TrueColor display with 8 bits per channel,
        // while TColor has red in the lowest byte. For RGB(18, 52, 86) the pixel 0x123456 turns
        // into 0x12 + 0x3400 + 0x560000 = 0x563412.
        return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb(x, y), frame.Pixel(x, y)) << x << "," << y;
    XDestroyImage(image);
}

TEST(X11MainForm, CloseRequestFromOutsideAsksOnCloseQuery) {
    ShownForm shown;
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    int queries = 0;
    bool allow = false;
    shown.form.OnCloseQuery = [&] {
        ++queries;
        return allow;
    };
    // The form in which a window manager asks for a close: the type is WM_PROTOCOLS, the first
    // value names WM_DELETE_WINDOW and the second is the time.
    auto sendClose = [&] {
        other.SendClientMessage(window, other.AtomOf("WM_PROTOCOLS"), 32, long(other.AtomOf("WM_DELETE_WINDOW")),
                                CurrentTime);
    };
    sendClose();
    RunUntil(shown.form, [&] { return queries == 1; });
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(shown.form.Visible());

    allow = true;
    sendClose();
    // Run is called directly, without RunUntil, because its result is the point here: false when
    // the form has closed, true when the loop was told to quit. There is no deadline on this call.
    const bool quit = P().Run(shown.form);  // ends because the form closed
    EXPECT_FALSE(quit);
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(shown.form.Visible());
}

TEST(X11MainForm, QuitEndsTheLoopWithoutAskingTheForm) {
    ShownForm shown;
    int queries = 0;
    shown.form.OnCloseQuery = [&] {
        ++queries;
        return true;
    };
    // Raised from a timer, the signal arrives while the loop is running. The platform has to turn
    // it into a quit, since SIGTERM would by default kill the test program.
    auto signaller = P().CreateTimer([] { raise(SIGTERM); });
    signaller->SetInterval(20);
    EXPECT_TRUE(P().Run(shown.form));
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(shown.form.Visible());
}

// Records what the window hands to its control; drags on a left press when
// asked to, as the mate does.
class RecordingTarget : public MouseTarget {
public:
    RecordingTarget(X11MainForm& form, bool drags) : form_(form), drags_(drags) {}
    struct Event {
        char kind;  // 'd'own, 'm'ove, 'u'p
        TMouseButton button;
        TShiftState shift;
        std::int32_t x, y;
    };
    void MouseDown(TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) override {
        // The press is recorded before the drag starts, because DragMove returns only when the
        // button has been released.
        events.push_back({'d', b, s, x, y});
        if (drags_ && b == TMouseButton::mbLeft && (s & ssLeft)) {
            form_.DragMove();
            // Taken after DragMove has returned, so this is where the window was dropped. Until
            // then droppedAt is empty, which is how a test waits for the end of the drag.
            droppedAt = {form_.Left(), form_.Top()};
        }
    }
    void MouseMove(TShiftState s, std::int32_t x, std::int32_t y) override {
        // A move has no button of its own; mbLeft merely fills the field. The buttons held during
        // the move are in the shift state.
        events.push_back({'m', TMouseButton::mbLeft, s, x, y});
    }
    void MouseUp(TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) override {
        events.push_back({'u', b, s, x, y});
    }
    int Count(char kind, TMouseButton button) const {
        int n = 0;
        for (const Event& e : events) n += e.kind == kind && e.button == button;
        return n;
    }
    std::vector<Event> events;
    std::optional<TPoint> droppedAt;

private:
    X11MainForm& form_;
    bool drags_;
};

TEST(X11MainForm, DragMoveFollowsThePointerUntilTheButtonIsReleased) {
    ShownForm shown(100, 100, 60, 40);
    const Window window = Window(shown.form.Handle());
    RecordingTarget target(shown.form, true);
    shown.form.SetMouseTarget(&target);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The pointer presses at (130, 120), 30 and 20 pixels into the window at (100, 100), and
    // releases at (230, 170). It has moved by (100, 50), so the window ends at (200, 150). The
    // pauses give the program time to handle the press and the moves separately. The child is not
    // waited for here, because the loop must run while it acts.
    const pid_t xdotool = Spawn({"xdotool", "mousemove", "130", "120", "sleep", "0.2", "mousedown", "1", "sleep",
                                 "0.2", "mousemove", "180", "150", "sleep", "0.1", "mousemove", "230", "170",
                                 "sleep", "0.2", "mouseup", "1"});
    ASSERT_GT(xdotool, 0);
    const bool dropped = RunUntil(shown.form, [&] { return target.droppedAt.has_value(); });
    EXPECT_EQ(WaitFor(xdotool), 0);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*target.droppedAt, (TPoint{200, 150}));
    OtherClient other;
    const XRectangle g = other.Geometry(window);
    EXPECT_EQ(g.x, 200);
    EXPECT_EQ(g.y, 150);
    const auto down = std::find_if(target.events.begin(), target.events.end(),
                                   [](const RecordingTarget::Event& e) { return e.kind == 'd'; });
    ASSERT_NE(down, target.events.end());
    EXPECT_EQ(target.Count('d', TMouseButton::mbLeft), 1);
    EXPECT_EQ(down->button, TMouseButton::mbLeft);
    EXPECT_EQ(down->x, 30);
    EXPECT_EQ(down->y, 20);
    EXPECT_TRUE(down->shift & ssLeft);
    // The move loop takes the release: the control sees no left-button up.
    EXPECT_EQ(target.Count('u', TMouseButton::mbLeft), 0);
    // target is destroyed before shown, so the form must let go of the pointer first.
    shown.form.SetMouseTarget(nullptr);
}

TEST(X11MainForm, DoubleClickMarksTheSecondPress) {
    ShownForm shown(400, 300, 60, 40);
    RecordingTarget target(shown.form, false);
    shown.form.SetMouseTarget(&target);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    const pid_t xdotool =
        Spawn({"xdotool", "mousemove", "410", "310", "sleep", "0.1", "click", "--repeat", "2", "--delay", "80", "1"});
    RunUntil(shown.form, [&] { return target.Count('u', TMouseButton::mbLeft) >= 2; });
    WaitFor(xdotool);
    std::vector<RecordingTarget::Event> downs;
    for (const auto& e : target.events)
        if (e.kind == 'd') downs.push_back(e);
    ASSERT_EQ(downs.size(), 2u);
    // Only the two bits of interest are compared, so other shift flags cannot disturb the result.
    // The clicks come 80 ms apart at the same spot: the first press carries ssLeft alone, the
    // second adds ssDouble.
    EXPECT_EQ(downs[0].shift & (ssLeft | ssDouble), ssLeft);
    EXPECT_EQ(downs[1].shift & (ssLeft | ssDouble), ssLeft | ssDouble);
    EXPECT_EQ(downs[1].x, 10);
    EXPECT_EQ(downs[1].y, 10);
    for (const auto& e : target.events) {
        if (e.kind == 'u') {
            // In a release the shift state describes the buttons still held, and the one just
            // released is no longer among them.
            EXPECT_EQ(e.shift & ssLeft, 0u);
        }
    }
    shown.form.SetMouseTarget(nullptr);
}

TEST(X11MainForm, RightClickNotifiesThenOpensThePopupMenu) {
    ShownForm shown(500, 400, 60, 40);
    RecordingTarget target(shown.form, false);
    shown.form.SetMouseTarget(&target);
    auto menu = P().CreatePopupMenu();
    std::vector<std::string> chosen;
    int eventsWhenChosen = -1;
    menu->AddItem("&Aumenta velocità", [&] {
        chosen.push_back("faster");
        // Noted at the moment of choosing. A right press and its release must both have been
        // recorded by then, which the check for at least 2 confirms: the control hears of the
        // click before the menu item runs.
        eventsWhenChosen = int(target.events.size());
    });
    menu->AddItem("&Chiudi", [&] { chosen.push_back("close"); });
    shown.form.SetPopupMenu(menu.get());
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The menu opens at the pointer; its first item lies just below it.
    const pid_t xdotool = Spawn({"xdotool", "mousemove", "510", "410", "sleep", "0.1", "click", "3", "sleep",
                                 "0.5", "mousemove", "530", "420", "sleep", "0.2", "click", "1"});
    RunUntil(shown.form, [&] { return !chosen.empty(); });
    WaitFor(xdotool);
    EXPECT_EQ(chosen, std::vector<std::string>{"faster"});
    EXPECT_EQ(target.Count('d', TMouseButton::mbRight), 1);
    EXPECT_EQ(target.Count('u', TMouseButton::mbRight), 1);
    EXPECT_GE(eventsWhenChosen, 2);
    shown.form.SetMouseTarget(nullptr);
    // menu is destroyed before shown, so the form must not keep a pointer to it.
    shown.form.SetPopupMenu(nullptr);
}

// --- the dialog -------------------------------------------------------------

TEST(X11Dialog, ShowsCentredAndEndsByItsButtonOrItsCloseBox) {
    ShownForm shown;
    OtherClient other;
    auto dialog = P().CreateDialog(DialogSpec{"Zezurozadez", 293, 191, clWhite, {}});
    int linkClicks = 0, okClicks = 0;
    LabelSpec link;
    link.caption = "example.org";
    // The link spans 168 to 297 across and 75 to 92 down, and the image ends at 8 + 148 = 156, so
    // they do not overlap. The click at (180, 80) further down therefore hits the link.
    link.left = 168;
    link.top = 75;
    link.width = 129;
    link.height = 17;
    link.font.color = clBlue;
    link.font.bold = link.font.underline = true;
    link.handCursor = true;
    link.hint = "Esplora il sito...";
    link.onClick = [&] { ++linkClicks; };
    dialog->AddLabel(link);
    dialog->AddImage(ImageSpec{8, 13, Bitmap(148, 100, clWhite)});
    dialog->AddButton(ButtonSpec{"OK", 112, 160, 75, 25, [&] {
                                     ++okClicks;
                                     dialog->Close();
                                 }});

    struct Step {
        const char* how;
        std::function<void(Window)> act;
        int expectedOk;
    };
    const std::vector<Step> steps = {
        {"Enter presses the first button",
         [&](Window) {
             // The pointer leaves the box: the key goes where the focus is.
             WaitFor(Spawn({"xdotool", "mousemove", "0", "0", "key", "Return"}));
         },
         1},
        {"the close box ends it",
         [&](Window w) {
             other.SendClientMessage(w, other.AtomOf("WM_PROTOCOLS"), 32, long(other.AtomOf("WM_DELETE_WINDOW")),
                                     CurrentTime);
         },
         0},
    };
    for (const Step& step : steps) {
        // okClicks starts anew for each step because the expected number differs, while linkClicks
        // adds up over both steps and must reach 2.
        okClicks = 0;
        bool returned = false;
        std::optional<XRectangle> place;
        // This timer has to tick inside the dialog's own modal loop, since ShowModal blocks the
        // test. It looks again on each tick until the dialog is viewable, and place then marks the
        // work as done, so that the clicks and keys are sent once per step.
        std::unique_ptr<Timer> act = P().CreateTimer([&] {
            const auto found = other.ViewableWindowsNamed("Zezurozadez", false);
            if (found.empty() || place) return;
            const Window client = found.front();
            place = other.Geometry(client);
            // Click the link: it opens nothing here but must be called.
            WaitFor(Spawn({"xdotool", "mousemove", std::to_string(place->x + 180), std::to_string(place->y + 80),
                           "click", "1"}));
            step.act(client);
        });
        act->SetInterval(100);
        std::unique_ptr<Timer> opener;
        opener = P().CreateTimer([&] {
            opener->SetEnabled(false);
            // The same dialog object is shown in both steps, which also shows that it can be
            // opened again after it was closed.
            dialog->ShowModal();
            returned = true;
        });
        opener->SetInterval(10);
        ASSERT_TRUE(RunUntil(shown.form, [&] { return returned; })) << step.how;
        EXPECT_EQ(okClicks, step.expectedOk) << step.how;
        ASSERT_TRUE(place.has_value()) << step.how;
        // The numbers expect a screen of 1024 x 768, so the server must be started with that size.
        // The centre should be at (512, 384); the tolerance leaves room for a window manager's
        // frame and title bar, with more of it vertically.
        EXPECT_NEAR(place->x + 293 / 2, 1024 / 2, 30) << step.how;
        EXPECT_NEAR(place->y + 191 / 2, 768 / 2, 40) << step.how;
        EXPECT_EQ(place->width, 293);
        EXPECT_EQ(place->height, 191);
    }
    EXPECT_EQ(linkClicks, 2);
}

// --- shell ------------------------------------------------------------------

TEST(X11Shell, StartsTheCommandWithTheAddressAsOneArgumentAndReapsIt) {
    ShownForm shown;
    // The process id in the name keeps test programs that run at the same time out of each other's
    // directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "fake-open";
    const std::filesystem::path out = dir / "args";
    {
        std::ofstream s(script);
        // The script writes each argument in brackets on a line of its own, so an address split
        // into several would be visible. It writes to a temporary name and renames the result:
        // once the file exists under its final name, its contents are complete.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string() << ".tmp'\nmv '"
          << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("QUORVEL_OPEN_COMMAND", script.c_str(), 1);
    // The cast gives access to PendingChildren, which the test needs; a shell of another type
    // would make it throw.
    auto& shell = dynamic_cast<X11Shell&>(P().GetShell());
    // The address contains a quote, a semicolon and a command substitution. If a shell interpreted
    // it, the file "pwned" would appear and the script would receive something other than this
    // exact text.
    shell.Open("mailto:someone@example.org; touch '" + (dir / "pwned").string() + "' $(id)");
    // Waits for both conditions because the file appears before the script has exited; the child
    // counts as pending until the program has collected it.
    RunUntil(shown.form, [&] { return std::filesystem::exists(out) && shell.PendingChildren() == 0; });
    unsetenv("QUORVEL_OPEN_COMMAND");
    std::ifstream in(out);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "[mailto:someone@example.org; touch '" + (dir / "pwned").string() + "' $(id)]\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_EQ(shell.PendingChildren(), 0u);

    setenv("QUORVEL_OPEN_COMMAND", (dir / "no-such-program").c_str(), 1);
    shell.Open("http://example.org");
    unsetenv("QUORVEL_OPEN_COMMAND");
    // A command that cannot be started must leave no child to wait for. This is checked without
    // running the loop.
    EXPECT_EQ(shell.PendingChildren(), 0u);
    std::filesystem::remove_all(dir);
}

// --- random -----------------------------------------------------------------

TEST(X11Random, RandomIsUniformOverZeroToNMinusOneAndZeroForNoRange) {
    RandomSource& random = P().Random();
    random.Randomize();
    for (std::int32_t n : {0, -1, -100}) EXPECT_EQ(random.Random(n), 0) << n;
    EXPECT_EQ(random.Random(1), 0);
    std::vector<int> counts(5);
    for (int i = 0; i < 5000; ++i) {
        const std::int32_t r = random.Random(5);
        // Asserted and not merely expected, because r is used as an index into the five counters
        // right after.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        ++counts[std::size_t(r)];
    }
    // Each value is expected 1000 times with a standard deviation of about 28, so 800 lies some
    // seven deviations below. A uniform source practically cannot fail this by chance.
    for (int c : counts) EXPECT_GT(c, 800);
}

// --- sound ------------------------------------------------------------------

std::vector<std::uint8_t> Wave8BitMono(std::uint32_t rate, const std::vector<std::uint8_t>& samples) {
    std::vector<std::uint8_t> w;
    w.reserve(44 + samples.size());
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        w.push_back(std::uint8_t(v));
        w.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(std::uint8_t(t[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 bytes of header
    // plus the samples, so 1600 samples give 1636.
    u32(std::uint32_t(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: with one channel and one byte per sample this equals the sample rate, and
    // the block size below is 1.
    u32(rate);
    u16(1);
    u16(8);
    tag("data");
    u32(std::uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected samples.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples that reached the disk driver: what lies between the silence
// written before the sound started and the silence after it ended.
std::vector<std::uint8_t> Played(const std::vector<std::uint8_t>& raw, std::uint8_t silence) {
    // Trims from both ends and leaves silence in the middle alone. A sound that itself began or
    // ended with the silence value would lose those samples, so the test data must avoid it; pure
    // silence gives an empty result.
    std::size_t begin = 0, end = raw.size();
    while (begin < end && raw[begin] == silence) ++begin;
    while (end > begin && raw[end - 1] == silence) --end;
    return {raw.begin() + std::ptrdiff_t(begin), raw.begin() + std::ptrdiff_t(end)};
}

TEST(X11Sound, TheDiskDriverReceivesExactlyTheWavesSamples) {
    ShownForm shown;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-sound-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path raw = dir / "out.raw";
    // The audio subsystem starts with the first sound and reads these then.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    std::vector<std::uint8_t> samples(1600);
    // The values run from 1 to 120, below the silence value of 128, so trimming cannot remove a
    // real sample. They start 1, 38, 75, 112, 29, and neighbours always differ, so a lost,
    // repeated or shifted sample changes the sequence.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(1 + (i * 37) % 120);  // never 0x80
    const std::vector<std::uint8_t> wave = Wave8BitMono(8000, samples);

    auto& player = dynamic_cast<SdlSoundPlayer&>(P().Sound());
    // At 8000 samples per second the wave lasts 0.2 seconds. The call returns while the sound is
    // still being handed over, so the device must be open right after it.
    player.PlayMemory(wave);
    EXPECT_TRUE(player.DeviceOpen());
    // The device closes once the sound has been handed over in full.
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    EXPECT_EQ(Played(ReadAll(raw), 0x80), samples);

    // A file plays the same way.
    const std::filesystem::path file = dir / "SOUND1.WAV";
    // The stream is a temporary that is closed at the end of this statement, so the whole file is
    // on disk before PlayFile reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    player.PlayFile(file.string());
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    // The comparison requires the output file to hold just the second sound, so the driver has to
    // begin it afresh when the device is opened again.
    EXPECT_EQ(Played(ReadAll(raw), 0x80), samples);

    // Nothing playable: silence, no error, no device.
    player.PlayMemory(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
    player.PlayFile((dir / "missing.wav").string());
    EXPECT_FALSE(player.DeviceOpen());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace desktop::x11
