# Integration tests of the X11 window probe, on Xvfb through with-x.sh: once
# under openbox, once with no window manager.
if(TARGET desktop_x11)
  find_package(X11 REQUIRED)

  add_executable(xfixture ${CMAKE_CURRENT_LIST_DIR}/xfixture.cpp)
  target_link_libraries(xfixture PRIVATE X11::X11 X11::Xext)

  add_executable(test_x11_probe ${CMAKE_CURRENT_LIST_DIR}/test_x11_probe.cpp)
  target_link_libraries(test_x11_probe PRIVATE desktop_x11 GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_x11_probe PRIVATE XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(test_x11_probe xfixture)

  quorvel_add_x11_test(x11_probe test_x11_probe)
endif()
