# Integration tests of the host's X11 platform (loop, messages, timers, the
# mate's window, menu, dialog, shell, sound) on Xvfb through with-x.sh: once
# with no window manager, once under openbox.
if(TARGET desktop_x11)
  find_package(X11 REQUIRED)

  quorvel_add_gtest(test_x11_host
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11_loop.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_x11_main_form.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_x11_services.cpp
    LIBS quorvel_host desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    X11_TESTS x11_host RUN_SERIAL
    TEST sound_host WRAPPER ${QUORVEL_WITH_X} ARGS --gtest_filter=X11Sound.* LABELS sound TIMEOUT 300)

  # A manual demo for screenshots; not a test.
  add_executable(x11_host_demo ${CMAKE_CURRENT_LIST_DIR}/host_demo.cpp)
  target_link_libraries(x11_host_demo PRIVATE desktop_x11)
  # The information box alone, for the README's picture; not a test.
  add_executable(infobox_demo ${CMAKE_CURRENT_LIST_DIR}/infobox_demo.cpp)
  target_link_libraries(infobox_demo PRIVATE quorvel_host desktop_x11)

  # The frames kept on the server by the mate's window (what makes a tick's
  # drawing cheap) must still show the right pixels.
  quorvel_add_gtest(test_x11_frame_image
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11_frame_image.cpp
    LIBS desktop_x11 GTest::gtest GTest::gtest_main
    X11_TESTS x11_frame_image TIMEOUT 120)
endif()

# The mate's window under a compositing manager (picom): a window with an
# alpha channel, transparent around the cow.
if(TARGET desktop_x11)
  quorvel_add_gtest(test_x11_composited
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11_composited.cpp
    LIBS quorvel_host desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    TEST x11_composited_picom WRAPPER ${QUORVEL_WITH_X} --compositor LABELS x11 TIMEOUT 300
    TEST x11_composited_picom_openbox WRAPPER ${QUORVEL_WITH_X} --wm --compositor LABELS x11 TIMEOUT 300)
endif()
