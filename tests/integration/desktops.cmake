# The real program on a headless KDE Plasma desktop (with-kwin.sh): KWin at
# scale 1 with every scenario, and at scale 2 the landing on a native
# window. Labelled nosan: the sanitizer build runs the program's KWin source
# through its unit tests, not through a second desktop.

# pkg_check_modules needs the module in this folder's scope too: elsewhere
# it is loaded only as a side effect of FindX11, when Xft's headers are there.
find_package(PkgConfig REQUIRED)
if(TARGET program_runner)
  pkg_check_modules(QUORVEL_TEST_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  set(QUORVEL_WITH_KWIN ${CMAKE_CURRENT_LIST_DIR}/with-kwin.sh)
  quorvel_add_gtest(test_kwin
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kwin.cpp ${CMAKE_CURRENT_LIST_DIR}/kwin_session.cpp
            ${CMAKE_CURRENT_LIST_DIR}/native_desktop_scenarios.cpp
    LIBS program_runner X11::X11 X11::Xext PkgConfig::QUORVEL_TEST_SYSTEMD GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST kwin WRAPPER ${QUORVEL_WITH_KWIN} LABELS wayland nosan TIMEOUT 600
    TEST kwin_scale_2 WRAPPER ${QUORVEL_WITH_KWIN} --scale 2 ARGS --gtest_filter=*LandsOnANativeWindow*
         LABELS wayland nosan TIMEOUT 600)

  # An X program's window, seen by the window probe through KWin's script:
  # one window.
  quorvel_add_gtest(test_kwin_xwayland
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kwin_xwayland.cpp
    LIBS desktop_x11 desktop_x11_compositor GTest::gtest GTest::gtest_main
    DEFINES XFIXTURE_PATH="$<TARGET_FILE:xfixture>"
    DEPENDS xfixture
    TEST kwin_xwayland WRAPPER ${QUORVEL_WITH_KWIN} LABELS wayland nosan TIMEOUT 600)
endif()

# The real program on a headless GNOME Shell (with-gnome.sh): the program's
# --gnome-extension install runs before the Shell starts, as before a login;
# the test's own extension moves and minimises the native windows.
if(TARGET program_runner AND TARGET desktop_x11_bus_sources)
  quorvel_add_gtest(test_gnome
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gnome.cpp ${CMAKE_CURRENT_LIST_DIR}/native_desktop_scenarios.cpp
    LIBS program_runner desktop_x11_bus_sources X11::X11 X11::Xext PkgConfig::QUORVEL_TEST_SYSTEMD GTest::gtest
         GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST gnome WRAPPER ${CMAKE_CURRENT_LIST_DIR}/with-gnome.sh --setup "$<TARGET_FILE:quorvel> --gnome-extension install"
                       --extension ${CMAKE_CURRENT_LIST_DIR}/gnome-test-extension
         LABELS wayland nosan TIMEOUT 600)
endif()
