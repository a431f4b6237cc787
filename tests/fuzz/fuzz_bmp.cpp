// Fuzz target for the BMP reader. The first byte chooses the form: odd for a
// .BMP file with its file header, even for a bitmap resource; the rest is
// the bitmap. Any error other than EInvalidGraphic escapes and is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "desktop/bmp_reader.h"
#include "desktop/errors.h"

namespace {

// Whether every colour is $00BBGGRR, its top byte clear. Uninstrumented: a
// check of millions of pixels would otherwise call the fuzzer's hooks and
// the address checks once a pixel; the loop cannot leave the vector.
__attribute__((no_sanitize("coverage", "address"))) bool AllColoursPlain(const desktop::Bitmap& bitmap) {
    desktop::TColor any = 0;
    for (desktop::TColor c : bitmap.Pixels()) any |= c;
    return (any >> 24) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool withFileHeader = (data[0] & 1) != 0;
    try {
        const desktop::Bitmap bitmap = desktop::ReadBmp({data + 1, size - 1}, withFileHeader);
        if (bitmap.Width() < 0 || bitmap.Height() < 0 ||
            bitmap.Pixels().size() != std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()))
            std::abort();
        if (!AllColoursPlain(bitmap)) std::abort();
    } catch (const desktop::EInvalidGraphic&) {
    }
    return 0;
}
