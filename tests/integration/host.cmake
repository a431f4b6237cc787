# Integration tests of the host's X11 platform (loop, messages, timers, the
# mate's window, menu, dialog, shell, sound) on Xvfb through with-x.sh: once
# with no window manager, once under openbox.
if(TARGET desktop_x11)
  find_package(X11 REQUIRED)

  add_executable(test_x11_host
    ${CMAKE_CURRENT_LIST_DIR}/test_x11_loop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_x11_main_form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_x11_services.cpp)
  target_link_libraries(test_x11_host PRIVATE quorvel_host desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main)

  # A manual demo for screenshots; not a test.
  add_executable(x11_host_demo ${CMAKE_CURRENT_LIST_DIR}/host_demo.cpp)
  target_link_libraries(x11_host_demo PRIVATE desktop_x11)
  # The information box alone, for the README's picture; not a test.
  add_executable(infobox_demo ${CMAKE_CURRENT_LIST_DIR}/infobox_demo.cpp)
  target_link_libraries(infobox_demo PRIVATE quorvel_host desktop_x11)

  quorvel_add_x11_test(x11_host test_x11_host SERIAL)
  add_test(NAME sound_host COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:test_x11_host> --gtest_filter=X11Sound.*)
  set_tests_properties(sound_host PROPERTIES LABELS sound TIMEOUT 300)

  # The frames kept on the server by the mate's window (what makes a tick's
  # drawing cheap) must still show the right pixels.
  add_executable(test_x11_frame_image ${CMAKE_CURRENT_LIST_DIR}/test_x11_frame_image.cpp)
  target_link_libraries(test_x11_frame_image PRIVATE desktop_x11 GTest::gtest GTest::gtest_main)
  quorvel_add_x11_test(x11_frame_image test_x11_frame_image TIMEOUT 120)
endif()

# The mate's window under a compositing manager (picom): a window with an
# alpha channel, transparent around the cow.
if(TARGET desktop_x11)
  add_executable(test_x11_composited ${CMAKE_CURRENT_LIST_DIR}/test_x11_composited.cpp)
  target_link_libraries(test_x11_composited PRIVATE quorvel_host desktop_x11 X11::X11 X11::Xext GTest::gtest
                                                    GTest::gtest_main)
  add_test(NAME x11_composited_picom COMMAND ${QUORVEL_WITH_X} --compositor $<TARGET_FILE:test_x11_composited>)
  add_test(NAME x11_composited_picom_openbox
           COMMAND ${QUORVEL_WITH_X} --wm --compositor $<TARGET_FILE:test_x11_composited>)
  set_tests_properties(x11_composited_picom x11_composited_picom_openbox PROPERTIES LABELS x11 TIMEOUT 300)
endif()
