// Reader for RIFF WAVE images. The image is played as a whole, so it must be
// complete: every chunk up to the samples has to lie inside the image given,
// and a chunk that claims more bytes than are there is an error rather than
// something to clip.
#include "desktop/wav.h"

#include <string>

#include "desktop/errors.h"

namespace desktop {
namespace {

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::uint32_t kPcmFormatSize = 16;
constexpr std::uint32_t kMaxSampleRate = 1000000;

[[noreturn]] void Fail(const std::string& message) { throw EInvalidSound(message); }

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
bool IsTag(const std::uint8_t* p, const char (&tag)[5]) {
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

// A chunk name for messages; bytes that are not printable show as '?'.
std::string TagText(const std::uint8_t* p) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
    return text;
}

WaveSound ReadFormat(const std::uint8_t* body, std::uint32_t size) {
    if (size < kPcmFormatSize) Fail("Wave format chunk of " + std::to_string(size) + " bytes is too short");
    const std::uint16_t formatTag = U16(body);
    if (formatTag != kWaveFormatPcm) Fail("Wave format " + std::to_string(formatTag) + " is not PCM");
    WaveSound sound;
    sound.channels = U16(body + 2);
    sound.samplesPerSecond = U32(body + 4);
    const std::uint16_t blockAlign = U16(body + 12);
    sound.bitsPerSample = U16(body + 14);
    if (sound.channels != 1 && sound.channels != 2)
        Fail("Wave with " + std::to_string(sound.channels) + " channels is not supported");
    if (sound.bitsPerSample != 8 && sound.bitsPerSample != 16)
        Fail("Wave with " + std::to_string(sound.bitsPerSample) + " bits per sample is not supported");
    if (sound.samplesPerSecond == 0 || sound.samplesPerSecond > kMaxSampleRate)
        Fail("Wave sample rate " + std::to_string(sound.samplesPerSecond) + " is not supported");
    const unsigned frameBytes = sound.channels * sound.bitsPerSample / 8u;
    if (blockAlign != frameBytes)
        Fail("Wave block alignment " + std::to_string(blockAlign) + " does not match " +
             std::to_string(frameBytes) + " bytes per sample frame");
    return sound;
}

}  // namespace

WaveSound ParseWave(std::span<const std::uint8_t> image) {
    const std::uint8_t* data = image.data();
    if (image.size() < 12 || !IsTag(data, "RIFF") || !IsTag(data + 8, "WAVE")) Fail("Not a RIFF WAVE image");
    const std::uint64_t riffEnd = 8 + std::uint64_t(U32(data + 4));
    if (riffEnd < 12) Fail("Wave RIFF size " + std::to_string(riffEnd - 8) + " is too small to hold WAVE");
    if (riffEnd > image.size())
        Fail("Wave image is truncated: it claims " + std::to_string(riffEnd) + " bytes and has " +
             std::to_string(image.size()));

    bool haveFormat = false;
    WaveSound sound;
    std::uint64_t at = 12;
    while (riffEnd - at >= kChunkHeaderSize) {
        const std::uint8_t* header = data + at;
        const std::uint32_t size = U32(header + 4);
        const std::uint64_t bodyAt = at + kChunkHeaderSize;
        if (size > riffEnd - bodyAt)
            Fail("Wave chunk '" + TagText(header) + "' of " + std::to_string(size) + " bytes is truncated");
        if (IsTag(header, "fmt ")) {
            if (haveFormat) Fail("Wave image has two format chunks");
            sound = ReadFormat(data + bodyAt, size);
            haveFormat = true;
        } else if (IsTag(header, "data")) {
            if (!haveFormat) Fail("Wave data chunk comes before its format chunk");
            // A trailing partial sample frame cannot be played; leave it out.
            const std::uint32_t frameBytes = sound.channels * sound.bitsPerSample / 8u;
            // Both lie within the image, checked above: they fit a size_t.
            sound.samples = image.subspan(std::size_t(bodyAt), std::size_t(size - size % frameBytes));
            return sound;
        }
        // Chunks start on even offsets: an odd-sized chunk is followed by a pad byte.
        at = bodyAt + size + (size & 1u);
        if (at > riffEnd) break;
    }
    Fail(haveFormat ? "Wave image has no data chunk" : "Wave image has no format chunk");
}

}  // namespace desktop
