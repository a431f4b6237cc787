# Integration tests of the host's X11 platform (loop, messages, timers, the
# mate's window, menu, dialog, shell, sound) on Xvfb through with-x.sh: once
# with no window manager, once under openbox.
if(TARGET desktop_x11)
  find_package(X11 REQUIRED)

  add_executable(test_x11_host ${CMAKE_CURRENT_LIST_DIR}/test_x11_host.cpp)
  target_link_libraries(test_x11_host PRIVATE quorvel_host desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main)

  # A manual demo for screenshots; not a test.
  add_executable(x11_host_demo ${CMAKE_CURRENT_LIST_DIR}/host_demo.cpp)
  target_link_libraries(x11_host_demo PRIVATE desktop_x11)
  # The information box alone, for the README's picture; not a test.
  add_executable(infobox_demo ${CMAKE_CURRENT_LIST_DIR}/infobox_demo.cpp)
  target_link_libraries(infobox_demo PRIVATE quorvel_host desktop_x11)

  set(QUORVEL_WITH_X ${CMAKE_CURRENT_LIST_DIR}/with-x.sh)
  add_test(NAME x11_host_no_wm COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:test_x11_host>)
  add_test(NAME x11_host_openbox COMMAND ${QUORVEL_WITH_X} --wm $<TARGET_FILE:test_x11_host>)
  set_tests_properties(x11_host_no_wm x11_host_openbox PROPERTIES LABELS x11 TIMEOUT 300 RUN_SERIAL ON)
endif()
