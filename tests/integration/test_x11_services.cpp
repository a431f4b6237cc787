// The X11 platform's services on a real X server: the dialog, the shell,
// the random source and sound through SDL's disk driver.
#include <gtest/gtest.h>

#include "tests/integration/x11_host_support.h"

namespace desktop::x11 {
namespace {

// --- the dialog -------------------------------------------------------------

TEST(X11Dialog, ShowsCentredAndEndsByItsButtonOrItsCloseBox) {
    ShownForm shown;
    OtherClient other;
    auto dialog = P().CreateDialog(DialogLayout{"Zezurozadez", 293, 191, clWhite, {}});
    int linkClicks = 0, okClicks = 0;
    LabelLayout link;
    link.caption = "example.org";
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
    dialog->AddImage(ImageLayout{8, 13, Bitmap(148, 100, clWhite)});
    dialog->AddButton(ButtonLayout{"OK", 112, 160, 75, 25, [&] {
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
        okClicks = 0;
        bool returned = false;
        std::optional<XRectangle> place;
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
            dialog->ShowModal();
            returned = true;
        });
        opener->SetInterval(10);
        ASSERT_TRUE(RunUntil(shown.form, [&] { return returned; })) << step.how;
        EXPECT_EQ(okClicks, step.expectedOk) << step.how;
        ASSERT_TRUE(place.has_value()) << step.how;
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
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path script = dir / "fake-open";
    const std::filesystem::path out = dir / "args";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string() << ".tmp'\nmv '"
          << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("QUORVEL_OPEN_COMMAND", script.c_str(), 1);
    auto& shell = dynamic_cast<X11Shell&>(P().GetShell());
    shell.Open("mailto:someone@example.org; touch '" + (dir / "pwned").string() + "' $(id)");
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
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        ++counts[std::size_t(r)];
    }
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
    u32(std::uint32_t(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    tag("data");
    u32(std::uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples that reached the disk driver: what lies between the silence
// written before the sound started and the silence after it ended.
std::vector<std::uint8_t> Played(const std::vector<std::uint8_t>& raw, std::uint8_t silence) {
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
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(1 + (i * 37) % 120);  // never 0x80
    const std::vector<std::uint8_t> wave = Wave8BitMono(8000, samples);

    auto& player = dynamic_cast<SdlSoundPlayer&>(P().Sound());
    player.PlayMemory(wave);
    EXPECT_TRUE(player.DeviceOpen());
    // The device closes once the sound has been handed over in full.
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    EXPECT_EQ(Played(ReadAll(raw), 0x80), samples);

    // A file plays the same way.
    const std::filesystem::path file = dir / "SOUND1.WAV";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    player.PlayFile(file.string());
    EXPECT_TRUE(RunUntil(shown.form, [&] { return !player.DeviceOpen(); }));
    EXPECT_EQ(Played(ReadAll(raw), 0x80), samples);

    // Nothing playable: silence, no error, no device.
    player.PlayMemory(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
    player.PlayFile((dir / "missing.wav").string());
    EXPECT_FALSE(player.DeviceOpen());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace desktop::x11
