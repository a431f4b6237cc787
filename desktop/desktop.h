// Everything the engine needs of the desktop, handed to it in one piece.
#pragma once

#include "desktop/application.h"
#include "desktop/random.h"
#include "desktop/resources.h"
#include "desktop/sound.h"
#include "desktop/window_probe.h"

namespace desktop {

struct Desktop {
    Application& app;
    WindowProbe& probe;
    SoundPlayer& sound;
    const Resources& resources;
    RandomSource& random;
};

}  // namespace desktop
