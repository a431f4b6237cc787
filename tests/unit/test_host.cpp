// The host on the in-memory desktop: the main window, its answers, the speed
// menu, the close path and the information box; the command line and trace.
#include <gtest/gtest.h>

#include "app/F_Ruziz.h"
#include "tests/support/mate_internals.h"
#include "app/F_Ruziz_Close.h"
#include "app/behaviour_tables.h"
#include "app/options.h"
#include "app/resources/builtin_resources.h"
#include "app/trace.h"
#include "desktop/sim/sim_desktop.h"

namespace quorvel {
namespace {

using desktop::sim::SimDialog;
using desktop::sim::SimMenu;
using zscreenmate::TZActionType;

// Each test calls Start to build the host form on a simulated 1024 x 768 desktop, then drives it
// through the menu, the clock or direct calls and reads the results from the form, the desktop and
// the cow's state.
class HostTest : public ::testing::Test {
protected:
    // The step table is shared by all mates and outlives a test, so it is cleared before the form
    // fills it.
    HostTest() { zscreenmate::SharedSteps().Reset(); }

    TForm1& Start(const StartSettings& settings = {}) {
        // Queued before the form is built, because the constructor already drops the cow and uses
        // the draw for its column.
        desk.draws = {100};  // Respawn's draw
        form1 = std::make_unique<TForm1>(view, desk, *form, settings);
        return *form1;
    }
    // Throws until a menu exists, so call Start first.
    SimMenu& Menu() { return *desk.menus.at(0); }

    // Members are destroyed in reverse order: form1 goes first, while the desktop, the resources
    // and the form it was given still exist.
    desktop::sim::SimDesktop desk{1024, 768};
    BuiltinResources resources;
    std::unique_ptr<desktop::sim::SimForm> form = desk.CreateForm(TForm1::kCaption);
    desktop::Desktop view = desk.View(resources);
    std::unique_ptr<TForm1> form1;
};

TEST_F(HostTest, CreatingTheFormArmsTheCowAndDropsItIn) {
    TForm1& f = Start();
    auto& cow = f.zsmMAIN;
    ASSERT_EQ(cow.Actions().Count(), 10);
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(cow.Actions().Strings(i), kGeneralActions[std::size_t(i)]);
    EXPECT_TRUE(cow.SoundOn());
    EXPECT_TRUE(cow.State().FRunning);
    EXPECT_TRUE(cow.State().FAccelerateFall);
    EXPECT_FALSE(cow.ExternalRes());
    EXPECT_EQ(cow.ExtFilePrefix(), "Img");
    EXPECT_EQ(cow.State().FPlace, zscreenmate::mpFalling);
    EXPECT_EQ(cow.State().FActionText, kFall);
    EXPECT_EQ(cow.State().FPosition, (desktop::TPoint{356, 0}));  // 256 + the draw of 100
    EXPECT_EQ(form->Left(), 356);                                 // placed by the drop, not by the stored 356, 206
    EXPECT_EQ(form->Top(), 0);
    EXPECT_TRUE(form->borderless);
    EXPECT_EQ(form->Hint(), "");
    // Mouse input on the form goes to the cow itself.
    EXPECT_EQ(form->mouseTarget, &cow);
    std::vector<std::string> captions;
    for (const auto& item : Menu().items) captions.push_back(item.caption);
    // Choose finds an item by this exact caption, ampersand included, so a changed caption breaks
    // the other menu tests too.
    EXPECT_EQ(captions, (std::vector<std::string>{"&Aumenta velocità", "&Diminuisci velocità", "&Chiudi"}));

    // The first frames fall in from the top.
    desk.Advance(100);
    // One tick has passed. It made the first drawing: creating the form placed the window but drew
    // nothing.
    EXPECT_EQ(cow.State().FPosition.Y, 2);
    EXPECT_EQ(form->drawCount, 1);
}

TEST_F(HostTest, AnswersOneCandidatePerRequest) {
    TForm1& f = Start();
    const std::pair<int, std::string_view> cases[] = {
        {0, ""}, {1, kFall}, {2, kMeet}, {3, kLanding}, {4, kEdge}, {5, ""}, {255, ""},
    };
    for (auto [kind, answer] : cases) {
        // Text left by the caller must be overwritten even for kinds without an answer, such as 0,
        // 5 and 255; otherwise an old action would be taken for the reply.
        std::string action = "left by the caller";
        f.zsmMAINNeedAction(TZActionType(kind), action);
        EXPECT_EQ(action, answer) << kind;
    }
    // The two texts are equal, so the running action's text alone cannot tell a meeting from an
    // edge.
    EXPECT_EQ(kMeet, kEdge);
}

TEST_F(HostTest, SpeedCommandsAndTheirHints) {
    TForm1& f = Start();
    Menu().Choose("&Aumenta velocità");
    // The factor multiplies the delays, so faster means smaller: each command moves it by 4, from
    // 10 to 6. The hint shows (109 - factor) / 10, here 103 / 10 = 10.3.
    EXPECT_EQ(f.zsmMAIN.State().FSpeedFactor, 6);
    EXPECT_EQ(form->Hint(), "Velocità x 10.3");
    Menu().Choose("&Aumenta velocità");
    EXPECT_EQ(form->Hint(), "Velocità x 10.7");
    Menu().Choose("&Aumenta velocità");  // -2 is refused
    // A refused step leaves both factor and hint as they were; the factor is not clamped to the
    // limit.
    EXPECT_EQ(f.zsmMAIN.State().FSpeedFactor, 2);
    EXPECT_EQ(form->Hint(), "Velocità x 10.7");

    for (int i = 0; i < 2; ++i) Menu().Choose("&Diminuisci velocità");
    // Back from 2 through 6 to 10, which the hint gives as 99 / 10 = 9.9.
    EXPECT_EQ(f.zsmMAIN.State().FSpeedFactor, 10);
    EXPECT_EQ(form->Hint(), "Velocità x 9.9");
    Menu().Choose("&Diminuisci velocità");
    EXPECT_EQ(form->Hint(), "Velocità x 9.5");
    while (f.zsmMAIN.State().FSpeedFactor < 98) Menu().Choose("&Diminuisci velocità");
    // 98 is 14 plus 21 steps of 4, and 109 - 98 = 11 gives 1.1.
    EXPECT_EQ(form->Hint(), "Velocità x 1.1");
    Menu().Choose("&Diminuisci velocità");  // 102 is refused
    EXPECT_EQ(f.zsmMAIN.State().FSpeedFactor, 98);
    EXPECT_EQ(form->Hint(), "Velocità x 1.1");
}

// The user's decimal separator, as the start-up read it, is the hint's.
TEST_F(HostTest, TheHintUsesTheUsersDecimalSeparator) {
    StartSettings settings;
    settings.decimalSeparator = ",";
    Start(settings);
    Menu().Choose("&Diminuisci velocità");
    EXPECT_EQ(form->Hint(), "Velocità x 9,5");
    // Back from 14 to 10. Both commands write the hint, so both have to use the separator.
    Menu().Choose("&Aumenta velocità");
    EXPECT_EQ(form->Hint(), "Velocità x 9,9");
}

TEST_F(HostTest, ASpeedCommandActsFromTheNextAction) {
    TForm1& f = Start();
    f.zsmMAIN.StartAction(std::string(kCloseUpAndMoo));
    Menu().Choose("&Aumenta velocità");
    // Delays are multiplied when an action is parsed: 265 * 10 = 2650 was stored before the
    // command and stays. Starting the action again parses it with factor 6 and gives 1590.
    EXPECT_EQ(zscreenmate::SharedSteps().ActionFrames[7].Interval, 2650);
    f.zsmMAIN.StartAction(std::string(kCloseUpAndMoo));
    EXPECT_EQ(zscreenmate::SharedSteps().ActionFrames[7].Interval, 265 * 6);
}

TEST_F(HostTest, FormMouseDownDragsOnlyWithTheLeftButton) {
    TForm1& f = Start();
    Internals(f.zsmMAIN).FAnchorX = 30;
    Internals(f.zsmMAIN).FAnchorY = 40;
    // Where the simulated drag will leave the window's top-left corner.
    form->dropAt = desktop::TPoint{200, 150};
    f.FormMouseDown(desktop::TMouseButton::mbRight, desktop::ssRight, 1, 1);
    f.FormMouseDown(desktop::TMouseButton::mbMiddle, desktop::ssMiddle, 1, 1);
    // Still the column of the first drop: neither button began a drag.
    EXPECT_EQ(form->Left(), 356);
    f.FormMouseDown(desktop::TMouseButton::mbLeft, 0, 1, 1);  // the shift state is not examined
    // The drag moves the window, so the position is recomputed as corner plus anchor: 200 + 30 =
    // 230 and 150 + 40 = 190. Without this the next frame would jump back to the old place.
    EXPECT_EQ(f.zsmMAIN.State().FPosition, (desktop::TPoint{230, 190}));
    EXPECT_TRUE(f.zsmMAIN.State().FRunning);
}

TEST_F(HostTest, ClosingShowsTheInformationBoxFirst) {
    TForm1& f = Start();
    // Both start as true, so the checks below also fail if the box was not shown.
    bool runningInBox = true, visibleInBox = true;
    // Runs while the box is open, in the middle of the menu command. Clicking OK ends the box and
    // lets the close path go on.
    desk.onModal = [&](SimDialog& box) {
        runningInBox = f.zsmMAIN.State().FRunning;
        visibleInBox = form->Visible();
        EXPECT_EQ(box.spec.caption, "Zezurozadez");
        box.FindButton("OK")->onClick();
    };
    Menu().Choose("&Chiudi");
    EXPECT_FALSE(runningInBox);
    EXPECT_FALSE(visibleInBox);
    EXPECT_TRUE(form->closed);
    EXPECT_TRUE(desk.dialogs.empty());  // the box was freed
    EXPECT_FALSE(f.zsmMAIN.State().FRunning);
}

TEST_F(HostTest, TheInformationBox) {
    // Built without Start: the box needs the desktop but no main form.
    TForm2 box(desk);
    SimDialog& d = *desk.dialogs.at(0);
    EXPECT_EQ(d.spec.clientWidth, 293);
    EXPECT_EQ(d.spec.clientHeight, 191);
    EXPECT_EQ(d.spec.color, desktop::clWhite);
    const desktop::LabelLayout* web = d.FindLabel(TForm2::kWebAddress);
    const desktop::LabelLayout* mail = d.FindLabel(TForm2::kMailAddress);
    // The labels are found by their text; stop here before null pointers are used.
    ASSERT_TRUE(web && mail);
    // Addresses under a top-level domain reserved for tests: no real site.
    EXPECT_TRUE(std::string(TForm2::kWebAddress).ends_with(".test"));
    EXPECT_TRUE(std::string(TForm2::kMailAddress).ends_with("@" + std::string(TForm2::kWebAddress)));
    EXPECT_EQ((std::vector<std::int32_t>{web->left, web->top, web->width, web->height}),
              (std::vector<std::int32_t>{168, 75, 129, 17}));
    EXPECT_EQ(web->hint, "Esplora il sito...");
    EXPECT_EQ(mail->hint, "Mandaci una mail...");
    EXPECT_TRUE(web->font.underline && web->font.bold && web->handCursor);
    EXPECT_EQ(web->font.color, desktop::clBlue);
    // The maker's name and the subtitle are sized to their text.
    const desktop::LabelLayout* subtitle = d.FindLabel("\"Computer science\"");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ((std::vector<std::int32_t>{subtitle->left, subtitle->top, subtitle->width, subtitle->height}),
              (std::vector<std::int32_t>{168, 34, 0, 0}));
    const desktop::LabelLayout* maker = d.FindLabel("Zoriva");
    ASSERT_NE(maker, nullptr);
    // By the Windows font convention a negative height is the character height without internal
    // leading.
    EXPECT_EQ(maker->font.height, -20);
    EXPECT_EQ((std::vector<std::int32_t>{maker->left, maker->top, maker->width, maker->height}),
              (std::vector<std::int32_t>{168, 10, 0, 0}));
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_TRUE(d.images[0].transparent);
    EXPECT_EQ(d.images[0].picture.Width(), 148);
    EXPECT_EQ(d.images[0].picture.Height(), 100);
    const desktop::ButtonLayout* ok = d.FindButton("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ((std::vector<std::int32_t>{ok->left, ok->top, ok->width, ok->height}),
              (std::vector<std::int32_t>{112, 160, 75, 25}));

    // The links go to the shell and leave the box open.
    d.open = true;
    web->onClick();
    mail->onClick();
    EXPECT_EQ(desk.opened, (std::vector<std::string>{std::string("http://") + TForm2::kWebAddress,
                                                     std::string("mailto:") + TForm2::kMailAddress}));
    EXPECT_TRUE(d.open);
    ok->onClick();
    EXPECT_FALSE(d.open);
}

TEST_F(HostTest, StartSettingsOfTheCommandLine) {
    TForm1& f = Start({.speedFactor = 3, .sound = false, .externalRes = true});
    EXPECT_EQ(f.zsmMAIN.State().FSpeedFactor, 3);
    // 12 * 3 = 36, where the default factor of 10 gives 120. The settings must therefore reach the
    // cow before the constructor starts the fall.
    EXPECT_EQ(zscreenmate::SharedSteps().ActionFrames[0].Interval, 36);  // the fall, parsed at the new factor
    EXPECT_FALSE(f.zsmMAIN.SoundOn());
    EXPECT_TRUE(f.zsmMAIN.ExternalRes());
}

TEST(Options, ParseTheCommandLine) {
    // ParseOptions returns either Options or an error text; std::get throws if the other one is
    // held, which fails the test.
    auto ok = [](std::vector<std::string> args) { return std::get<Options>(ParseOptions(args)); };
    EXPECT_EQ(ok({}).start.speedFactor, 10);
    EXPECT_TRUE(ok({}).start.sound);
    EXPECT_EQ(ok({"--speed", "1"}).start.speedFactor, 1);
    EXPECT_EQ(ok({"--speed=100"}).start.speedFactor, 100);
    EXPECT_FALSE(ok({"--no-sound"}).start.sound);
    EXPECT_TRUE(ok({"--external-res"}).start.externalRes);
    EXPECT_TRUE(ok({"--trace"}).trace);
    EXPECT_EQ(ok({"--trace"}).traceFile, "");
    EXPECT_TRUE(ok({"--trace=cow.log"}).trace);
    EXPECT_EQ(ok({"--trace=cow.log"}).traceFile, "cow.log");
    EXPECT_TRUE(ok({"--help"}).help);
    EXPECT_TRUE(ok({"--version"}).version);

    // 0 and 101 lie just outside the range whose ends are accepted above, and 5x shows that the
    // whole text must be a number. A bare --trace is valid, but with an equals sign the name may
    // not be empty.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--speed"}, "--speed needs a number from 1 to 100"},
        {{"--speed", "0"}, "--speed takes a number from 1 to 100, not '0'"},
        {{"--speed", "101"}, "--speed takes a number from 1 to 100, not '101'"},
        {{"--speed=5x"}, "--speed takes a number from 1 to 100, not '5x'"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"--trace="}, "--trace= needs a file name"},
    };
    for (const auto& [args, message] : bad) EXPECT_EQ(std::get<std::string>(ParseOptions(args)), message);
}

TEST(Options, ScaleFromTheCommandLineElseFromGdkScale) {
    struct Case {
        std::vector<std::string> args;
        const char* gdkScale;
        int scale;
    };
    // An unusable GDK_SCALE, whether fractional, out of range, empty or followed by a letter,
    // quietly gives 1. The same mistakes in --scale are errors, as the second table shows.
    const Case cases[] = {
        {{}, nullptr, 1},
        {{"--scale", "3"}, nullptr, 3},
        {{"--scale=4"}, "2", 4},
        {{}, "2", 2},
        {{}, "4", 4},
        {{}, "1.5", 1},
        {{}, "5", 1},
        {{}, "0", 1},
        {{}, "", 1},
        {{}, "2x", 1},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so the unset case gets its own
        // text.
        SCOPED_TRACE(std::string("GDK_SCALE=") + (c.gdkScale ? c.gdkScale : "(unset)"));
        const Options options = std::get<Options>(ParseOptions(c.args, c.gdkScale));
        EXPECT_EQ(options.scale, c.scale);
        // The rows with arguments all use --scale, so non-empty args stand for a given scale.
        EXPECT_EQ(options.scaleGiven, !c.args.empty()) << "only --scale counts as given";
    }
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--scale"}, "--scale needs a number from 1 to 4"},
        {{"--scale", "5"}, "--scale takes a number from 1 to 4, not '5'"},
        {{"--scale=1.5"}, "--scale takes a number from 1 to 4, not '1.5'"},
        {{"--scale", "0"}, "--scale takes a number from 1 to 4, not '0'"},
    };
    // A valid GDK_SCALE of 2 is passed along and must not stand in for a wrong --scale.
    for (const auto& [args, message] : bad) EXPECT_EQ(std::get<std::string>(ParseOptions(args, "2")), message);
}

TEST_F(HostTest, TraceLinesAreKeyValuePairs) {
    TForm1& f = Start();
    desk.Advance(100);
    // The tick number and milliseconds come from the caller, the rest from the cow after its first
    // tick; the interval is 12 * 10 = 120.
    EXPECT_EQ(TickTraceLine(f.zsmMAIN, 1, 100),
              "tick=1 ms=100 step=1 frame=4 x=356 y=2 place=3 mirrored=0 interval=120 speed=10 repeat=0");
    // The message is given as window, number, wParam and lParam, followed by the handled flag and
    // the milliseconds. The line orders them differently and adds the cow's mirroring and step.
    EXPECT_EQ(MessageTraceLine(f.zsmMAIN, {7, 1425, 1, 0}, true, 5),
              "message=1425 ms=5 hwnd=7 wparam=1 lparam=0 handled=1 mirrored=0 step=1");
}

}  // namespace
}  // namespace quorvel
