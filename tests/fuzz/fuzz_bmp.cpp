// Fuzz target for the BMP reader. The first byte chooses the form: odd for a
// .BMP file with its file header, even for a bitmap resource; the rest is
// the bitmap. Any error other than EInvalidGraphic escapes and is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "desktop/bmp_reader.h"
#include "desktop/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool withFileHeader = (data[0] & 1) != 0;
    try {
        const desktop::Bitmap bitmap = desktop::ReadBmp({data + 1, size - 1}, withFileHeader);
        if (bitmap.Width() < 0 || bitmap.Height() < 0 ||
            bitmap.Pixels().size() != std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()))
            std::abort();
        // Colours are $00BBGGRR: the top byte stays clear.
        for (desktop::TColor c : bitmap.Pixels())
            if ((c >> 24) != 0) std::abort();
    } catch (const desktop::EInvalidGraphic&) {
    }
    return 0;
}
