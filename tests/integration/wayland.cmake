# Integration tests of the real program on headless Wayland desktops with
# XWayland, through with-sway.sh: sway (at scale 1 and 2) with native
# terminals, and weston, which shows the cow no windows. Run as root, the
# script makes a user of its own for the desktop.
if(TARGET program_runner AND TARGET desktop_x11_compositor)
  add_executable(test_wayland ${CMAKE_CURRENT_LIST_DIR}/test_sway.cpp)
  target_link_libraries(test_wayland PRIVATE program_runner desktop_x11_compositor GTest::gtest GTest::gtest_main)
  set(QUORVEL_WITH_SWAY ${CMAKE_CURRENT_LIST_DIR}/with-sway.sh)
  add_test(NAME wayland_sway COMMAND ${QUORVEL_WITH_SWAY} $<TARGET_FILE:test_wayland> --gtest_filter=Sway.*)
  add_test(NAME wayland_sway_scale_2
           COMMAND ${QUORVEL_WITH_SWAY} --scale 2 $<TARGET_FILE:test_wayland> --gtest_filter=Sway.LandsOn*)
  add_test(NAME wayland_weston COMMAND ${QUORVEL_WITH_SWAY} --weston $<TARGET_FILE:test_wayland> --gtest_filter=Weston.*)
  set_tests_properties(wayland_sway wayland_sway_scale_2 wayland_weston PROPERTIES LABELS wayland TIMEOUT 900)
endif()
