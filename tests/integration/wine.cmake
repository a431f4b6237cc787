# Integration tests of the 64-bit Windows program under Wine on Xvfb. The
# Windows programs come from the 64-bit Windows build (scripts/build-windows.sh
# builds them into build-win64); Wine runs in a prefix of its own that
# scripts/with-wine.sh creates and removes.
find_program(QUORVEL_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUORVEL_WINE64 wine64)
set(QUORVEL_WIN64_DIR ${CMAKE_SOURCE_DIR}/build-win64 CACHE PATH "The 64-bit Windows build")

if(QUORVEL_WINE64 AND TARGET program_runner)
  add_executable(test_wine ${CMAKE_CURRENT_LIST_DIR}/test_wine.cpp ${CMAKE_CURRENT_LIST_DIR}/wine_support.cpp)
  target_link_libraries(test_wine PRIVATE program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_wine PRIVATE
    QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    WINE64_PATH="${QUORVEL_WINE64}"
    QUORVEL_EXE_PATH="${QUORVEL_WIN64_DIR}/quorvel.exe"
    TEST_WINDOWS_EXE_PATH="${QUORVEL_WIN64_DIR}/tests/win32/test_windows.exe"
    POST_MESSAGE_EXE_PATH="${QUORVEL_WIN64_DIR}/tests/win32/post_message.exe")
  add_test(NAME wine_program
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-x.sh ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh $<TARGET_FILE:test_wine>)
  set_tests_properties(wine_program PROPERTIES LABELS "wine" TIMEOUT 1200)
endif()
