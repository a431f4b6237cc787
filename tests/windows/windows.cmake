# Static checks of the Windows programs (tests/windows/test_windows_exe.cpp).
# The checker runs on the build machine: a native build makes it beside the
# resource generators, and each Windows build runs it on its quorvel.exe.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(machine amd64)
else()
  set(machine i386)
endif()
if(NOT CMAKE_CROSSCOMPILING OR (WIN32 AND TARGET quorvel))
  quorvel_add_gtest(test_windows_exe HOST_TOOL
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windows_exe.cpp
            ${CMAKE_CURRENT_LIST_DIR}/pe_file.cpp
            ${CMAKE_CURRENT_LIST_DIR}/version_block.cpp
    LIBS quorvel_resources GTest::gtest
    TEST windows_exe_${machine} ARGS --gtest_brief=1 $<TARGET_FILE:quorvel> ${machine} LABELS windows static)
endif()
if(WIN32 AND TARGET quorvel)
  # The installer of this build's program (scripts/make-msi.sh, with wixl),
  # read back with msiinfo; the 64-bit one is also installed and removed
  # under Wine.
  find_program(QUORVEL_WIXL wixl)
  find_program(QUORVEL_MSIINFO msiinfo)
  if(QUORVEL_WIXL AND QUORVEL_MSIINFO)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(msi_arch x64)
      set(msi_platform x64)
    else()
      set(msi_arch x86)
      set(msi_platform Intel)
    endif()
    set(msi ${CMAKE_BINARY_DIR}/quorvel-${PROJECT_VERSION}-${msi_arch}.msi)
    # The program's icon, as app/resources writes it for the resource script.
    set(rc_dir ${CMAKE_BINARY_DIR}/generated/win32)
    add_custom_command(
      OUTPUT ${msi}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-msi.sh ${msi_arch} ${PROJECT_VERSION} $<TARGET_FILE:quorvel>
              ${rc_dir}/icon.ico ${msi}
      DEPENDS quorvel ${CMAKE_SOURCE_DIR}/packaging/quorvel.wxs ${CMAKE_SOURCE_DIR}/scripts/make-msi.sh
      COMMENT "Building the installer ${msi}")
    add_custom_target(msi ALL DEPENDS ${msi})
    add_test(NAME msi_static_${machine}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_msi_static.sh ${msi} ${msi_platform} ${PROJECT_VERSION})
    set_tests_properties(msi_static_${machine} PROPERTIES LABELS "windows;static")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME msi_install
               COMMAND ${CMAKE_CURRENT_LIST_DIR}/../integration/with-x.sh ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh
                       ${CMAKE_CURRENT_LIST_DIR}/check_msi_install.sh ${msi} ${PROJECT_VERSION})
      set_tests_properties(msi_install PROPERTIES LABELS "windows;wine" TIMEOUT 600)
      # The README's commands for running and installing under Wine, as
      # written.
      add_test(NAME readme_wine_commands
               COMMAND ${CMAKE_CURRENT_LIST_DIR}/../integration/with-x.sh
                       ${CMAKE_CURRENT_LIST_DIR}/check_readme_wine.sh ${CMAKE_SOURCE_DIR}/README.md
                       ${CMAKE_SOURCE_DIR} $<TARGET_FILE:quorvel> ${msi})
      set_tests_properties(readme_wine_commands PROPERTIES LABELS "windows;wine" TIMEOUT 900)
    endif()
  endif()
endif()
