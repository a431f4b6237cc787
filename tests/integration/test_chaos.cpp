// Chaos around a running cow: while it runs at high speed, this process
// opens, moves, resizes, restacks, maps, unmaps and destroys windows around
// and under it, some bearing the cow's own title, and sends ClientMessage
// events with random content to the cow's window. The cow must survive it
// with no X error having ended it, and go on ticking.
//
// The duration in seconds comes from QUORVEL_CHAOS_SECONDS (default 120).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/program_runner.h"

// Last: the X headers define macros (None, Bool) that clash with other names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// Xlib's default handler prints the error and ends the process; with this one, a request on a
// window that has gone costs nothing but the request.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

int ChaosSeconds() {
    const char* text = std::getenv("QUORVEL_CHAOS_SECONDS");
    const int seconds = text ? std::atoi(text) : 120;
    // atoi gives 0 for text that is no number, so such text, 0 and negative values all fall back
    // to 120.
    return seconds > 0 ? seconds : 120;
}

// Owns the windows it creates but only borrows the display, so it must be destroyed before the
// display is closed. All choices come from one seeded generator; positions also depend on where
// the cow is.
class Chaos {
public:
    Chaos(Display* display, unsigned long cowWindow, unsigned seed)
        : display_(display), cow_(cowWindow), random_(seed) {
        root_ = DefaultRootWindow(display_);
        messageAtom_ = XInternAtom(display_, "_QUORVEL_MESSAGE", False);
        protocolsAtom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        for (const char* name : {"_QUORVEL_JUNK", "_NET_WM_STATE", "_NET_ACTIVE_WINDOW", "UTF8_STRING"})
            otherAtoms_.push_back(XInternAtom(display_, name, False));
    }

    // XSync waits until the server has handled the destructions, so the windows are gone before
    // the test goes on to its last checks.
    ~Chaos() {
        for (Window w : windows_) XDestroyWindow(display_, w);
        XSync(display_, False);
    }

    // One random change; `around` is the cow's anchor point.
    void Step(int aroundX, int aroundY) {
        const int what = Pick(0, 9);
        // An empty list forces a creation, since the pick below needs at least one window. At 40
        // windows a 0 creates nothing and falls to the default case, which sends a message, as 8
        // and 9 do. The early return keeps creations out of changes_.
        if (windows_.empty() || (what == 0 && windows_.size() < 40)) return Create(aroundX, aroundY);
        Window w = windows_[std::size_t(Pick(0, int(windows_.size()) - 1))];
        switch (what) {
            case 1: XMoveWindow(display_, w, aroundX + Pick(-300, 200), aroundY + Pick(-150, 100)); break;
            // X refuses a width or height of 0, so both start at 1.
            case 2: XResizeWindow(display_, w, unsigned(Pick(1, 700)), unsigned(Pick(1, 400))); break;
            case 3: XRaiseWindow(display_, w); break;
            case 4: XLowerWindow(display_, w); break;
            case 5: XMapWindow(display_, w); break;
            case 6: XUnmapWindow(display_, w); break;
            case 7:
                XDestroyWindow(display_, w);
                // The id must leave the list with its window, or a later step or the destructor
                // would use it again.
                windows_.erase(std::find(windows_.begin(), windows_.end(), w));
                break;
            default: SendRandomMessage(); break;
        }
        ++changes_;
    }

    int Created() const { return created_; }
    int Changes() const { return changes_; }
    int Messages() const { return messages_; }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Create(int aroundX, int aroundY) {
        XSetWindowAttributes attributes{};
        // One window in four bypasses the window manager, which then neither frames nor places it.
        attributes.override_redirect = Pick(0, 3) == 0;
        attributes.background_pixel = unsigned(Pick(0, 0xFFFFFF));
        Window w = XCreateWindow(display_, root_, aroundX + Pick(-300, 200), aroundY + Pick(-100, 80),
                                 unsigned(Pick(1, 600)), unsigned(Pick(1, 300)), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        // Some bear the cow's title: the cow takes them for fellow cows.
        const std::string title = Pick(0, 4) == 0 ? "Quorvel" : "chaos " + std::to_string(created_);
        XStoreName(display_, w, title.c_str());
        // One window in five stays unmapped until a later step happens to map it.
        if (Pick(0, 4) != 0) XMapWindow(display_, w);
        windows_.push_back(w);
        ++created_;
    }

    void SendRandomMessage() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = cow_;
        // Kinds 0 and 1 make half of the messages carry messageAtom_; a quarter take one of
        // otherAtoms_, and a quarter any atom from 1 to 400 except WM_PROTOCOLS.
        const int kind = Pick(0, 3);
        if (kind <= 1)
            event.xclient.message_type = messageAtom_;
        else if (kind == 2)
            event.xclient.message_type = otherAtoms_[std::size_t(Pick(0, int(otherAtoms_.size()) - 1))];
        else
            do event.xclient.message_type = Atom(Pick(1, 400));
            while (event.xclient.message_type == protocolsAtom_);  // a close request would end the run
        // X allows only these three formats; repeating 32 gives it three picks in five.
        static constexpr int kFormats[] = {8, 16, 32, 32, 32};
        event.xclient.format = kFormats[Pick(0, 4)];
        // About one value in three falls in 1420 to 1430, the others anywhere in 32 bits. The
        // longs are filled whatever the format, which only decides how the same bytes are read.
        for (long& value : event.xclient.data.l) value = Pick(0, 2) == 0 ? Pick(1420, 1430) : long(random_());
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the cow.
        XSendEvent(display_, cow_, False, NoEventMask, &event);
        ++messages_;
    }

    Display* display_;
    Window root_;
    unsigned long cow_;
    std::mt19937 random_;
    Atom messageAtom_;
    Atom protocolsAtom_;
    std::vector<Atom> otherAtoms_;
    // Windows created here and not yet destroyed, each id once.
    std::vector<Window> windows_;
    // Also numbers the "chaos" titles.
    int created_ = 0;
    int changes_ = 0;
    int messages_ = 0;
};

TEST(Chaos, CowSurvivesWindowsChurningAroundItAndRandomClientMessages) {
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "1"});
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window; the cow wrote:\n" << cow->Stderr();
    ASSERT_TRUE(cow->LastTick(kStateDeadline)) << cow->Stderr();

    Display* display = OpenDisplayPatiently();
    ASSERT_NE(display, nullptr);
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreErrors);
    const unsigned seed = unsigned(std::random_device{}());
    std::cout << "chaos seed " << seed << ", " << ChaosSeconds() << " s\n";

    int stalls = 0;
    {
        // The inner block ends the chaos, and with it its windows, while the display is still
        // open.
        Chaos chaos(display, window, seed);
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(ChaosSeconds());
        auto nextCheck = start + 5s;
        std::size_t linesAtCheck = cow->LineCount();
        while (std::chrono::steady_clock::now() < end) {
            auto tick = cow->LastTick(1s);
            // Without a tick within a second, the chaos goes on around (512, 384).
            const int x = tick ? int(tick->Int("x")) : 512;
            const int y = tick ? int(tick->Int("y")) : 384;
            // The cow may be beyond the screen's side; clamping keeps the windows near the visible
            // part. At x = -50 the anchor becomes 0, so new windows start between -300 and 200.
            for (int i = 0; i < 8; ++i) chaos.Step(std::clamp(x, 0, 1023), std::clamp(y, 0, 767));
            // Makes the server handle all eight steps before the cow is checked.
            XSync(display, False);
            ASSERT_TRUE(cow->Running()) << "the cow ended during the chaos (" << cow->HowItEnded() << "):\n" << cow->Stderr();
            // The cow keeps answering: trace lines keep coming.
            if (std::chrono::steady_clock::now() >= nextCheck) {
                const std::size_t lines = cow->LineCount();
                // A stall is counted rather than failed at once, so the run goes on and the total
                // is reported at the end.
                if (lines == linesAtCheck) ++stalls;
                linesAtCheck = lines;
                nextCheck += 5s;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::cout << chaos.Created() << " windows created, " << chaos.Changes() << " changes, " << chaos.Messages()
                  << " client messages\n";
        // Guards against a run that did too little to prove anything. About one step in ten
        // creates a window, so a duration of 1 s, at most 50 rounds or 400 steps, would usually
        // fall short.
        EXPECT_GE(chaos.Created(), 100);
    }
    XCloseDisplay(display);

    EXPECT_EQ(stalls, 0) << "the cow wrote no trace line for 5 s, " << stalls << " times";
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
    // Only lines from here on count, so a tick written during the chaos cannot satisfy the wait.
    const std::size_t after = cow->LineCount();
    EXPECT_TRUE(cow->WaitForFrom(
        after, [](const TraceLine& l) { return l.IsTick(); }, kStateDeadline))
        << "no tick after the chaos";
    const std::string output = cow->Stderr();
    // The message is built only on failure, when the text was found; substr would throw on npos.
    EXPECT_EQ(output.find("X Error"), std::string::npos) << output.substr(output.find("X Error"), 400);
    EXPECT_EQ(output.find("X connection"), std::string::npos);
    cow->Signal(SIGTERM);
    // A timeout gives no status, which is unequal to 0 and fails too.
    EXPECT_EQ(cow->WaitExit(kStateDeadline), 0) << "the cow did not end cleanly on SIGTERM";
}

}  // namespace
