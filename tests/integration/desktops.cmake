# The real program on a headless KDE Plasma desktop (with-kwin.sh): KWin at
# scale 1 with every scenario, and at scale 2 the landing on a native
# window. Labelled nosan: the sanitizer build runs the program's KWin source
# through its unit tests, not through a second desktop.

# pkg_check_modules needs the module in this folder's scope too: elsewhere
# it is loaded only as a side effect of FindX11, when Xft's headers are there.
find_package(PkgConfig REQUIRED)
if(TARGET program_runner)
  pkg_check_modules(QUORVEL_TEST_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  add_executable(test_kwin ${CMAKE_CURRENT_LIST_DIR}/test_kwin.cpp ${CMAKE_CURRENT_LIST_DIR}/kwin_session.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/native_desktop_scenarios.cpp)
  target_link_libraries(test_kwin PRIVATE program_runner X11::X11 X11::Xext PkgConfig::QUORVEL_TEST_SYSTEMD
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_kwin PRIVATE QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(QUORVEL_WITH_KWIN ${CMAKE_CURRENT_LIST_DIR}/with-kwin.sh)
  add_test(NAME kwin COMMAND ${QUORVEL_WITH_KWIN} $<TARGET_FILE:test_kwin>)
  add_test(NAME kwin_scale_2 COMMAND ${QUORVEL_WITH_KWIN} --scale 2 $<TARGET_FILE:test_kwin>
                                     --gtest_filter=*LandsOnANativeWindow*)
  set_tests_properties(kwin kwin_scale_2 PROPERTIES LABELS "wayland;nosan" TIMEOUT 600)

  # An X program's window, seen by the window probe through KWin's script:
  # one window.
  add_executable(test_kwin_xwayland ${CMAKE_CURRENT_LIST_DIR}/test_kwin_xwayland.cpp)
  target_link_libraries(test_kwin_xwayland PRIVATE desktop_x11 desktop_x11_compositor GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_kwin_xwayland PRIVATE XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(test_kwin_xwayland xfixture)
  add_test(NAME kwin_xwayland COMMAND ${QUORVEL_WITH_KWIN} $<TARGET_FILE:test_kwin_xwayland>)
  set_tests_properties(kwin_xwayland PROPERTIES LABELS "wayland;nosan" TIMEOUT 600)
endif()

# The real program on a headless GNOME Shell (with-gnome.sh): the program's
# --gnome-extension install runs before the Shell starts, as before a login;
# the test's own extension moves and minimises the native windows.
if(TARGET program_runner AND TARGET desktop_x11_bus_sources)
  add_executable(test_gnome ${CMAKE_CURRENT_LIST_DIR}/test_gnome.cpp ${CMAKE_CURRENT_LIST_DIR}/native_desktop_scenarios.cpp)
  target_link_libraries(test_gnome PRIVATE program_runner desktop_x11_bus_sources X11::X11 X11::Xext
                        PkgConfig::QUORVEL_TEST_SYSTEMD GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_gnome PRIVATE QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME gnome
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-gnome.sh --setup "$<TARGET_FILE:quorvel> --gnome-extension install"
                   --extension ${CMAKE_CURRENT_LIST_DIR}/gnome-test-extension $<TARGET_FILE:test_gnome>)
  set_tests_properties(gnome PROPERTIES LABELS "wayland;nosan" TIMEOUT 600)
endif()
