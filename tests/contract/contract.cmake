# The desktop contract: one suite (desktop_contract.h) run against every
# desktop. The in-memory desktop's run is a unit test; X11's runs on Xvfb
# with and without a window manager; other programs' windows there come from
# the xfixture helper process.
add_executable(test_contract_sim ${CMAKE_CURRENT_LIST_DIR}/contract_sim.cpp)
target_link_libraries(test_contract_sim PRIVATE desktop_sim GTest::gtest_main)
gtest_discover_tests(test_contract_sim DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

if(TARGET desktop_x11)
  find_package(X11 REQUIRED)
  add_executable(test_contract_x11 ${CMAKE_CURRENT_LIST_DIR}/contract_x11.cpp)
  target_link_libraries(test_contract_x11 PRIVATE desktop_x11 X11::X11 X11::Xext GTest::gtest GTest::gtest_main)
  # Other programs' windows come from the xfixture helper (probe.cmake).
  target_compile_definitions(test_contract_x11 PRIVATE XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(test_contract_x11 xfixture)
  quorvel_add_x11_test(contract_x11 test_contract_x11)
endif()

# Windows: the 64-bit build runs the suite under Wine on Xvfb; other
# programs' windows come from the test_windows helper (tests/win32).
# (test_windows is made by integration/wine.cmake under the same condition.)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET desktop_win32 AND TARGET quorvel)
  add_executable(test_contract_win32 ${CMAKE_CURRENT_LIST_DIR}/contract_win32.cpp)
  target_link_libraries(test_contract_win32 PRIVATE desktop_win32 GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_contract_win32 PRIVATE TEST_WINDOWS_PATH="$<TARGET_FILE:test_windows>")
  add_dependencies(test_contract_win32 test_windows)
  add_test(NAME contract_win32
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../integration/with-x.sh ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
                   ${CMAKE_CURRENT_LIST_DIR}/../windows/wine-emulator.sh $<TARGET_FILE:test_contract_win32>
                   --gtest_brief=1)
  set_tests_properties(contract_win32 PROPERTIES LABELS "windows;wine" TIMEOUT 600)
  # Under a window manager, which draws the captions and borders of Wine's
  # windows.
  add_test(NAME contract_win32_openbox
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../integration/with-x.sh --wm ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
                   ${CMAKE_CURRENT_LIST_DIR}/../windows/wine-emulator.sh $<TARGET_FILE:test_contract_win32>
                   --gtest_brief=1)
  set_tests_properties(contract_win32_openbox PROPERTIES LABELS "windows;wine" TIMEOUT 600)
endif()
