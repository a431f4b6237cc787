# The real program on the window managers people run, with real programs
# (with-desktop.sh): each desktop in an X server of its own.
if(TARGET program_runner)
  quorvel_add_gtest(test_real_desktops
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_real_desktops.cpp
    LIBS program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DESKTOP_TESTS real_desktop DESKTOPS xfwm4 marco mutter kwin i3)
endif()
