# Integration tests of the 64-bit quorvel.exe under Wine on Xvfb.
#
# The test program (test_wine) runs on this machine: a native build makes it
# beside the resource generators (host_tools), and the 64-bit Windows build
# registers it as a test of its own quorvel.exe, with the two Windows programs
# it drives (tests/win32). The test gets an X server (with-x.sh) and then a
# Wine prefix of its own made on that display (with-wine.sh): Wine's desktop
# process, started with the prefix, serves every later Wine program on the
# display it was started with.
#
# In the 64-bit Windows build the environment names the Windows programs:
# the cow, the programs it walks on, a sender of window messages and chaos.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(X11)
  if(X11_FOUND AND X11_Xext_FOUND AND TARGET host_tools)
    set(QUORVEL_TEST_WINE ON)
  endif()
elseif(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET quorvel)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../win32 ${CMAKE_BINARY_DIR}/tests/win32)
  set(QUORVEL_TEST_WINE ON)
  set(wine_exes "QUORVEL_EXE=$<TARGET_FILE:quorvel>;QUORVEL_TEST_WINDOWS_EXE=$<TARGET_FILE:test_windows>")
  set(wine_generated "QUORVEL_GENERATED=${CMAKE_BINARY_DIR}/generated")
  set(wine_helpers "QUORVEL_POST_MESSAGE_EXE=$<TARGET_FILE:post_message>;QUORVEL_CHAOS_EXE=$<TARGET_FILE:chaos>")
endif()
if(QUORVEL_TEST_WINE)
  # The X11 program and its fixture are not used here: the Windows
  # programs come from the environment the Windows build's test sets.
  quorvel_add_gtest(test_wine HOST_TOOL
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wine.cpp
            ${CMAKE_CURRENT_LIST_DIR}/program_scenarios.cpp
            ${CMAKE_CURRENT_LIST_DIR}/wine_support.cpp
            ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp
    LIBS X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUORVEL_PATH="" XFIXTURE_PATH=""
    TEST wine_program WRAPPER ${QUORVEL_WITH_X} ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
         LABELS windows wine TIMEOUT 1500 ENVIRONMENT ${wine_exes} ${wine_helpers} ${wine_generated}
    # A real program's caption and borders are drawn by the window manager:
    # Notepad again under openbox.
    TEST wine_notepad_openbox WRAPPER ${QUORVEL_WITH_X} --wm ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
         ARGS --gtest_filter=WineNotepad.*
         LABELS windows wine TIMEOUT 900 ENVIRONMENT ${wine_exes} ${wine_generated})
endif()
