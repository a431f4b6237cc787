// Fuzz target for the wave reader. Any error other than EInvalidSound
// escapes and is reported; so is a result whose samples leave the image or
// do not fill whole sample frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "desktop/errors.h"
#include "desktop/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const desktop::WaveSound sound = desktop::ParseWave({data, size});
        const std::uint8_t* begin = sound.samples.data();
        const std::uint8_t* end = begin + sound.samples.size();
        if (!sound.samples.empty() && (begin < data || end > data + size)) std::abort();
        const std::size_t frameBytes = std::size_t(sound.channels) * sound.bitsPerSample / 8;
        if (frameBytes == 0 || sound.samples.size() % frameBytes != 0) std::abort();
        // Read every sample, so that a span outside the image shows up.
        volatile unsigned sum = 0;
        for (std::uint8_t s : sound.samples) sum = sum + s;
    } catch (const desktop::EInvalidSound&) {
    }
    return 0;
}
