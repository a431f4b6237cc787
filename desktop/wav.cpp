// Placeholder until the reader lands.
#include "desktop/wav.h"

#include "desktop/errors.h"

namespace desktop {
WaveSound ParseWave(std::span<const std::uint8_t>) { throw EInvalidSound("wave reader not built yet"); }
}  // namespace desktop
