# Integration tests of the 64-bit quorvel.exe under Wine on Xvfb.
#
# The test program (test_wine) runs on this machine: a native build makes it
# beside the resource generators (host_tools), and the 64-bit Windows build
# registers it as a test of its own quorvel.exe, with the two Windows programs
# it drives (tests/win32). The test gets an X server (with-x.sh) and then a
# Wine prefix of its own made on that display (with-wine.sh): Wine's desktop
# process, started with the prefix, serves every later Wine program on the
# display it was started with.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(X11)
  if(X11_FOUND AND X11_Xext_FOUND AND TARGET host_tools)
    add_executable(test_wine
      ${CMAKE_CURRENT_LIST_DIR}/test_wine.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_scenarios.cpp
      ${CMAKE_CURRENT_LIST_DIR}/wine_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp
    )
    target_link_libraries(test_wine PRIVATE X11::X11 X11::Xext GTest::gtest GTest::gtest_main)
    # The X11 program and its fixture are not used here: the Windows
    # programs come from the environment the Windows build's test sets.
    target_compile_definitions(test_wine PRIVATE
      QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUORVEL_PATH="" XFIXTURE_PATH="")
    set_target_properties(test_wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools EXCLUDE_FROM_ALL ON)
    add_dependencies(host_tools test_wine)
  endif()
elseif(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET quorvel)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../win32 ${CMAKE_BINARY_DIR}/tests/win32)
  add_test(NAME wine_program COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-x.sh ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
                   ${QUORVEL_HOST_TOOLS}/test_wine)
  set_tests_properties(wine_program PROPERTIES
    LABELS "windows;wine" TIMEOUT 1500
    ENVIRONMENT "QUORVEL_EXE=$<TARGET_FILE:quorvel>;QUORVEL_TEST_WINDOWS_EXE=$<TARGET_FILE:test_windows>;QUORVEL_POST_MESSAGE_EXE=$<TARGET_FILE:post_message>;QUORVEL_CHAOS_EXE=$<TARGET_FILE:chaos>;QUORVEL_GENERATED=${CMAKE_BINARY_DIR}/generated")
  # A real program's caption and borders are drawn by the window manager:
  # Notepad again under openbox.
  add_test(NAME wine_notepad_openbox
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-x.sh --wm ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
                   ${QUORVEL_HOST_TOOLS}/test_wine --gtest_filter=WineNotepad.*)
  set_tests_properties(wine_notepad_openbox PROPERTIES
    LABELS "windows;wine" TIMEOUT 900
    ENVIRONMENT "QUORVEL_EXE=$<TARGET_FILE:quorvel>;QUORVEL_TEST_WINDOWS_EXE=$<TARGET_FILE:test_windows>;QUORVEL_GENERATED=${CMAKE_BINARY_DIR}/generated")
endif()
