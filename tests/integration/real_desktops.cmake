# The real program on the window managers people run, with real programs
# (with-desktop.sh): each desktop in an X server of its own.
if(TARGET program_runner)
  add_executable(test_real_desktops ${CMAKE_CURRENT_LIST_DIR}/test_real_desktops.cpp)
  target_link_libraries(test_real_desktops PRIVATE program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_real_desktops PRIVATE QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  quorvel_add_desktop_test(real_desktop test_real_desktops DESKTOPS xfwm4 marco mutter kwin i3)
endif()
