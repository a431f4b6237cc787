#include "desktop/x11/x11_error_trap.h"

namespace desktop::x11 {

namespace {
// Errors are collected on the GUI thread only; one trap is active at a time.
int g_trappedErrors = 0;

int CountError(Display*, XErrorEvent*) {
    ++g_trappedErrors;
    return 0;
}
}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    // Errors of earlier requests still belong to the previous handler.
    XSync(display_, False);
    g_trappedErrors = 0;
    previous_ = XSetErrorHandler(&CountError);
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool XErrorTrap::Failed() {
    XSync(display_, False);
    return g_trappedErrors != 0;
}

}  // namespace desktop::x11
