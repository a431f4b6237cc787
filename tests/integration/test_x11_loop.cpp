// The X11 platform's loop on a real X server: opening the display, the
// message queue and its hook, client messages from other clients, timers.
#include <gtest/gtest.h>

#include "tests/integration/x11_host_support.h"

namespace desktop::x11 {
namespace {

// --- opening the display ----------------------------------------------------

TEST(X11Platform, OpenReportsADisplayItCannotReach) {
    // The value is copied into a string because setenv may overwrite or free the storage that
    // getenv points to.
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":4711", 1);
    auto opened = X11Platform::Open();
    // DISPLAY goes back before the assertions: a failing ASSERT leaves the test at once, and later
    // tests in this process would then look for display :4711.
    setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), "quorvel: cannot open the X display ':4711'");
}

// --- the message queue and its hook -----------------------------------------

TEST(X11Messages, PostedMessagesReachTheHookInOrderAndNeverInsideThePostingCall) {
    // Three messages, two without a window and one for the form, are posted from inside one timer
    // tick. They must come out in posting order, after the tick has ended, with handled still
    // false on entry.
    ShownForm shown;
    const WindowHandle own = shown.form.Handle();
    ASSERT_NE(own, kNoWindow);
    std::vector<TMsg> received;
    bool insidePostingTick = false, deliveredInsideTick = false, handledCameInTrue = false;
    // Both flags gather with |=, so one wrong delivery stays on record even if later ones are
    // right. The hook holds references to the locals above it.
    P().SetOnMessage([&](TMsg& msg, bool& handled) {
        deliveredInsideTick |= insidePostingTick;
        handledCameInTrue |= handled;
        received.push_back(msg);
    });
    std::unique_ptr<Timer> poster;
    // The variable is declared before it is assigned so that the handler can capture it and switch
    // its own timer off.
    poster = P().CreateTimer([&] {
        // Switched off first, so the batch is posted once; a second tick would spoil the exact
        // count of three below.
        poster->SetEnabled(false);
        insidePostingTick = true;
        P().PostMessage(kNoWindow, 1424, 0, 0);
        P().PostMessage(own, 1425, 1, 0);
        // The negative and the large value show that sign and width survive the queue.
        P().PostMessage(kNoWindow, 77, -5, 123456789);
        insidePostingTick = false;
    });
    ASSERT_TRUE(RunUntil(shown.form, [&] { return received.size() >= 3; }));
    // The loop runs on until the sync is answered, which gives a surplus message time to show up
    // before the exact count is checked.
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
    // A message is posted just before a modal dialog opens its own loop. It has to wait until
    // ShowModal has returned and the application's loop runs again.
    ShownForm shown;
    bool inModal = false, deliveredInModal = false, modalReturned = false;
    int delivered = 0;
    P().SetOnMessage([&](TMsg&, bool&) {
        deliveredInModal |= inModal;
        ++delivered;
    });
    auto dialog = P().CreateDialog(DialogLayout{"Zezurozadez", 200, 100, clWhite, {}});
    // Declared after the dialog and so destroyed before it: the handler uses the dialog through a
    // reference.
    std::unique_ptr<Timer> closer = P().CreateTimer([&] { dialog->Close(); });
    closer->SetInterval(300);
    std::unique_ptr<Timer> opener;
    opener = P().CreateTimer([&] {
        // One run is enough; another tick inside the modal loop would open the dialog again from
        // within itself.
        opener->SetEnabled(false);
        P().PostMessage(kNoWindow, 1424, 0, 0);
        // Off and on again restarts the countdown, so the dialog stays up for about 300 ms from
        // here, however much of the interval had already passed.
        closer->SetEnabled(false);
        closer->SetEnabled(true);
        // The flag is true exactly while ShowModal runs, so a delivery by the nested loop is
        // caught in the hook.
        inModal = true;
        dialog->ShowModal();
        inModal = false;
        modalReturned = true;
        // Stops the closer, which would otherwise go on calling Close on a dialog that has already
        // returned.
        closer->SetEnabled(false);
    });
    opener->SetInterval(10);
    // Both conditions are needed: the modal loop returns first, and the message is delivered at
    // some later turn of the outer loop.
    ASSERT_TRUE(RunUntil(shown.form, [&] { return modalReturned && delivered > 0; }));
    EXPECT_FALSE(deliveredInModal);
    EXPECT_EQ(delivered, 1);
}

TEST(X11Messages, ClientMessagesOfOtherClientsAreQueuedAndMalformedOnesIgnored) {
    // Five client messages are sent and two may reach the hook. The other three differ from a
    // valid one in format, in atom or in the protocol they name.
    ShownForm shown;
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    ASSERT_NE(*other, nullptr);
    const Atom quorvel = other.AtomOf("_QUORVEL_MESSAGE");
    const Atom deleteWindow = other.AtomOf("WM_DELETE_WINDOW");
    std::vector<TMsg> received;
    int closeQueries = 0;
    // Refusing keeps the window open, and the count shows whether any of the messages was taken
    // for a close request.
    shown.form.OnCloseQuery = [&] {
        ++closeQueries;
        return false;
    };
    P().SetOnMessage([&](TMsg& msg, bool&) { received.push_back(msg); });

    other.SendClientMessage(window, quorvel, 8, 1424, 1, 2);                   // wrong format
    other.SendClientMessage(window, other.AtomOf("_SOMEONE_ELSE"), 32, 1424);  // other atom
    other.SendClientMessage(window, other.AtomOf("WM_PROTOCOLS"), 32, 1424);   // not a close request
    // The message number equals the WM_DELETE_WINDOW atom, but the type is the program's own. It
    // must arrive as a plain number and not close the form.
    other.SendClientMessage(window, quorvel, 32, long(deleteWindow), 0, 0);    // a number, not a close
    // Sent last over the same connection, so once it has arrived the ones before it have been
    // dealt with. Its negative values check that the sign is kept.
    other.SendClientMessage(window, quorvel, 32, 1425, -1, -2000000000);

    ASSERT_TRUE(RunUntil(shown.form, [&] { return received.size() >= 2; }));
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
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
    // This window is never mapped. It gives the answers an address on the other client's
    // connection.
    const Window replyTo = XCreateSimpleWindow(*other, DefaultRootWindow(*other), 0, 0, 1, 1, 0, 0, 0);
    const Atom sync = other.AtomOf("_QUORVEL_SYNC");
    std::vector<XClientMessageEvent> answers;
    auto collectAnswers = [&] {
        // The round trip brings over whatever the server has already sent, so the check below does
        // not miss an answer still on its way.
        XSync(*other, False);
        XEvent event{};
        while (XCheckTypedWindowEvent(*other, replyTo, ClientMessage, &event)) answers.push_back(event.xclient);
    };
    // The hook looks whether an answer has come while it handles the message
    // that was sent before the request: none may have.
    std::size_t answersWhileHandling = 99;
    std::vector<TMsg> received;
    P().SetOnMessage([&](TMsg& msg, bool&) {
        received.push_back(msg);
        collectAnswers();
        answersWhileHandling = answers.size();
    });

    other.SendClientMessage(window, other.AtomOf("_QUORVEL_MESSAGE"), 32, 1425, 3, 4);
    // The numbers 111 and 222 tell the two requests apart: an answer carrying 111 would mean that
    // the wrong format was accepted.
    other.SendClientMessage(window, sync, 8, long(replyTo), 111);  // wrong format: no answer
    other.SendClientMessage(window, sync, 32, long(replyTo), 222);
    ASSERT_TRUE(RunUntil(shown.form, [&] {
        collectAnswers();
        return !answers.empty();
    })) << "waited for the answer to the sync request";
    // A second sync, numbered 333, gives a late answer to the malformed request time to arrive
    // before the answers are counted.
    ASSERT_TRUE(RunUntilSynced(shown.form, 333));
    collectAnswers();

    ASSERT_EQ(received.size(), 1u) << "the sync requests reached the hook";
    EXPECT_EQ(received[0].message, 1425u);
    // The variable starts at 99, so a zero also proves that the hook ran.
    EXPECT_EQ(answersWhileHandling, 0u) << "the answer came before the earlier message was handled";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message_type, sync);
    EXPECT_EQ(answers[0].format, 32);
    // The answer names the window that was asked and gives back the number from the request.
    EXPECT_EQ(Window(answers[0].data.l[0]), window);
    EXPECT_EQ(answers[0].data.l[1], 222);
    XDestroyWindow(*other, replyTo);
}

TEST(X11Messages, MessagesToAnotherClientsWindowTravelAsClientMessages) {
    ShownForm shown;
    OtherClient other;
    const Window target = XCreateSimpleWindow(*other, DefaultRootWindow(*other), 0, 0, 10, 10, 0, 0, 0);
    // The window must exist on the server before the program, on its own connection, posts to it.
    XSync(*other, False);
    int delivered = 0;
    P().SetOnMessage([&](TMsg&, bool&) { ++delivered; });

    P().PostMessage(WindowHandle(target), 1424, 7, -3);
    XEvent event{};
    bool arrived = false;
    RunUntil(shown.form, [&] {
        XSync(*other, False);
        // The loop has to keep turning while the other client looks for the event, so the check is
        // made inside the condition.
        arrived = XCheckTypedWindowEvent(*other, target, ClientMessage, &event);
        return arrived;
    });
    ASSERT_TRUE(arrived);
    char* type = XGetAtomName(*other, event.xclient.message_type);
    EXPECT_STREQ(type, "_QUORVEL_MESSAGE");
    // XGetAtomName hands over memory that the caller must release with XFree.
    XFree(type);
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(event.xclient.data.l[0], 1424);
    EXPECT_EQ(event.xclient.data.l[1], 7);
    EXPECT_EQ(event.xclient.data.l[2], -3);
    // A message for a foreign window goes out through the server and does not pass through the
    // program's own hook.
    EXPECT_EQ(delivered, 0);

    // A window that has gone: nothing happens, the program goes on.
    XDestroyWindow(*other, target);
    // Makes sure the server has destroyed the window before the next message is sent to it.
    XSync(*other, False);
    P().PostMessage(WindowHandle(target), 1424, 0, 0);
    // This one is for the program itself: its delivery takes the count from 0 to 1 and shows that
    // the loop survived the post to the dead window.
    P().PostMessage(kNoWindow, 1, 0, 0);
    EXPECT_TRUE(RunUntil(shown.form, [&] { return delivered == 1; }));
}

// --- timers -----------------------------------------------------------------

struct TickLog {
    std::vector<double> at;  // ms since the start of the run
};

TEST(X11Timer, CountdownRestartsOnEnableAndOnANewIntervalButNotOnTheSameValue) {
    // Four timers run side by side and a fifth changes them after 200 ms. Expected ticks: a at 200
    // + 400 = 600 ms, b at 400 ms as if untouched, c at 200 + 300 = 500 ms, d not at all.
    ShownForm shown;
    const auto start = Clock::now();
    TickLog restarted, sameValue, newInterval, zero;
    std::unique_ptr<Timer> a, b, c, d;
    a = P().CreateTimer([&] {
        restarted.at.push_back(MsSince(start));
        // Each of the first three timers stops itself, so its log holds one tick and the time of
        // that tick can be compared.
        a->SetEnabled(false);
    });
    b = P().CreateTimer([&] {
        sameValue.at.push_back(MsSince(start));
        b->SetEnabled(false);
    });
    c = P().CreateTimer([&] {
        newInterval.at.push_back(MsSince(start));
        c->SetEnabled(false);
    });
    d = P().CreateTimer([&] { zero.at.push_back(MsSince(start)); });
    a->SetInterval(400);
    b->SetInterval(400);
    c->SetInterval(400);
    // An interval of zero gives no ticks, and switching the timer off and on does not change that.
    d->SetInterval(0);
    d->SetEnabled(false);
    d->SetEnabled(true);
    std::unique_ptr<Timer> poke;
    poke = P().CreateTimer([&] {
        poke->SetEnabled(false);
        a->SetEnabled(false);
        a->SetEnabled(true);  // countdown of 400 from here
        b->SetInterval(400);  // unchanged
        c->SetInterval(300);  // countdown of 300 from here
    });
    poke->SetInterval(200);
    const auto pokeStart = Clock::now();
    RunUntil(shown.form, [&] {
        // Running past 800 ms leaves room for a tick that should not come, such as a second one or
        // one from the zero interval.
        return !restarted.at.empty() && !sameValue.at.empty() && !newInterval.at.empty() && MsSince(start) > 800;
    });
    (void)pokeStart;
    ASSERT_EQ(restarted.at.size(), 1u);
    ASSERT_EQ(sameValue.at.size(), 1u);
    ASSERT_EQ(newInterval.at.size(), 1u);
    // The lower bounds lie 5 ms under the computed 600, 500 and 400 ms, to allow for rounding of
    // the clock.
    EXPECT_GE(restarted.at[0], 595);
    EXPECT_GE(newInterval.at[0], 495);
    EXPECT_GE(sameValue.at[0], 395);
    EXPECT_LT(sameValue.at[0], restarted.at[0]);
    EXPECT_TRUE(zero.at.empty());
    EXPECT_FALSE(a->Enabled());
    EXPECT_EQ(c->Interval(), 300);
}

// The handler sleeps 60 ms and the interval is 50 ms, so ticks begin at least 110 ms apart; the
// check allows 2 ms less. Counting from the start of the handler would give gaps of about 60 ms.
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
    for (std::size_t i = 1; i < begun.size(); ++i) EXPECT_GE(begun[i] - begun[i - 1], 108) << i;
}

TEST(X11Timer, AnExceptionGoesToTheDefaultHandlerAndTheLoopGoesOn) {
    ShownForm shown;
    int throws = 0, others = 0;
    auto thrower = P().CreateTimer([&] {
        ++throws;
        // The running number makes each error text different, so the first and the third can be
        // looked for separately.
        throw std::runtime_error("List index out of bounds (" + std::to_string(throws) + ")");
    });
    thrower->SetInterval(20);
    auto other = P().CreateTimer([&] { ++others; });
    other->SetInterval(20);
    // Capturing starts before the loop runs, so the first error is included.
    testing::internal::CaptureStderr();
    const bool reached = RunUntil(shown.form, [&] { return throws >= 3 && others >= 3; });
    // No more errors are raised while the window is looked for; the one from the earlier ticks has
    // to be found.
    thrower.reset();
    // One error window shows, however many errors there were.
    OtherClient client;
    const bool shownError =
        RunUntil(shown.form, [&] { return !client.ViewableWindowsNamed("Quorvel - errore", false).empty(); });
    const bool synced = RunUntilSynced(shown.form);
    // The capture ends before the assertions, because an early return would leave stderr
    // redirected for the tests that follow.
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached);
    ASSERT_TRUE(shownError) << "waited for a viewable window titled \"Quorvel - errore\"";
    ASSERT_TRUE(synced) << "no answer to the sync request";
    // Errors 1 and 3 are both in the output although one window shows: repeated errors are still
    // written out.
    EXPECT_NE(errors.find("quorvel: List index out of bounds (1)\n"), std::string::npos);
    EXPECT_NE(errors.find("quorvel: List index out of bounds (3)\n"), std::string::npos);
    EXPECT_EQ(client.ViewableWindowsNamed("Quorvel - errore", false).size(), 1u);
}

}  // namespace
}  // namespace desktop::x11
