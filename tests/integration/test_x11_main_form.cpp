// The mate's X11 window on a real X server: title, class, protocols and
// icon, shape, geometry, drawing, close requests, quitting, drag, double
// click and the popup menu.
#include <gtest/gtest.h>

#include "tests/integration/x11_host_support.h"

#include <FL/x.H>

#include "desktop/x11/window_visual.h"

namespace desktop::x11 {
namespace {

// --- the mate's window ------------------------------------------------------

TEST(X11MainForm, CarriesItsTitleClassProtocolsAndIcon) {
    // The icon list is width 2, height 1, then two pixels with alpha in the top byte, the layout
    // that _NET_WM_ICON uses.
    X11MainForm form(P(), "Quorvel", {2, 1, 0xFF102030u, 0x80405060u});
    form.Show();
    const Window window = Window(form.Handle());
    OtherClient other;
    // The properties are read over another connection, so the program's requests must have reached
    // the server first.
    ASSERT_TRUE(RunUntilSynced(form)) << "no answer to the sync request";
    Atom type = 0;
    EXPECT_EQ(other.StringProperty(window, "_NET_WM_NAME", &type), "Quorvel");
    EXPECT_EQ(type, other.AtomOf("UTF8_STRING"));
    EXPECT_EQ(other.StringProperty(window, "WM_NAME"), "Quorvel");
    // WM_CLASS holds two strings, each with its closing NUL: 7 + 1 + 7 + 1 = 16 bytes. The length
    // is given because a plain C string would end at the first NUL.
    EXPECT_EQ(other.StringProperty(window, "WM_CLASS"), std::string("quorvel\0quorvel\0", 16));
    const std::vector<long> protocols = other.LongProperty(window, "WM_PROTOCOLS");
    EXPECT_EQ(protocols, std::vector<long>{long(other.AtomOf("WM_DELETE_WINDOW"))});
    std::vector<unsigned long> icon;
    // Xlib returns 32-bit properties as longs. Where long has 64 bits, 0xFF102030 may come back
    // with its sign extended, so the low 32 bits are kept.
    for (long v : other.LongProperty(window, "_NET_WM_ICON")) icon.push_back((unsigned long)v & 0xFFFFFFFFul);
    EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFF102030, 0x80405060}));
    XWindowAttributes attributes{};
    XGetWindowAttributes(*other, window, &attributes);
    // With override_redirect set, a window manager does not frame or place the window.
    EXPECT_TRUE(attributes.override_redirect);
}

// Xvfb composites nothing: a window of its own colormap would show black in
// its holes there, so the window keeps the screen's visual. A Wayland
// session (XWayland) always counts as composited.
TEST(X11MainForm, WithoutACompositorTheWindowKeepsTheScreensVisual) {
    OtherClient other;
    const int screen = DefaultScreen(*other);
    // The last argument alone turns the answer round: the same screen counts as composited when it
    // is true.
    EXPECT_FALSE(ScreenIsComposited(*other, screen, false));
    EXPECT_TRUE(ScreenIsComposited(*other, screen, true));
    ShownForm shown;
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(*other, Window(shown.form.Handle()), &attributes));
    EXPECT_EQ(attributes.depth, DefaultDepth(*other, screen));
    // The two visuals may come from different connections, where the pointers differ for the same
    // visual, so their IDs are compared.
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), XVisualIDFromVisual(DefaultVisual(*other, screen)));
    EXPECT_EQ(attributes.colormap, DefaultColormap(*other, screen));
}

TEST(X11MainForm, ShapeReachesTheServerForBoundingAndInput) {
    ShownForm shown(50, 60, 40, 30);
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    struct Case {
        const char* name;
        // Two cases must stay apart: an empty region hides the whole window, while no region at
        // all removes the shape and shows it whole.
        std::optional<Region> region;
        std::vector<XRectangle> expected;
    };
    // Regions give left, top, right, bottom; the X rectangles give x, y, width, height. So {5, 20,
    // 40, 30} becomes {5, 20, 35, 10}, and {10, 0, 30, 25} becomes {10, 0, 20, 25}.
    const std::vector<Case> cases = {
        {"two rectangles", Region{{{0, 0, 10, 10}, {5, 20, 40, 30}}}, {{0, 0, 10, 10}, {5, 20, 35, 10}}},
        {"overlapping", Region{{{0, 0, 20, 5}, {10, 0, 30, 25}}}, {{0, 0, 20, 5}, {10, 0, 20, 25}}},
        {"empty region: nothing shows", Region{}, {}},
        {"no region: the whole window", std::nullopt, {{0, 0, 40, 30}}},
    };
    for (const Case& c : cases) {
        shown.form.SetShape(c.region ? &*c.region : nullptr);
        ASSERT_TRUE(RunUntilSynced(shown.form)) << c.name << ": no answer to the sync request";
        // Pixels are compared rather than rectangles, because the server may cut the same area
        // into other rectangles than those it was given.
        const auto expected = Pixels(c.expected, 40, 30);
        EXPECT_EQ(Pixels(ServerShape(other, window, ShapeBounding), 40, 30), expected) << c.name;
        // The input shape is separate from the bounding shape in X; a hole that is not in both
        // would show what lies below but still catch clicks.
        EXPECT_EQ(InputPixels(other, window, 40, 30), expected) << c.name << ": the pointer goes through elsewhere";
    }
}

TEST(X11MainForm, GeometryChangesReachTheServerOnceTheLoopComesRound) {
    ShownForm shown(10, 10, 20, 20);
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    // Four separate setters are called with no turn of the loop between them. The form's own
    // values follow at once, and the server's are checked after the sync.
    shown.form.SetLeft(300);
    shown.form.SetTop(200);
    shown.form.SetWidth(64);
    shown.form.SetHeight(48);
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
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The marks sit at opposite corners and off centre on a green ground, so a flipped, shifted or
    // mirrored picture would not match.
    Bitmap frame(4, 3, RGB(0, 255, 0));
    frame.SetPixel(0, 0, RGB(255, 0, 0));
    frame.SetPixel(3, 2, RGB(0, 0, 255));
    // Three different channel values, 0x12, 0x34 and 0x56, would show up a swap of red and blue.
    frame.SetPixel(1, 1, RGB(18, 52, 86));
    shown.form.Draw(frame);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    OtherClient other;
    XImage* image = XGetImage(*other, window, 0, 0, 4, 3, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // X pixels here hold red in the high byte and TColor holds it in the low one, so the outer
    // bytes change places: 0x123456 becomes 0x563412.
    auto rgb = [&](int x, int y) {
        const unsigned long p = XGetPixel(image, x, y);
        return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb(x, y), frame.Pixel(x, y)) << x << "," << y;
    // XGetImage hands the image to the caller, who frees it with XDestroyImage.
    XDestroyImage(image);
}

// The frame is the window's background: what another window uncovers the
// server repaints by itself, before the program's loop comes round, and
// the window asks for no Expose or StructureNotify events (each woke the
// program once more after a step).
TEST(X11MainForm, TheServerRepaintsTheUncoveredFrameAndTheWindowTakesNoExposeOrStructureEvents) {
    ShownForm shown(200, 200, 4, 3);
    const Window window = Window(shown.form.Handle());
    Bitmap frame(4, 3, RGB(0, 255, 0));
    frame.SetPixel(0, 0, RGB(255, 0, 0));
    frame.SetPixel(3, 2, RGB(0, 0, 255));
    shown.form.Draw(frame);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";

    XWindowAttributes own{};
    // your_event_mask is what the asking connection selected, so the question goes over
    // fl_display, the program's own connection; another client would see its own mask.
    ASSERT_TRUE(XGetWindowAttributes(fl_display, window, &own));
    EXPECT_EQ(own.your_event_mask & ExposureMask, 0);
    EXPECT_EQ(own.your_event_mask & StructureNotifyMask, 0);
    EXPECT_NE(own.your_event_mask & ButtonPressMask, 0) << "the mouse still reaches the window";

    OtherClient other;
    XSetWindowAttributes cover{};
    // Keeps a window manager from moving or framing the cover.
    cover.override_redirect = True;
    cover.background_pixel = 0x123456;
    // The cover spans 190 to 219 in both directions and so hides the whole 4 by 3 window at 200,
    // 200.
    const Window lid = XCreateWindow(*other, DefaultRootWindow(*other), 190, 190, 30, 30, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(*other, lid);
    // The cover must really be up before it is destroyed again.
    XSync(*other, False);
    XDestroyWindow(*other, lid);
    // The loop is not run from here to the reading of the image, so correct pixels can only have
    // come from the server's own repainting.
    XSync(*other, False);
    XImage* image = XGetImage(*other, window, 0, 0, 4, 3, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            EXPECT_EQ(TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16)), frame.Pixel(x, y))
                << x << "," << y;
        }
    XDestroyImage(image);
}

// A step's shape goes to the server as the stored mask of its frame, for
// clicks (input) as for the screen (bounding); a step that shows the same
// frame with the same shape at the same place sends no request at all.
TEST(X11MainForm, EachStepSendsItsFramesShapeAndAStepThatChangesNothingSendsNothing) {
    ShownForm shown(200, 200, 6, 4);
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    struct Step {
        const char* name;
        Region shape;
        TColor colour;
    };
    // The third step goes back to the first frame and shape, which checks a return to an earlier
    // state. The last keeps that colour but shows nothing.
    const std::vector<Step> steps = {
        {"first frame", Region{{{0, 0, 6, 2}, {2, 2, 4, 4}}}, RGB(200, 10, 10)},
        {"second frame", Region{{{1, 0, 5, 4}}}, RGB(10, 200, 10)},
        {"first frame again", Region{{{0, 0, 6, 2}, {2, 2, 4, 4}}}, RGB(200, 10, 10)},
        {"first frame, nothing showing", Region{}, RGB(200, 10, 10)},
    };
    for (const Step& step : steps) {
        const Bitmap frame(6, 4, step.colour);
        // Shape first, then frame: the two calls together make one step, and the repeat below
        // makes them in the same order.
        shown.form.SetShape(&step.shape);
        shown.form.Draw(frame);
        ASSERT_TRUE(RunUntilSynced(shown.form)) << step.name << ": no answer to the sync request";
        std::vector<XRectangle> expectedRects;
        // Turns edges into sizes, for example {2, 2, 4, 4} into x 2, y 2, width 2, height 2.
        for (const TRect& r : step.shape.rects)
            expectedRects.push_back({short(r.Left), short(r.Top), (unsigned short)(r.Right - r.Left),
                                     (unsigned short)(r.Bottom - r.Top)});
        const auto expected = Pixels(expectedRects, 6, 4);
        EXPECT_EQ(Pixels(ServerShape(other, window, ShapeBounding), 6, 4), expected) << step.name;
        EXPECT_EQ(InputPixels(other, window, 6, 4), expected) << step.name << ": the pointer goes through elsewhere";

        // NextRequest is the serial number the connection will give its next request. If it is the
        // same after both calls, nothing was sent, not even a request still waiting in the buffer.
        const unsigned long before = NextRequest(fl_display);
        shown.form.SetShape(&step.shape);
        shown.form.Draw(frame);
        EXPECT_EQ(NextRequest(fl_display), before) << step.name << ": the same step again sent requests";
    }
    // The window keeps its pixels when it moves.
    shown.form.SetShape(&steps[1].shape);
    shown.form.Draw(Bitmap(6, 4, steps[1].colour));
    shown.form.SetLeft(230);
    // The frame is drawn again after the move from a new bitmap with the same contents.
    shown.form.Draw(Bitmap(6, 4, steps[1].colour));
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    EXPECT_EQ(other.Geometry(window).x, 230);
    // The second step's shape covers columns 1 to 4 over the full height, so reading starts at x =
    // 1 and is 4 wide. Outside the shape the pixels would belong to whatever lies below.
    XImage* image = XGetImage(*other, window, 1, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // RGB(10, 200, 10) is 0x0AC80A. Red and blue are equal, so no change of byte order is needed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(XGetPixel(image, x, y) & 0xFFFFFF, 0x0AC80Au) << x << "," << y;
    XDestroyImage(image);
}

// A walking step moves the window and gives it another frame and shape at
// once; the server paints the new frame over the whole new outline (the
// window is hidden for the move and repainted when its shape comes back).
TEST(X11MainForm, AStepThatMovesAndReshapesShowsTheNewFrameInTheNewOutlineAtTheNewPlace) {
    // The second case also changes the width, so the new frame has another size than the one shown
    // before.
    const struct {
        const char* name;
        std::int32_t width;
    } cases[] = {{"same size", 6}, {"wider", 8}};
    for (const auto& c : cases) {
        // Adds the case's name to each failure message inside this pass.
        SCOPED_TRACE(c.name);
        ShownForm shown(200, 200, 6, 4);
        const Window window = Window(shown.form.Handle());
        OtherClient other;
        const Region first{{{0, 0, 6, 4}}};
        // The first frame is red and fills the whole window. Any of it left over after the step
        // would show up against the green of the second.
        shown.form.SetShape(&first);
        shown.form.Draw(Bitmap(6, 4, RGB(200, 10, 10)));
        ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";

        const Region second{{{1, 0, 3, 2}, {0, 2, c.width, 4}}};
        // Place, size, shape and frame change without a turn of the loop between them, as in one
        // walking step.
        shown.form.SetLeft(237);
        shown.form.SetTop(211);
        shown.form.SetWidth(c.width);
        shown.form.SetShape(&second);
        shown.form.Draw(Bitmap(c.width, 4, RGB(10, 200, 10)));
        ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";

        const XRectangle geometry = other.Geometry(window);
        EXPECT_EQ(geometry.x, 237);
        EXPECT_EQ(geometry.y, 211);
        EXPECT_EQ(geometry.width, c.width);
        // The second region as x, y, width, height: {1, 0, 3, 2} becomes {1, 0, 2, 2}, and the
        // lower part keeps its full width with height 2.
        const std::vector<XRectangle> outline = {{1, 0, 2, 2}, {0, 2, (unsigned short)c.width, 2}};
        EXPECT_EQ(Pixels(ServerShape(other, window, ShapeBounding), c.width, 4), Pixels(outline, c.width, 4));
        // Rows 2 and 3 are read because the outline covers them from edge to edge; the upper rows
        // have holes beside the middle part.
        XImage* image = XGetImage(*other, window, 0, 2, unsigned(c.width), 2, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(XGetPixel(image, x, y) & 0xFFFFFF, 0x0AC80Au) << x << "," << y + 2;
        XDestroyImage(image);
    }
}

// A cow walking under a resting pointer keeps it: the pointer neither
// leaves nor enters the window at each step (which woke the program once
// more per step and kept the tooltip from ever showing).
TEST(X11MainForm, APointerRestingOnAWalkingWindowStaysInIt) {
    ShownForm shown(300, 300, 20, 10);
    const Window window = Window(shown.form.Handle());
    const Region whole{{{0, 0, 20, 10}}};
    shown.form.SetShape(&whole);
    shown.form.Draw(Bitmap(20, 10, RGB(200, 10, 10)));
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";

    OtherClient watcher;
    // X keeps a separate event mask for each client, so the watcher can follow the crossings
    // without changing what the program receives.
    XSelectInput(*watcher, window, EnterWindowMask | LeaveWindowMask);
    // The point lies at 11, 4 in the window at first and at 1, 4 once the window has moved to x =
    // 310. Both shapes cover it throughout, as they differ in rows 8 and 9 alone.
    XWarpPointer(*watcher, None, DefaultRootWindow(*watcher), 0, 0, 0, 0, 311, 304);
    XSync(*watcher, False);
    // Lets the program deal with the pointer's arrival before the walk begins.
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    XEvent event{};
    // The warp itself made the pointer enter the window. Those events are thrown away so that the
    // count below starts from nothing.
    while (XCheckWindowEvent(*watcher, window, EnterWindowMask | LeaveWindowMask, &event)) {
    }

    const Region legsApart{{{0, 0, 20, 8}, {0, 8, 4, 10}, {16, 8, 20, 10}}};
    const Region legsTogether{{{0, 0, 20, 8}, {6, 8, 14, 10}}};
    // Five steps of 2 pixels take the window from 300 to 310. Odd steps put the legs together, so
    // the walk ends in that shape.
    for (int step = 1; step <= 5; ++step) {
        shown.form.SetLeft(300 + 2 * step);
        shown.form.SetShape(step % 2 ? &legsTogether : &legsApart);
        shown.form.Draw(Bitmap(20, 10, step % 2 ? RGB(10, 200, 10) : RGB(200, 10, 10)));
        ASSERT_TRUE(RunUntilSynced(shown.form)) << "step " << step << ": no answer to the sync request";
    }
    // Brings in every crossing the server has reported before they are counted.
    XSync(*watcher, False);
    int crossings = 0;
    while (XCheckWindowEvent(*watcher, window, EnterWindowMask | LeaveWindowMask, &event)) ++crossings;
    // Hiding or unmapping the window for a move in a way that lets the pointer fall through would
    // be counted here as a leave and an enter.
    EXPECT_EQ(crossings, 0) << "the pointer left and entered the window while it walked";
    EXPECT_EQ(watcher.Geometry(window).x, 310);
    // The last step is odd, so the legs are together: {6, 8, 14, 10} becomes x 6, y 8, width 8,
    // height 2.
    EXPECT_EQ(Pixels(ServerShape(watcher, window, ShapeBounding), 20, 10),
              Pixels({{0, 0, 20, 8}, {6, 8, 8, 2}}, 20, 10));
}

// The platform's probe takes the shape of the process's own window from the
// form, without reading it back: a point in a hole of the outline finds what
// lies below, a point in the outline the window itself, at every step.
TEST(X11MainForm, TheProbeSeesTheOwnWindowsShapeOfEachStep) {
    ShownForm shown(300, 300, 20, 10);
    const WindowHandle handle = shown.form.Handle();
    // The halves meet at x = 10 without overlapping, so each of the two points below lies in
    // exactly one of them.
    const Region left{{{0, 0, 10, 10}}}, right{{{10, 0, 20, 10}}};
    // The left half comes round a second time, to show that the probe follows a return to an
    // earlier shape too.
    for (const Region* shape : {&left, &right, &left}) {
        shown.form.SetShape(shape);
        shown.form.Draw(Bitmap(20, 10, RGB(1, 2, 3)));
        ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
        WindowProbe& probe = P().Probe();
        // A new round of probes starts after each change of shape, before any point is asked for.
        probe.BeginProbes();
        const bool onLeft = shape == &left;
        // With the window at 300, 300 the point 305, 305 is 5, 5 inside it, in the left half; 315,
        // 305 is 15, 5, in the right half.
        EXPECT_EQ(probe.WindowFromPoint({305, 305}) == handle, onLeft);
        EXPECT_EQ(probe.WindowFromPoint({315, 305}) == handle, !onLeft);
    }
    // Passing null removes the shape, so both points must now find the window.
    shown.form.SetShape(nullptr);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    P().Probe().BeginProbes();
    EXPECT_EQ(P().Probe().WindowFromPoint({305, 305}), handle) << "unshaped: the whole window";
    EXPECT_EQ(P().Probe().WindowFromPoint({315, 305}), handle) << "unshaped: the whole window";
}

TEST(X11MainForm, CloseRequestFromOutsideAsksOnCloseQuery) {
    ShownForm shown;
    const Window window = Window(shown.form.Handle());
    OtherClient other;
    int queries = 0;
    // The first request is refused and the second allowed, both through the same handler.
    bool allow = false;
    shown.form.OnCloseQuery = [&] {
        ++queries;
        return allow;
    };
    auto sendClose = [&] {
        other.SendClientMessage(window, other.AtomOf("WM_PROTOCOLS"), 32, long(other.AtomOf("WM_DELETE_WINDOW")),
                                CurrentTime);
    };
    sendClose();
    // Waits until the form has been asked; the refusal must leave it visible.
    RunUntil(shown.form, [&] { return queries == 1; });
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(shown.form.Visible());

    allow = true;
    // The request is sent before Run starts, so it is waiting when the loop begins, and Run can
    // return without anything else to end it.
    sendClose();
    const bool quit = P().Run(shown.form);  // ends because the form closed
    // Run returns false when the form's closing ended the loop, and true when the program was told
    // to quit, as in the SIGTERM test below.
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
    // The signal is raised from a timer so that it arrives while the loop is already running.
    auto signaller = P().CreateTimer([] { raise(SIGTERM); });
    signaller->SetInterval(20);
    EXPECT_TRUE(P().Run(shown.form));
    // The handler would have agreed to close, but quitting does not ask it, and the form is still
    // visible afterwards.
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
        events.push_back({'d', b, s, x, y});
        // The press is recorded before the drag starts, because DragMove does not return until the
        // move is over.
        if (drags_ && b == TMouseButton::mbLeft && (s & ssLeft)) {
            form_.DragMove();
            // Taken after DragMove has returned, so this is the form's final position. Setting it
            // also ends the waiting in the drag test.
            droppedAt = {form_.Left(), form_.Top()};
        }
    }
    void MouseMove(TShiftState s, std::int32_t x, std::int32_t y) override {
        // A move has no button of its own; mbLeft just fills the field, and the buttons held down
        // are in the shift state.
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
    // Empty until a drag has finished, which sets a drop at 0, 0 apart from no drop at all.
    std::optional<TPoint> droppedAt;

private:
    // Held by reference, so the form must outlive the target; the tests declare the form first.
    X11MainForm& form_;
    bool drags_;
};

TEST(X11MainForm, DragMoveFollowsThePointerUntilTheButtonIsReleased) {
    ShownForm shown(100, 100, 60, 40);
    const Window window = Window(shown.form.Handle());
    RecordingTarget target(shown.form, true);
    shown.form.SetMouseTarget(&target);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The pointer is moved by a separate process while this one runs its loop. The sleeps give the
    // window time to take the press and the moves one after another.
    const pid_t xdotool =
        Spawn({"xdotool", "mousemove", "130",       "120", "sleep",   "0.2",   "mousedown", "1",
               "sleep",   "0.2",       "mousemove", "180", "150",     "sleep", "0.1",       "mousemove",
               "230",     "170",       "sleep",     "0.2", "mouseup", "1"});
    ASSERT_GT(xdotool, 0);
    const bool dropped = RunUntil(shown.form, [&] { return target.droppedAt.has_value(); });
    // Waiting collects the child process, and a status of 0 shows that the input was really sent.
    // It comes before the assertion on the drop, so a failed drag leaves no child behind.
    EXPECT_EQ(WaitFor(xdotool), 0);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    ASSERT_TRUE(dropped);
    // The press at 130, 120 lies 30, 20 inside the window at 100, 100. The release at 230, 170
    // less that offset gives 200, 150.
    EXPECT_EQ(*target.droppedAt, (TPoint{200, 150}));
    OtherClient other;
    const XRectangle g = other.Geometry(window);
    EXPECT_EQ(g.x, 200);
    EXPECT_EQ(g.y, 150);
    // Moves may be recorded before the press, so the first press is searched for rather than taken
    // from the front.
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
    // The target is destroyed before the form, since it was declared later. Detaching it keeps the
    // form from holding a pointer to a dead object.
    shown.form.SetMouseTarget(nullptr);
}

TEST(X11MainForm, DoubleClickMarksTheSecondPress) {
    ShownForm shown(400, 300, 60, 40);
    RecordingTarget target(shown.form, false);
    shown.form.SetMouseTarget(&target);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // Two clicks 80 ms apart at one place, close enough to count as a double click.
    const pid_t xdotool = Spawn(
        {"xdotool", "mousemove", "410", "310", "sleep", "0.1", "click", "--repeat", "2", "--delay", "80", "1"});
    // Waits for the second release and not just the second press, so that both releases are on
    // record for the check at the end.
    RunUntil(shown.form, [&] { return target.Count('u', TMouseButton::mbLeft) >= 2; });
    WaitFor(xdotool);
    std::vector<RecordingTarget::Event> downs;
    for (const auto& e : target.events)
        if (e.kind == 'd') downs.push_back(e);
    ASSERT_EQ(downs.size(), 2u);
    // Only the two bits in question are compared; other bits of the shift state do not matter
    // here.
    EXPECT_EQ(downs[0].shift & (ssLeft | ssDouble), ssLeft);
    EXPECT_EQ(downs[1].shift & (ssLeft | ssDouble), ssLeft | ssDouble);
    // 410, 310 on the screen less the window's corner at 400, 300 gives 10, 10.
    EXPECT_EQ(downs[1].x, 10);
    EXPECT_EQ(downs[1].y, 10);
    for (const auto& e : target.events) {
        if (e.kind == 'u') {
            // On a release the shift state describes what is held afterwards, so the left button
            // is no longer in it.
            EXPECT_EQ(e.shift & ssLeft, 0u);
        }
    }
    shown.form.SetMouseTarget(nullptr);
}

TEST(X11MainForm, RightClickNotifiesThenOpensThePopupMenu) {
    ShownForm shown(500, 400, 60, 40);
    RecordingTarget target(shown.form, false);
    shown.form.SetMouseTarget(&target);
    // Created after the form and so destroyed before it, which is why it is detached at the end
    // like the target.
    auto menu = P().CreatePopupMenu();
    std::vector<std::string> chosen;
    int eventsWhenChosen = -1;
    menu->AddItem("&Aumenta velocità", [&] {
        chosen.push_back("faster");
        // Counted inside the item's handler, so events that arrive after the choice cannot raise
        // the number.
        eventsWhenChosen = int(target.events.size());
    });
    menu->AddItem("&Chiudi", [&] { chosen.push_back("close"); });
    shown.form.SetPopupMenu(menu.get());
    // The form must be on the screen before the click is sent, or the click would land on whatever
    // lies there.
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
    // The menu opens at the pointer; its first item lies just below it.
    const pid_t xdotool = Spawn({"xdotool", "mousemove", "510", "410", "sleep", "0.1", "click", "3", "sleep",
                                 "0.5", "mousemove", "530", "420", "sleep", "0.2", "click", "1"});
    RunUntil(shown.form, [&] { return !chosen.empty(); });
    WaitFor(xdotool);
    // The list must hold this one entry: a second choice, or the other item, would make it differ.
    EXPECT_EQ(chosen, std::vector<std::string>{"faster"});
    EXPECT_EQ(target.Count('d', TMouseButton::mbRight), 1);
    // The target gets both the press and the release of the right button, although the click also
    // opens the menu.
    EXPECT_EQ(target.Count('u', TMouseButton::mbRight), 1);
    EXPECT_GE(eventsWhenChosen, 2);
    shown.form.SetMouseTarget(nullptr);
    shown.form.SetPopupMenu(nullptr);
}

}  // namespace
}  // namespace desktop::x11
