// Draws the nine built-in frames, as the program shows them, into one picture
// for the documentation: enlarged four times, facing right in the first row
// and mirrored in the second, markers painted over, background light grey.
//
//   render_frames <output.ppm>
//
// The frames are read from the built resources through the program's own
// BMP reader, so the picture shows exactly what the program carries.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <vector>

#include "app/resources/builtin_resources.h"
#include "desktop/bitmap.h"
#include "desktop/bmp_reader.h"

namespace {

constexpr int kScale = 4;
constexpr int kGap = 8;  // between frames and around the picture, in output pixels
constexpr desktop::TColor kShownBackground = desktop::RGB(236, 238, 234);
constexpr std::int32_t kFrameIds[] = {1, 2, 3, 4, 100, 101, 102, 103, 104};

// Paints the two markers over with the bottom-left colour of the loaded
// image, the way the engine prepares a frame before showing it.
void PaintOverMarkers(desktop::Bitmap& frame, bool mirrored) {
    const int w = frame.Width(), h = frame.Height();
    const int column = mirrored ? w - 1 : 0;
    const desktop::TColor fill = frame.Pixel(column, h - 1);
    for (int y = 0; y < h; ++y)
        if (frame.Pixel(column, y) == desktop::clBlack) {
            frame.SetPixel(column, y, fill);
            break;
        }
    for (int x = 0; x < w; ++x)
        if (frame.Pixel(x, h - 1) == desktop::clBlack) {
            frame.SetPixel(x, h - 1, fill);
            break;
        }
}

desktop::Bitmap ShownFrame(std::int32_t id, bool mirrored) {
    const auto data = quorvel::BuiltinResources().FindBitmap(id);
    desktop::Bitmap frame = desktop::ReadBmp(*data, /*withFileHeader=*/false);
    if (mirrored) frame.MirrorLeftRight();
    PaintOverMarkers(frame, mirrored);
    return frame;
}

void Blit(desktop::Bitmap& sheet, const desktop::Bitmap& frame, int left, int top) {
    const desktop::TColor transparent = frame.Pixel(0, 0);
    for (int y = 0; y < frame.Height() * kScale; ++y)
        for (int x = 0; x < frame.Width() * kScale; ++x) {
            const desktop::TColor c = frame.Pixel(x / kScale, y / kScale);
            sheet.SetPixel(left + x, top + y, c == transparent ? kShownBackground : c);
        }
}

desktop::Bitmap Sheet() {
    int width = kGap, rowHeight = 0;
    for (std::int32_t id : kFrameIds) {
        const desktop::Bitmap frame = ShownFrame(id, false);
        width += frame.Width() * kScale + kGap;
        rowHeight = std::max(rowHeight, frame.Height() * kScale);
    }
    desktop::Bitmap sheet(width, kGap + 2 * (rowHeight + kGap), desktop::clWhite);
    for (int row = 0; row < 2; ++row) {
        int left = kGap;
        for (std::int32_t id : kFrameIds) {
            const desktop::Bitmap frame = ShownFrame(id, row == 1);
            // Frames stand on a common ground line.
            const int top = kGap + row * (rowHeight + kGap) + rowHeight - frame.Height() * kScale;
            Blit(sheet, frame, left, top);
            left += frame.Width() * kScale + kGap;
        }
    }
    return sheet;
}

void WritePpm(const desktop::Bitmap& image, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.Width() << " " << image.Height() << "\n255\n";
    for (desktop::TColor c : image.Pixels()) {
        const char rgb[3] = {char(desktop::GetRValue(c)), char(desktop::GetGValue(c)),
                             char(desktop::GetBValue(c))};
        out.write(rgb, 3);
    }
    if (!out) throw std::runtime_error(std::string(path) + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: render_frames <output.ppm>\n";
        return 2;
    }
    try {
        WritePpm(Sheet(), argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "render_frames: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
