# Integration tests of the real program on headless Wayland desktops with
# XWayland, through with-sway.sh: sway (at scale 1 and 2) with native
# terminals, and weston, which shows the cow no windows. Run as root, the
# script makes a user of its own for the desktop.
if(TARGET program_runner AND TARGET desktop_x11_compositor)
  set(QUORVEL_WITH_SWAY ${CMAKE_CURRENT_LIST_DIR}/with-sway.sh)
  quorvel_add_gtest(test_wayland
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sway.cpp
    LIBS program_runner desktop_x11_compositor X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST wayland_sway WRAPPER ${QUORVEL_WITH_SWAY} ARGS --gtest_filter=Sway.* LABELS wayland TIMEOUT 900
    TEST wayland_sway_scale_2 WRAPPER ${QUORVEL_WITH_SWAY} --scale 2 ARGS --gtest_filter=Sway.LandsOn*
         LABELS wayland TIMEOUT 900
    TEST wayland_weston WRAPPER ${QUORVEL_WITH_SWAY} --weston ARGS --gtest_filter=Weston.* LABELS wayland TIMEOUT 900)
endif()
