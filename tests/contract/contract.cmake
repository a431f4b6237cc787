# The desktop contract: one suite (desktop_contract.h) run against every
# desktop. The in-memory desktop's run is a unit test; X11's runs on Xvfb
# with and without a window manager; other programs' windows there come from
# the xfixture helper process.
quorvel_add_gtest(test_contract_sim UNIT DISCOVER_AT_BUILD
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contract_sim.cpp
  LIBS desktop_sim GTest::gtest_main)

if(TARGET desktop_x11)
  find_package(X11 REQUIRED)
  # Other programs' windows come from the xfixture helper (probe.cmake).
  quorvel_add_gtest(test_contract_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/contract_x11.cpp
    LIBS desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES XFIXTURE_PATH="$<TARGET_FILE:xfixture>"
    DEPENDS xfixture
    X11_TESTS contract_x11)
endif()

# Windows: the 64-bit build runs the suite under Wine on Xvfb; other
# programs' windows come from the test_windows helper (tests/win32).
# (test_windows is made by integration/wine.cmake under the same condition.)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET desktop_win32 AND TARGET quorvel)
  quorvel_add_gtest(test_contract_win32
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/contract_win32.cpp
    LIBS desktop_win32 GTest::gtest GTest::gtest_main
    DEFINES TEST_WINDOWS_PATH="$<TARGET_FILE:test_windows>"
    DEPENDS test_windows
    TEST contract_win32 WRAPPER ${QUORVEL_WITH_X} ${QUORVEL_IN_WINE} ARGS --gtest_brief=1
         LABELS windows wine TIMEOUT 600
    # Under a window manager, which draws the captions and borders of Wine's
    # windows.
    TEST contract_win32_openbox WRAPPER ${QUORVEL_WITH_X} --wm ${QUORVEL_IN_WINE} ARGS --gtest_brief=1
         LABELS windows wine TIMEOUT 600)
endif()
