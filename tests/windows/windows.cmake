# Static checks of the Windows programs (tests/windows/test_windows_exe.cpp).
# The checker runs on the build machine: a native build makes it beside the
# resource generators, and each Windows build runs it on its quorvel.exe.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(test_windows_exe
    ${CMAKE_CURRENT_LIST_DIR}/test_windows_exe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pe_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/version_block.cpp
  )
  target_link_libraries(test_windows_exe PRIVATE quorvel_resources GTest::gtest)
  set_target_properties(test_windows_exe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
                                                    EXCLUDE_FROM_ALL ON)
  add_dependencies(host_tools test_windows_exe)
elseif(WIN32 AND TARGET quorvel)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine amd64)
  else()
    set(machine i386)
  endif()
  add_test(NAME windows_exe_${machine}
           COMMAND ${QUORVEL_HOST_TOOLS}/test_windows_exe --gtest_brief=1 $<TARGET_FILE:quorvel> ${machine})
  set_tests_properties(windows_exe_${machine} PROPERTIES LABELS "windows;static")
endif()
