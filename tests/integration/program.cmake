# Integration tests of the real program on Xvfb through with-x.sh: once with
# no window manager, once under openbox. The program runner is a small
# library other integration tests reuse.
if(TARGET quorvel AND TARGET xfixture)
  find_package(X11 REQUIRED)

  add_library(program_runner STATIC ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp)
  target_link_libraries(program_runner PUBLIC X11::X11)
  target_compile_definitions(program_runner PRIVATE
    QUORVEL_PATH="$<TARGET_FILE:quorvel>"
    XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(program_runner quorvel xfixture)
endif()

if(TARGET program_runner)
  # sound_program: the moo as the audio driver receives it, alone: what a
  # newer release's root runs of the X11 tests (its SDL may be another
  # implementation).
  quorvel_add_gtest(test_program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp ${CMAKE_CURRENT_LIST_DIR}/program_scenarios.cpp
    LIBS program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
            QUORVEL_MOO_WAV="${CMAKE_BINARY_DIR}/generated/moo.wav"
            QUORVEL_INFO_PICTURE_DIB="${CMAKE_BINARY_DIR}/generated/info_picture.dib"
    X11_TESTS program TIMEOUT 600
    TEST sound_program WRAPPER ${QUORVEL_WITH_X} ARGS --gtest_filter=ProgramSound.* LABELS sound TIMEOUT 300)

  # The program against a stand-in sway socket that answers as a hostile
  # peer: its steps, memory and CPU are measured, so it runs alone.
  if(TARGET desktop_x11_compositor)
    quorvel_add_gtest(test_hostile_sway
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile_sway.cpp
      LIBS program_runner desktop_x11_compositor X11::X11 GTest::gtest GTest::gtest_main
      DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      TEST hostile_sway WRAPPER ${QUORVEL_WITH_X} LABELS x11 TIMEOUT 900 RUN_SERIAL)

    # The program on a private session bus (dbus-daemon) that a peer of the
    # test floods: the daemon's memory and the cow's steps are measured, so
    # it runs alone.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUORVEL_HOSTILE_BUS_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
    quorvel_add_gtest(test_hostile_bus
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile_bus.cpp
      LIBS program_runner X11::X11 PkgConfig::QUORVEL_HOSTILE_BUS_SYSTEMD GTest::gtest GTest::gtest_main
      DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      TEST hostile_bus WRAPPER ${QUORVEL_WITH_X} LABELS x11 TIMEOUT 900 RUN_SERIAL)
  endif()
endif()

# The X11 layer's scale and the drag's Escape on the real program.
if(TARGET program_runner)
  quorvel_add_gtest(test_scale_and_drag
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scale_and_drag.cpp
    LIBS program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    X11_TESTS scale_and_drag TIMEOUT 600)

  # Two monitors: Xephyr inside Xvfb (with-two-monitors.sh).
  set(QUORVEL_WITH_TWO_MONITORS ${CMAKE_CURRENT_LIST_DIR}/with-two-monitors.sh)
  quorvel_add_gtest(test_two_monitors
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_two_monitors.cpp
    LIBS program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST two_monitors_no_wm WRAPPER ${QUORVEL_WITH_X} ${QUORVEL_WITH_TWO_MONITORS} LABELS x11 TIMEOUT 900
    TEST two_monitors_openbox WRAPPER ${QUORVEL_WITH_X} ${QUORVEL_WITH_TWO_MONITORS} --wm LABELS x11 TIMEOUT 900)
endif()

# `cmake --install` into a temporary prefix puts the program, its .desktop
# file and its icon in their places (the X11 program's layout).
if(QUORVEL_X11)
  add_test(NAME install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-test
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
  set_tests_properties(install_layout PROPERTIES LABELS "unit;install")
endif()

# The manual page renders without warnings and covers every option;
# --autostart writes and removes its entry in a temporary config folder.
if(TARGET quorvel AND QUORVEL_X11)
  add_test(NAME manual_page
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_manpage.sh ${CMAKE_SOURCE_DIR}/app/quorvel.1 $<TARGET_FILE:quorvel>
                   ${CMAKE_SOURCE_DIR}/README.md)
  add_test(NAME autostart COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_autostart.sh $<TARGET_FILE:quorvel>)
  set_tests_properties(manual_page autostart PROPERTIES LABELS "unit;install")
endif()
