// Writes the cow's moo as a RIFF WAVE file: 8000 Hz, mono, unsigned 8-bit,
// 21269 samples, with a "fact" chunk and a pad byte (21328 bytes in all).
//
// The voice is synthesised: a band-limited glottal source (a sum of
// harmonics falling off as 1/k, so no aliasing) whose pitch rises and then
// falls for longer, with a little vibrato, fed through resonators. It starts
// as a nasal "mm" (one low resonance, mouth closed), opens to an "oo/aa"
// with formants near 700 and 1200 Hz, and closes a little as it fades.
// No randomness: the breath noise comes from a fixed-seed generator, so the
// same build writes the same bytes every time.
//
// Usage: make_moo OUTPUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 8000;
constexpr std::uint32_t kSampleCount = 21269;
constexpr double kPi = std::numbers::pi;
constexpr double kPeakLevel = 100.0;  // largest distance from silence (128)

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// 0 at a, 1 at b, smooth in between.
double SmoothStep(double a, double b, double x) {
    const double t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

double Mix(double from, double to, double t) { return from + (to - from) * t; }

// Pitch of the voice in Hz at time t (seconds): a rise, then a longer fall,
// with vibrato that grows once the note is under way.
double Pitch(double t, double length) {
    const double peakTime = 0.55;
    double base = t < peakTime ? Mix(112.0, 148.0, SmoothStep(0.0, peakTime, t))
                               : Mix(148.0, 100.0, SmoothStep(peakTime, length, t));
    const double vibratoDepth = 0.014 * SmoothStep(0.3, 0.9, t);
    return base * (1.0 + vibratoDepth * std::sin(2 * kPi * 5.5 * t));
}

// Loudness: a 0.3 s swell, a slight crest, and a fade over the last 0.9 s
// that reaches exactly zero on the last sample.
double Loudness(double t, double length) {
    const double attack = SmoothStep(0.0, 0.3, t);
    const double crest = 1.0 + 0.12 * std::sin(kPi * Clamp01(t / length));
    const double fade = 1.0 - SmoothStep(length - 0.9, length, t);
    return attack * crest * fade;
}

// How open the mouth is: closed for the nasal onset, open in the middle,
// half-closed at the end.
double MouthOpening(double t, double length) {
    const double open = SmoothStep(0.12, 0.5, t);
    const double closing = SmoothStep(length - 0.8, length, t);
    return open * (1.0 - 0.6 * closing);
}

// Fixed-seed generator for the breath noise (xorshift32).
class Noise {
public:
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

// A two-pole resonator whose centre and bandwidth may change every sample;
// its gain at the centre frequency is about 1.
class Resonator {
public:
    double Step(double input, double frequency, double bandwidth) {
        const double r = std::exp(-kPi * bandwidth / kSampleRate);
        const double theta = 2 * kPi * frequency / kSampleRate;
        const double gain = (1 - r) * std::sqrt(1 - 2 * r * std::cos(2 * theta) + r * r);
        const double y = gain * input + 2 * r * std::cos(theta) * y1_ - r * r * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double y1_ = 0;
    double y2_ = 0;
};

// One sample of the glottal source: harmonics of the phase up to below the
// Nyquist frequency, the top ones faded out so none pops in or out. Louder
// moments are a little brighter.
double GlottalSource(double phase, double pitch, double loudness) {
    const double tilt = 1.35 - 0.3 * loudness;
    double sum = 0;
    for (int k = 1; k * pitch < 3800.0; ++k) {
        const double edge = Clamp01((3800.0 - k * pitch) / 500.0);
        sum += edge * std::sin(k * phase) / std::pow(double(k), tilt);
    }
    return sum;
}

std::vector<double> SynthesiseMoo() {
    const double length = double(kSampleCount) / kSampleRate;
    Noise noise;
    Resonator nasal, formant1, formant2, formant3;
    std::vector<double> out(kSampleCount);
    double phase = 0;
    for (std::uint32_t n = 0; n < kSampleCount; ++n) {
        const double t = double(n) / kSampleRate;
        const double pitch = Pitch(t, length);
        const double loudness = Loudness(t, length);
        const double mouth = MouthOpening(t, length);

        const double source = GlottalSource(phase, pitch, loudness) + 0.05 * noise.Next();
        phase = std::fmod(phase + 2 * kPi * pitch / kSampleRate, 2 * kPi);

        const double hum = nasal.Step(source, 260.0, 90.0);
        const double f1 = formant1.Step(source, Mix(320.0, 700.0, mouth), Mix(80.0, 110.0, mouth));
        const double f2 = formant2.Step(source, Mix(900.0, 1200.0, mouth), 140.0);
        const double f3 = formant3.Step(source, 2500.0, 250.0);
        const double voice =
            (1.0 - 0.75 * mouth) * hum + mouth * (1.0 * f1 + 0.55 * f2 + 0.12 * f3) + 0.12 * source;
        out[n] = loudness * voice;
    }
    return out;
}

std::vector<std::uint8_t> ToUnsigned8(const std::vector<double>& wave) {
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0 ? kPeakLevel / peak : 0;
    std::vector<std::uint8_t> samples;
    samples.reserve(wave.size());
    for (double v : wave) samples.push_back(std::uint8_t(128 + std::lround(v * scale)));
    return samples;
}

void PutTag(std::vector<std::uint8_t>& file, const char* tag) { file.insert(file.end(), tag, tag + 4); }
void Put16(std::vector<std::uint8_t>& file, std::uint16_t v) {
    file.push_back(std::uint8_t(v));
    file.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& file, std::uint32_t v) {
    Put16(file, std::uint16_t(v));
    Put16(file, std::uint16_t(v >> 16));
}

std::vector<std::uint8_t> WaveFile(const std::vector<std::uint8_t>& samples) {
    const std::uint32_t count = std::uint32_t(samples.size());
    const std::uint32_t pad = count & 1u;
    std::vector<std::uint8_t> file;
    PutTag(file, "RIFF");
    Put32(file, 4 + (8 + 18) + (8 + 4) + (8 + count + pad));
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    Put32(file, 18);
    Put16(file, 1);  // PCM
    Put16(file, 1);  // mono
    Put32(file, kSampleRate);
    Put32(file, kSampleRate);  // bytes per second at one byte per sample
    Put16(file, 1);            // block alignment
    Put16(file, 8);            // bits per sample
    Put16(file, 0);            // no format extension
    PutTag(file, "fact");
    Put32(file, 4);
    Put32(file, count);
    PutTag(file, "data");
    Put32(file, count);
    file.insert(file.end(), samples.begin(), samples.end());
    if (pad) file.push_back(0);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> file = WaveFile(ToUnsigned8(SynthesiseMoo()));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_moo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
