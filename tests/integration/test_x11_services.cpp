// The X11 platform's services on a real X server: the dialog, the shell,
// the random source and sound through SDL's disk driver.
#include <gtest/gtest.h>

#include <iostream>

#include "app/F_Ruziz_Close.h"
#include "desktop/x11/dialog_fonts.h"
#include "desktop/x11/x11_dialog.h"

#include "tests/integration/example_link.h"
#include "tests/integration/heard_sound.h"
#include "tests/integration/x11_host_support.h"

namespace desktop::x11 {
namespace {

// --- the dialog -------------------------------------------------------------

TEST(X11Dialog, ShowsCentredAndEndsByItsButtonEscapeOrItsCloseBox) {
    // Both the form and the X connection live for the whole test. The dialog's modal loop runs
    // inside RunUntil on this one thread, so the events below come from timers, xdotool or client
    // messages.
    ShownForm shown;
    OtherClient other;
    auto dialog = P().CreateDialog(DialogLayout{"Zezurozadez", 293, 191, clWhite, {}});
    // okClicks starts at zero again in each step, while linkClicks adds up over all three showings
    // of the same dialog.
    int linkClicks = 0, okClicks = 0;
    dialog->AddLabel(ExampleLink([&] { ++linkClicks; }));
    dialog->AddImage(ImageLayout{8, 13, Bitmap(148, 100, clWhite)});
    // The handler closes the dialog itself; pressing the button does nothing else here that would
    // end ShowModal.
    dialog->AddButton(ButtonLayout{"OK", 112, 160, 75, 25, [&] {
                                       ++okClicks;
                                       dialog->Close();
                                   }});

    // One way to end the dialog: `act` gets the dialog's window, and expectedOk is how often the
    // OK handler must have run by the end.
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
        {"Escape ends it as the close box does",
         [&](Window) { WaitFor(Spawn({"xdotool", "mousemove", "0", "0", "key", "Escape"})); },
         0},
        {"the close box ends it",
         [&](Window w) {
             // A window manager sends this same message when the user clicks the close box, so the
             // step also works where no manager runs.
             other.SendClientMessage(w, other.AtomOf("WM_PROTOCOLS"), 32, long(other.AtomOf("WM_DELETE_WINDOW")),
                                     CurrentTime);
         },
         0},
    };
    for (const Step& step : steps) {
        okClicks = 0;
        bool returned = false;
        std::optional<XRectangle> place;
        // ShowModal blocks its caller, so this timer has to exist beforehand and do its work from
        // within the modal loop. It ticks every 100 ms until the step is over; `place` doubles as
        // the mark that the step was already acted on, which keeps a later tick from clicking
        // twice.
        std::unique_ptr<Timer> act = P().CreateTimer([&] {
            const auto found = other.ViewableWindowsNamed("Zezurozadez", false);
            if (found.empty() || place) return;
            const Window client = found.front();
            // Read before any input is sent, because the step's action may take the window away.
            // With the dialog at 366, 289 the click below lands at 546, 369 on the screen.
            place = other.Geometry(client);
            // Click the link: it opens nothing here but must be called.
            WaitFor(Spawn({"xdotool", "mousemove", std::to_string(place->x + 180), std::to_string(place->y + 80),
                           "click", "1"}));
            step.act(client);
        });
        act->SetInterval(100);
        std::unique_ptr<Timer> opener;
        // The timer switches itself off first: ShowModal keeps running events, and another tick
        // during it would show the dialog a second time. The variable is declared apart from its
        // assignment so that the lambda can refer to it.
        opener = P().CreateTimer([&] {
            opener->SetEnabled(false);
            dialog->ShowModal();
            returned = true;
        });
        opener->SetInterval(10);
        // `returned` turns true only after ShowModal has come back, so this waits for the end of
        // the dialog and not merely for the window to vanish.
        ASSERT_TRUE(RunUntil(shown.form, [&] { return returned; })) << step.how;
        EXPECT_EQ(okClicks, step.expectedOk) << step.how;
        ASSERT_TRUE(place.has_value()) << step.how;
        // The halves are whole numbers, 146 and 95, so exact centring on the 1024 x 768 screen
        // means a corner at 366, 289. The margins accept x from 336 to 396 and y from 249 to 329.
        EXPECT_NEAR(place->x + 293 / 2, 1024 / 2, 30) << step.how;
        EXPECT_NEAR(place->y + 191 / 2, 768 / 2, 40) << step.how;
        EXPECT_EQ(place->width, 293);
        EXPECT_EQ(place->height, 191);
    }
    // One click in each of the three steps; a lost click or a doubled one shows up here.
    EXPECT_EQ(linkClicks, 3);
}

// Shows the dialog modally and calls `check` with its window at every turn
// of the loop until it answers true (or kStateDeadline has passed); then
// closes the dialog.
void WhileShown(Dialog& dialog, const char* title, const std::function<bool(const OtherClient&, Window)>& check) {
    // The check runs on a timer inside the modal loop, as ShowModal does not return before Close.
    // A check that never passes still ends the dialog after kStateDeadline, and the outer wait is
    // twice as long, so that case is reported as a failed check and not as a dialog that stayed
    // open.
    ShownForm shown;
    OtherClient other;
    bool returned = false, checked = false;
    const auto start = Clock::now();
    std::unique_ptr<Timer> act = P().CreateTimer([&] {
        const auto found = other.ViewableWindowsNamed(title, false);
        if (found.empty()) return;
        // After the first success the check is not called again, so whatever it stored through its
        // captures comes from the turn that passed.
        if (!checked) checked = check(other, found.front());
        if (checked || Clock::now() - start > kStateDeadline) dialog.Close();
    });
    act->SetInterval(50);
    std::unique_ptr<Timer> opener;
    opener = P().CreateTimer([&] {
        opener->SetEnabled(false);
        dialog.ShowModal();
        returned = true;
    });
    opener->SetInterval(10);
    ASSERT_TRUE(RunUntil(
        shown.form, [&] { return returned; }, 2 * kStateDeadline))
        << "the dialog stayed open";
    EXPECT_TRUE(checked) << "the dialog never passed its check";
}

// Managers that follow the EWMH standard set this property on the root window. The answer only
// goes into the printed story; the test demands the same of the dialog either way.
bool WindowManagerRuns(const OtherClient& other) {
    return !other.LongProperty(DefaultRootWindow(*other), "_NET_SUPPORTING_WM_CHECK").empty();
}

TEST(X11Dialog, IsAFixedSizeDialogWithACloseBoxKeptAboveTheOthers) {
    auto dialog = P().CreateDialog(DialogLayout{"Zezurozadez", 293, 191, clWhite, {}});
    dialog->AddButton(ButtonLayout{"OK", 112, 160, 75, 25, [] {}});
    // Rewritten at every turn, so after a failure it shows the last state seen and which of the
    // four conditions was missing.
    std::string story;
    WhileShown(*dialog, "Zezurozadez", [&](const OtherClient& other, Window w) {
        const auto type = other.LongProperty(w, "_NET_WM_WINDOW_TYPE");
        // The first number of these hints says which fields count: 3 means that both functions and
        // decorations are given. The size is tested first because an absent property leaves
        // nothing to index.
        const auto motif = other.LongProperty(w, "_MOTIF_WM_HINTS");
        const auto state = other.LongProperty(w, "_NET_WM_STATE");
        XSizeHints hints{};
        long supplied = 0;
        // The minimum and maximum mean something only if their flag bits are set, so both flags
        // are tested along with the numbers. Equal minimum and maximum are how X11 expresses a
        // window that cannot be resized.
        const bool sized = XGetWMNormalHints(*other, w, &hints, &supplied) != 0;
        const bool dialogType =
            std::find(type.begin(), type.end(), long(other.AtomOf("_NET_WM_WINDOW_TYPE_DIALOG"))) != type.end();
        const bool above =
            std::find(state.begin(), state.end(), long(other.AtomOf("_NET_WM_STATE_ABOVE"))) != state.end();
        // Functions move and close only; decorations border, title and menu (the close box).
        const bool closeBoxOnly =
            motif.size() >= 3 && motif[0] == 3 && motif[1] == (4 | 32) && motif[2] == (2 | 8 | 16);
        const bool fixedSize = sized && (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                               hints.min_width == 293 && hints.max_width == 293 && hints.min_height == 191 &&
                               hints.max_height == 191;
        story = std::string("dialog type ") + (dialogType ? "yes" : "no") + ", close box only " +
                (closeBoxOnly ? "yes" : "no") + ", fixed size " + (fixedSize ? "yes" : "no") + ", above " +
                (above ? "yes" : "no") + (WindowManagerRuns(other) ? " (openbox)" : " (no window manager)");
        // A false answer is not yet a failure: WhileShown asks again 50 ms later, which gives the
        // window and the manager time to settle.
        return dialogType && closeBoxOnly && fixedSize && above;
    });
    std::cout << story << "\n";
}

// A picture with a red background (its bottom-left pixel) and a blue block.
Bitmap RedPictureWithABlueBlock() {
    // The block covers x 10 to 29 and y 10 to 19, which leaves a red margin on every side and the
    // corners red.
    Bitmap picture(40, 30, RGB(255, 0, 0));
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) picture.SetPixel(x, y, RGB(0, 0, 255));
    return picture;
}

// Reads one pixel from the server as 0xRRGGBB on the usual 24-bit display. The mask drops whatever
// lies above those bits, so the failure value 0xFFFFFFFF can never be mistaken for a colour.
unsigned long PixelAt(const OtherClient& other, Window w, int x, int y) {
    XImage* image = XGetImage(*other, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

TEST(X11Dialog, ATransparentPictureLeavesOutItsBottomLeftPixelsColour) {
    // The opaque round is the control: the same picture must keep its red there, so the flag alone
    // accounts for the difference.
    for (bool transparent : {true, false}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        auto dialog = P().CreateDialog(DialogLayout{"Zezurozadez", 200, 100, RGB(0, 255, 0), {}});
        dialog->AddImage(ImageLayout{8, 13, RedPictureWithABlueBlock(), transparent});
        unsigned long background = 0;
        WhileShown(*dialog, "Zezurozadez", [&](const OtherClient& other, Window w) {
            // The picture sits at 8, 13, so this point is its pixel 15, 15, inside the blue block.
            // Blue there proves that the picture has been painted; sampling the other point
            // earlier could read the bare green dialog and pass wrongly.
            if (PixelAt(other, w, 8 + 15, 13 + 15) != 0x0000FF) return false;  // not drawn yet
            // Pixel 2, 28 of the picture, in the red margin near the bottom-left corner. The
            // dialog's green must show through in the transparent round.
            background = PixelAt(other, w, 8 + 2, 13 + 28);
            return true;
        });
        EXPECT_EQ(background, transparent ? 0x00FF00ul : 0xFF0000ul) << std::hex << background;
    }
}

// The host's side of the information box on this platform; every family the
// box asks for can be swapped for another, to see the box in a fallback font.
class InfoBoxHost : public HostDesktop {
public:
    // An empty family leaves every font as the box asked for it.
    explicit InfoBoxHost(std::string family = {}) : family_(std::move(family)) {}
    std::unique_ptr<PopupMenu> CreatePopupMenu() override { return P().CreatePopupMenu(); }
    Shell& GetShell() override { return P().GetShell(); }
    std::unique_ptr<Dialog> CreateDialog(const DialogLayout& spec) override {
        DialogLayout changed = spec;
        if (!family_.empty()) changed.font.name = family_;
        auto dialog = P().CreateDialog(changed);
        // Taken before the dialog is moved into the wrapper, since the wrapper does not offer
        // MeasureLabels. The cast gives null for another kind of dialog, which the test checks.
        made = dynamic_cast<X11Dialog*>(dialog.get());
        return std::make_unique<Renaming>(std::move(dialog), family_);
    }
    // Not owned: it points into the wrapper that CreateDialog returned and is valid only as long
    // as that wrapper lives.
    X11Dialog* made = nullptr;

private:
    // Passes every call on to the real dialog and changes only the labels' fonts. Labels carry a
    // font of their own, so changing the dialog's font alone would not reach them.
    class Renaming : public Dialog {
    public:
        Renaming(std::unique_ptr<Dialog> inner, std::string family) : inner_(std::move(inner)), family_(family) {}
        void AddLabel(const LabelLayout& label) override {
            LabelLayout changed = label;
            if (!family_.empty()) changed.font.name = family_;
            inner_->AddLabel(changed);
        }
        void AddImage(const ImageLayout& image) override { inner_->AddImage(image); }
        void AddButton(const ButtonLayout& button) override { inner_->AddButton(button); }
        void ShowModal() override { inner_->ShowModal(); }
        void Close() override { inner_->Close(); }

    private:
        std::unique_ptr<Dialog> inner_;
        std::string family_;
    };
    std::string family_;
};

TEST(X11InfoBox, EveryTextFitsItsControlInArialAndInTheFallbackFace) {
    EXPECT_TRUE(FamilyInstalled("Arial")) << "no Arial nor a font with its metrics (fonts-liberation)";
    // The second round measures a fallback face only if this family is really absent.
    EXPECT_FALSE(FamilyInstalled("No Such Family"));
    for (const std::string family : {"", "No Such Family"}) {
        SCOPED_TRACE(family.empty() ? "Arial" : family);
        InfoBoxHost host(family);
        // Constructing the box must already create its dialog through the host, and the labels are
        // measured without showing it.
        quorvel::TForm2 box(host);
        ASSERT_NE(host.made, nullptr);
        const auto fits = host.made->MeasureLabels();
        EXPECT_EQ(fits.size(), 5u);
        for (const LabelFit& fit : fits) {
            SCOPED_TRACE(fit.caption);
            EXPECT_TRUE(fit.Fits()) << "the text needs " << fit.textWidth << " x " << fit.textHeight
                                    << " pixels, its control has " << fit.width << " x " << fit.height;
            // The box's edge clips too: the link controls reach past it, so
            // their text must end before it.
            const bool centred = fit.caption == quorvel::TForm2::kNotice;
            // Centred text has half of the spare width on its left. In a control at 10 that is 200
            // wide, a text of 100 starts at 60 and ends at 10 + 300 / 2 = 160; other texts start
            // at the control's left edge.
            const int textRight = centred ? fit.left + (fit.width + fit.textWidth) / 2 : fit.left + fit.textWidth;
            EXPECT_LE(textRight, 293) << "the text runs past the box's right edge";
            EXPECT_LE(fit.top + fit.textHeight, 191) << "the text runs past the box's bottom edge";
            std::cout << (family.empty() ? "Arial" : family) << ": \"" << fit.caption << "\" " << fit.textWidth
                      << " x " << fit.textHeight << " in " << fit.width << " x " << fit.height << "\n";
            // These two controls must match their text exactly; for the rest it is enough that the
            // text fits.
            if (fit.caption == "Zoriva" || fit.caption == "\"Computer science\"") {
                EXPECT_EQ(fit.width, fit.textWidth) << "not sized to its text";
                EXPECT_EQ(fit.height, fit.textHeight) << "not sized to its text";
            }
        }
    }
}

// --- shell ------------------------------------------------------------------

TEST(X11Shell, StartsTheCommandWithTheAddressAsOneArgumentAndReapsIt) {
    ShownForm shown;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "fake-open";
    const std::filesystem::path out = dir / "args";
    {
        // The inner block closes the stream before the script is started: the text must be on disk
        // by then, and Linux refuses to execute a file that is still open for writing.
        std::ofstream s(script);
        // Prints each argument in brackets on a line of its own. The output gets its final name
        // only by the move at the end, so once `out` exists it is complete and the wait below
        // cannot read half of it.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string() << ".tmp'\nmv '"
          << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("QUORVEL_OPEN_COMMAND", script.c_str(), 1);
    auto& shell = dynamic_cast<X11Shell&>(P().GetShell());
    // The quotes, the semicolon and $(id) would take effect if a shell read this text. Passed on
    // as one argument, it comes back unchanged in a single pair of brackets and no file is
    // created.
    shell.Open("mailto:someone@example.org; touch '" + (dir / "pwned").string() + "' $(id)");
    // Waits for the output and for the child to be reaped. The result needs no check of its own,
    // since the expectations below fail if either is missing.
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
    // Checked without a turn of the loop in between: a program that cannot be started must leave
    // no child to wait for.
    EXPECT_EQ(shell.PendingChildren(), 0u);
    std::filesystem::remove_all(dir);
}

// --- random -----------------------------------------------------------------

TEST(X11Random, RandomIsUniformOverZeroToNMinusOneAndZeroForNoRange) {
    RandomSource& random = P().Random();
    random.Randomize();
    // An empty or negative range has no valid number, and the rule is to answer 0.
    for (std::int32_t n : {0, -1, -100}) EXPECT_EQ(random.Random(n), 0) << n;
    EXPECT_EQ(random.Random(1), 0);
    std::vector<int> counts(5);
    for (int i = 0; i < 5000; ++i) {
        const std::int32_t r = random.Random(5);
        // These two stop the test at once, because the value is used as an index just below.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        ++counts[std::size_t(r)];
    }
    // 5000 draws over five values give about 1000 each, with a standard deviation near 28. A count
    // of 800 lies some seven deviations below that, so chance does not fail the test but a clear
    // bias does.
    for (int c : counts) EXPECT_GT(c, 800);
}

// --- sound ------------------------------------------------------------------

std::vector<std::uint8_t> Wave8BitMono(std::uint32_t rate, const std::vector<std::uint8_t>& samples) {
    std::vector<std::uint8_t> w;
    w.reserve(44 + samples.size());
    // WAV numbers are stored low byte first: 8000, or 0x1F40, becomes 40 1F 00 00.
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
    // The RIFF size leaves out the tag and the size field themselves: 1600 samples make a file of
    // 1644 bytes and the value 1636.
    u32(std::uint32_t(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is plain PCM; the next field is the number of channels.
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second, equal to the sample rate because one mono 8-bit sample takes one byte.
    u32(rate);
    u16(1);
    u16(8);
    tag("data");
    u32(std::uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty, which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples that reached the disk driver: what lies between the silence
// written before the sound started and the silence after it ended.
std::vector<std::uint8_t> Played(const std::vector<std::uint8_t>& raw, std::uint8_t silence) {
    // Only the ends are trimmed: 80 80 05 80 07 80 gives 05 80 07. The wave itself must therefore
    // neither start nor end with the silence value. A recording of pure silence gives an empty
    // result.
    std::size_t begin = 0, end = raw.size();
    while (begin < end && raw[begin] == silence) ++begin;
    while (end > begin && raw[end - 1] == silence) --end;
    return {raw.begin() + std::ptrdiff_t(begin), raw.begin() + std::ptrdiff_t(end)};
}

// The wave's own samples (SDL 2 writes the format the device was opened
// with), or the wave as a listener hears it after SDL 3's conversion.
::testing::AssertionResult PlayedRightly(const std::vector<std::uint8_t>& raw,
                                         const std::vector<std::uint8_t>& samples, int rate) {
    // 0x80 is the middle of the unsigned 8-bit range and so its silence. The exact comparison
    // comes first; only when it fails is the recording judged as a converted one.
    if (Played(raw, 0x80) == samples) return ::testing::AssertionSuccess();
    const heard_sound::Verdict converted = heard_sound::HeardConverted(raw, samples, rate);
    if (converted.Heard()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the " << raw.size()
                                         << " bytes written hold neither the wave's samples nor the wave converted ("
                                         << converted.fault << ")";
}

TEST(X11Sound, TheDiskDriverReceivesExactlyTheWavesSamples) {
    ShownForm shown;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel-sound-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path raw = dir / "out.raw";
    // The audio subsystem starts with the first sound and reads these then.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    // A fifth of a second at 8000 samples per second.
    std::vector<std::uint8_t> samples(1600);
    // The values run 1, 38, 75, 112, 29 and so on through all of 1 to 120 before they repeat, so a
    // lost or shifted stretch changes the sequence.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(1 + (i * 37) % 120);  // never 0x80
    const std::vector<std::uint8_t> wave = Wave8BitMono(8000, samples);

    auto& player = dynamic_cast<SdlSoundPlayer&>(P().Sound());
    player.PlayMemory(wave);
    EXPECT_TRUE(player.DeviceOpen());
    // The device closes once the sound has been handed over in full.
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    // Read only after the device has closed, when the driver has finished writing the file.
    EXPECT_TRUE(PlayedRightly(ReadAll(raw), samples, 8000));

    // A file plays the same way.
    const std::filesystem::path file = dir / "SOUND1.WAV";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when PlayFile reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    player.PlayFile(file.string());
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    // The file must hold this second playing alone: the disk driver starts it afresh when the
    // device is opened again, and the first playing left in it would break the exact comparison.
    EXPECT_TRUE(PlayedRightly(ReadAll(raw), samples, 8000));

    // Nothing playable: silence, no error, no device.
    player.PlayMemory(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
    player.PlayFile((dir / "missing.wav").string());
    // The device was already closed before these two calls, so finding it closed shows that
    // neither left one open.
    EXPECT_FALSE(player.DeviceOpen());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace desktop::x11
