// The wave reader against images built here chunk by chunk: well-formed
// waves of each supported format, and a table of malformed ones with the
// message each must give.
#include "desktop/wav.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/errors.h"
#include "tests/unit/byte_writer.h"

namespace desktop {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Put32;

struct Chunk {
    std::string tag;
    Bytes body;
    // Wider than the 32-bit field it fills, so that 0xFFFFFFFF can be claimed and -1 still means
    // the true size.
    std::int64_t claimedSize = -1;  // the size field, when it is to lie
};

// Builds a format chunk whose derived fields agree with each other unless told otherwise. A
// blockAlign of -1 means the computed one, which leaves 0 free as a value to ask for. The size
// cuts or extends the finished body: 18 adds two zero bytes as an empty extension size, 14 drops
// the bits field.
Chunk Format(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t tag = 1,
             int blockAlign = -1, std::size_t size = 16) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per second: 44100 Hz, 2 channels and 16 bits give 176400.
    Put32(b, rate * channels * bits / 8);
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    Put16(b, blockAlign >= 0 ? std::uint32_t(blockAlign) : channels * bits / 8u);
    Put16(b, bits);
    b.resize(size, 0);
    return {"fmt ", b};
}

Chunk Data(Bytes samples) { return {"data", std::move(samples)}; }

// RIFF WAVE with the chunks given, each padded to an even length.
Bytes Wave(const std::vector<Chunk>& chunks, std::int64_t claimedRiffSize = -1) {
    // The RIFF size counts WAVE, the chunk headers, the bodies and the pad bytes, but not the 8
    // bytes of RIFF and the size itself. A 16-byte format and 11 samples give 4 + 24 + 20 = 48, in
    // an image of 56 bytes.
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.tag.begin(), c.tag.end());
        // The size field never counts the pad byte: 11 samples are stated as 11 though 12 bytes
        // follow.
        Put32(body, std::uint32_t(c.claimedSize >= 0 ? c.claimedSize : std::int64_t(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        // Padding goes by the real body, not by a claimed size, so a lying chunk does not shift
        // the ones after it.
        if (c.body.size() % 2 == 1) body.push_back(0);
    }
    Bytes image = {'R', 'I', 'F', 'F'};
    Put32(image, std::uint32_t(claimedRiffSize >= 0 ? claimedRiffSize : std::int64_t(body.size())));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// Steps of 7 make neighbouring bytes differ, so samples read from the wrong offset show up in the
// comparison. Samples(4) is 10, 17, 24, 31; values wrap past 255.
Bytes Samples(std::size_t count, std::uint8_t first = 10) {
    Bytes s;
    for (std::size_t i = 0; i < count; ++i) s.push_back(std::uint8_t(first + i * 7));
    return s;
}

// The samples must be the very bytes of the image, not a copy.
void ExpectSamplesAt(const WaveSound& sound, const Bytes& image, const Bytes& expected) {
    ASSERT_EQ(sound.samples.size(), expected.size());
    // An empty view need not point into the image, so its address is not checked.
    if (expected.empty()) return;
    // The pointer has to lie inside the image, which also means the image must outlive the sound;
    // the tests keep it in a named variable for that.
    ASSERT_GE(sound.samples.data(), image.data());
    ASSERT_LE(sound.samples.data() + sound.samples.size(), image.data() + image.size());
    EXPECT_EQ(Bytes(sound.samples.begin(), sound.samples.end()), expected);
}

TEST(Wave, ReadsMono8AndStereo16) {
    // An odd count, so the image has a pad byte after the samples, which must not turn up among
    // them.
    const Bytes mono = Samples(11);
    const Bytes monoImage = Wave({Format(1, 8000, 8), Data(mono)});
    const WaveSound m = ParseWave(monoImage);
    EXPECT_EQ(m.channels, 1);
    EXPECT_EQ(m.samplesPerSecond, 8000u);
    EXPECT_EQ(m.bitsPerSample, 8);
    ExpectSamplesAt(m, monoImage, mono);

    const Bytes stereo = Samples(16);
    const Bytes stereoImage = Wave({Format(2, 44100, 16), Data(stereo)});
    const WaveSound s = ParseWave(stereoImage);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.samplesPerSecond, 44100u);
    EXPECT_EQ(s.bitsPerSample, 16);
    ExpectSamplesAt(s, stereoImage, stereo);
}

// A reader that forgets a pad byte looks for the next chunk name one byte too early. LIST with 5
// bytes and junk with 3 are padded, fact with 4 is not, so both cases occur before the samples.
TEST(Wave, SkipsOtherChunksAndTheirPadBytes) {
    const Bytes samples = Samples(9);
    // An odd-sized LIST chunk is followed by a pad byte; the format chunk
    // carries an 18-byte body with its extension size.
    const Bytes image = Wave({{"LIST", Samples(5, 200)},
                              Format(1, 11025, 8, 1, -1, 18),
                              {"fact", {9, 0, 0, 0}},
                              {"junk", Samples(3)},
                              Data(samples)});
    const WaveSound sound = ParseWave(image);
    EXPECT_EQ(sound.samplesPerSecond, 11025u);
    ExpectSamplesAt(sound, image, samples);
}

TEST(Wave, IgnoresBytesAfterTheRiffChunk) {
    const Bytes samples = Samples(4);
    Bytes image = Wave({Format(1, 8000, 8), Data(samples)});
    // The tail looks like a data chunk of 4 GiB. It lies beyond the stated RIFF size, so it must
    // neither replace the samples nor count as a truncated chunk.
    image.insert(image.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
    ExpectSamplesAt(ParseWave(image), image, samples);
}

TEST(Wave, LeavesOutATrailingPartialSampleFrame) {
    // A frame is 4 bytes here, so 10 bytes hold two whole frames and 2 bytes left over; 8 remain.
    const Bytes image = Wave({Format(2, 8000, 16), Data(Samples(10))});
    EXPECT_EQ(ParseWave(image).samples.size(), 8u);
}

// A data chunk of size 0 is a sound without samples, unlike a missing data chunk, which is an
// error in the table below.
TEST(Wave, AcceptsAnEmptyDataChunk) {
    const Bytes image = Wave({Format(1, 8000, 8), Data({})});
    EXPECT_TRUE(ParseWave(image).samples.empty());
}

struct MalformedCase {
    const char* name;
    Bytes image;
    const char* message;  // a fragment the error message must hold
};

std::vector<MalformedCase> MalformedCases() {
    const Chunk pcm = Format(1, 8000, 8);
    Bytes notWave = Wave({pcm, Data(Samples(4))});
    // Byte 8 is the first letter of WAVE, after RIFF and the 4-byte size.
    notWave[8] = 'A';
    Bytes notRiff = Wave({pcm, Data(Samples(4))});
    notRiff[0] = 'X';
    Chunk longData = Data(Samples(4));
    // Four bytes are an even length, so no pad byte follows that could pass for the fifth.
    longData.claimedSize = 5;
    // The bytes after the RIFF chunk are not part of the wave, even when a
    // chunk inside claims them.
    Bytes pastRiff = Wave({pcm, longData});
    // The image now has enough bytes for the claim, but the RIFF size still ends after the fourth
    // sample.
    pastRiff.insert(pastRiff.end(), {1, 2, 3, 4});
    // Added to a 32-bit offset, this size would wrap round to a small number and seem to fit.
    Chunk hugeChunk = {"LIST", Samples(4), 0xFFFFFFFF};
    return {
        {"empty", {}, "Not a RIFF WAVE image"},
        {"RIFF header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, "Not a RIFF WAVE image"},
        {"not RIFF", notRiff, "Not a RIFF WAVE image"},
        {"not WAVE", notWave, "Not a RIFF WAVE image"},
        {"RIFF size too small for WAVE", Wave({pcm, Data(Samples(4))}, 0),
         "Wave RIFF size 0 is too small to hold WAVE"},
        {"RIFF size beyond the image", Wave({pcm, Data(Samples(4))}, 1000), "Wave image is truncated"},
        {"RIFF size 4 GiB", Wave({pcm, Data(Samples(4))}, 0xFFFFFFFF), "Wave image is truncated"},
        {"no chunks", Wave({}), "Wave image has no format chunk"},
        {"no format chunk", Wave({{"LIST", Samples(4)}}), "Wave image has no format chunk"},
        {"no data chunk", Wave({pcm, {"fact", {1, 0, 0, 0}}}), "Wave image has no data chunk"},
        {"data before format", Wave({Data(Samples(4)), pcm}), "Wave data chunk comes before its format chunk"},
        {"two format chunks", Wave({pcm, pcm, Data(Samples(4))}), "Wave image has two format chunks"},
        {"short format chunk", Wave({Format(1, 8000, 8, 1, -1, 14), Data(Samples(4))}),
         "Wave format chunk of 14 bytes is too short"},
        {"float format", Wave({Format(1, 8000, 32, 3), Data(Samples(4))}), "Wave format 3 is not PCM"},
        {"extensible format", Wave({Format(1, 8000, 16, 0xFFFE), Data(Samples(4))}),
         "Wave format 65534 is not PCM"},
        {"no channels", Wave({Format(0, 8000, 8), Data(Samples(4))}), "Wave with 0 channels is not supported"},
        {"three channels", Wave({Format(3, 8000, 8), Data(Samples(4))}), "Wave with 3 channels is not supported"},
        {"24 bits", Wave({Format(1, 8000, 24), Data(Samples(6))}),
         "Wave with 24 bits per sample is not supported"},
        {"sample rate 0", Wave({Format(1, 0, 8), Data(Samples(4))}), "Wave sample rate 0 is not supported"},
        {"absurd sample rate", Wave({Format(1, 4000000, 8), Data(Samples(4))}),
         "Wave sample rate 4000000 is not supported"},
        {"wrong block alignment", Wave({Format(2, 8000, 16, 1, 2), Data(Samples(4))}),
         "Wave block alignment 2 does not match 4 bytes per sample frame"},
        {"data chunk longer than the image", Wave({pcm, longData}), "Wave chunk 'data' of 5 bytes is truncated"},
        {"data chunk running past the RIFF chunk", pastRiff, "Wave chunk 'data' of 5 bytes is truncated"},
        {"skipped chunk of 4 GiB", Wave({hugeChunk, pcm, Data(Samples(4))}),
         "Wave chunk 'LIST' of 4294967295 bytes is truncated"},
        {"unprintable chunk name", Wave({{std::string("\x01\xFFzz", 4), Samples(2), 1000}}),
         "Wave chunk '??zz' of 1000 bytes is truncated"},
    };
}

TEST(Wave, MalformedImagesThrowAMessageNamingTheProblem) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        try {
            ParseWave(c.image);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidSound& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Wave, EveryTruncationOfAValidImageIsAnError) {
    // 12 bytes of header, then chunks of 12 (LIST with its pad), 24 and 16 make 64. The RIFF size
    // stays at 56 in every cut, so each prefix from 0 to 63 bytes is shorter than it states.
    const Bytes full = Wave({{"LIST", Samples(3)}, Format(2, 8000, 16), Data(Samples(8))});
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        EXPECT_THROW(ParseWave(std::span(full.data(), size)), EInvalidSound);
    }
}

}  // namespace
}  // namespace desktop
