# Integration tests of the X11 window probe, on Xvfb through with-x.sh: once
# under openbox, once with no window manager.
if(TARGET desktop_x11)
  find_package(X11 REQUIRED)

  add_executable(xfixture ${CMAKE_CURRENT_LIST_DIR}/xfixture.cpp)
  target_link_libraries(xfixture PRIVATE X11::X11 X11::Xext)

  quorvel_add_gtest(test_x11_probe
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11_probe.cpp
    LIBS desktop_x11 GTest::gtest GTest::gtest_main
    DEFINES XFIXTURE_PATH="$<TARGET_FILE:xfixture>"
    DEPENDS xfixture
    X11_TESTS x11_probe)
endif()
