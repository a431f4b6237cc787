// Placeholder until the reader lands.
#include "desktop/bmp_reader.h"

#include "desktop/errors.h"

namespace desktop {
Bitmap ReadBmp(std::span<const std::uint8_t>, bool) { throw EInvalidGraphic("BMP reader not built yet"); }
Bitmap ReadBmpFile(const std::string&) { throw EInvalidGraphic("BMP reader not built yet"); }
}  // namespace desktop
