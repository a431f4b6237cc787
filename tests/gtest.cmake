# quorvel_add_gtest(<target> SOURCES <file>... LIBS <library>...
#                   [DEFINES <definition>...] [DEPENDS <target>...]
#                   [UNIT [DISCOVER_AT_BUILD]] [HOST_TOOL]
#                   [TEST <name> <run options>]...
#                   [X11_TESTS <prefix> <run options>]...
#                   [DESKTOP_TESTS <prefix> DESKTOPS <desktop>... <run options>]...)
#
# Builds the GoogleTest program <target> and registers its ctest tests, one
# call per program:
#   UNIT           every GoogleTest test as a ctest test labelled unit. Under
#                  an emulator (QEMU for 32-bit Linux) the list is read when
#                  ctest runs, not at build time; under Wine each start of a
#                  process costs far more than a test, so the program runs
#                  once as one ctest test. DISCOVER_AT_BUILD reads the list
#                  at build time on every platform, through the emulator in
#                  a cross build, each test a ctest test there too.
#   TEST <name>    one test running [WRAPPER...] <target> [ARGS...].
#   X11_TESTS <p>  <p>_no_wm on Xvfb with no window manager and <p>_openbox
#                  under openbox (with-x.sh), the two desktops every X11
#                  behaviour must hold on; labelled x11, 300 s by default.
#   DESKTOP_TESTS <p> DESKTOPS <d>...
#                  <p>_<d> on each named desktop of with-desktop.sh (xfwm4,
#                  marco, mutter, kwin, i3), each in an X server of its own;
#                  labelled x11, realwm and nosan (the sanitizer build runs
#                  the probe's code through its unit tests and the probe
#                  tests under openbox, not through five more desktops),
#                  600 s by default.
# Run options: WRAPPER <command>... (before the program), ARGS <arg>...
# (after it), LABELS <label>..., TIMEOUT <s>, ENVIRONMENT <var=value>...,
# RESOURCE_LOCK <name>..., RUN_SERIAL (for tests that watch timing).
#
# HOST_TOOL: a program of the build machine that a cross build tests its own
# programs with. The native build makes it beside the resource generators
# (tools/, target host_tools) and registers nothing; a cross build builds
# nothing and registers its tests, running QUORVEL_HOST_TOOLS/<target>.

set(QUORVEL_WITH_X ${CMAKE_CURRENT_LIST_DIR}/integration/with-x.sh)
set(QUORVEL_WITH_DESKTOP ${CMAKE_CURRENT_LIST_DIR}/integration/with-desktop.sh)
# A Windows test program in a Wine prefix of its own: put after with-x.sh.
set(QUORVEL_IN_WINE ${CMAKE_SOURCE_DIR}/scripts/with-wine.sh ${CMAKE_CURRENT_LIST_DIR}/windows/wine-emulator.sh)

function(quorvel_add_gtest target)
  # The program's own options come first; each TEST, X11_TESTS or
  # DESKTOP_TESTS starts a group of its own (group_1, group_2, ...).
  set(current own)
  set(groups 0)
  foreach(arg IN LISTS ARGN)
    if(arg MATCHES "^(TEST|X11_TESTS|DESKTOP_TESTS)$")
      math(EXPR groups "${groups} + 1")
      set(current group_${groups})
    endif()
    list(APPEND ${current} "${arg}")
  endforeach()

  cmake_parse_arguments(GTEST "UNIT;DISCOVER_AT_BUILD;HOST_TOOL" "" "SOURCES;LIBS;DEFINES;DEPENDS" ${own})
  if(GTEST_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_gtest(${target}): unknown arguments ${GTEST_UNPARSED_ARGUMENTS}")
  endif()

  if(GTEST_HOST_TOOL AND CMAKE_CROSSCOMPILING)
    set(program ${QUORVEL_HOST_TOOLS}/${target})
  else()
    quorvel_build_gtest(${target})
    if(GTEST_HOST_TOOL)
      set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools EXCLUDE_FROM_ALL ON)
      add_dependencies(host_tools ${target})
      return()
    endif()
    set(program $<TARGET_FILE:${target}>)
  endif()

  if(GTEST_UNIT)
    quorvel_register_unit_gtest(${target})
  endif()
  if(groups GREATER 0)
    foreach(group RANGE 1 ${groups})
      quorvel_register_gtest_group(${program} ${group_${group}})
    endforeach()
  endif()
endfunction()

# The executable itself, from the caller's GTEST_ options.
function(quorvel_build_gtest target)
  add_executable(${target} ${GTEST_SOURCES})
  target_link_libraries(${target} PRIVATE ${GTEST_LIBS})
  if(GTEST_DEFINES)
    target_compile_definitions(${target} PRIVATE ${GTEST_DEFINES})
  endif()
  if(GTEST_DEPENDS)
    add_dependencies(${target} ${GTEST_DEPENDS})
  endif()
endfunction()

function(quorvel_register_unit_gtest target)
  if(GTEST_DISCOVER_AT_BUILD)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  elseif(WIN32)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES LABELS "unit;windows" TIMEOUT 300)
  elseif(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "unit;m32")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
endfunction()

# quorvel_register_gtest_group(<program> TEST|X11_TESTS|DESKTOP_TESTS <name> <run options>)
function(quorvel_register_gtest_group program kind name)
  cmake_parse_arguments(RUN "RUN_SERIAL" "TIMEOUT" "WRAPPER;ARGS;LABELS;ENVIRONMENT;RESOURCE_LOCK;DESKTOPS" ${ARGN})
  if(RUN_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_gtest: ${kind} ${name}: unknown arguments ${RUN_UNPARSED_ARGUMENTS}")
  endif()
  if(kind STREQUAL "TEST")
    quorvel_add_gtest_run(${name} ${RUN_WRAPPER})
  elseif(kind STREQUAL "X11_TESTS")
    quorvel_default(RUN_LABELS x11)
    quorvel_default(RUN_TIMEOUT 300)
    quorvel_add_gtest_run(${name}_no_wm ${QUORVEL_WITH_X} ${RUN_WRAPPER})
    quorvel_add_gtest_run(${name}_openbox ${QUORVEL_WITH_X} --wm ${RUN_WRAPPER})
  else()
    quorvel_default(RUN_LABELS "x11;realwm;nosan")
    quorvel_default(RUN_TIMEOUT 600)
    foreach(desktop IN LISTS RUN_DESKTOPS)
      quorvel_add_gtest_run(${name}_${desktop} ${QUORVEL_WITH_DESKTOP} ${desktop} ${RUN_WRAPPER})
    endforeach()
  endif()
endfunction()

macro(quorvel_default variable)
  if(NOT ${variable})
    set(${variable} ${ARGN})
  endif()
endmacro()

# quorvel_add_gtest_run(<name> <command before the program>...): one ctest
# test from the caller's program and RUN_ options.
function(quorvel_add_gtest_run name)
  add_test(NAME ${name} COMMAND ${ARGN} ${program} ${RUN_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${RUN_LABELS}")
  if(RUN_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${RUN_TIMEOUT})
  endif()
  if(RUN_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${RUN_ENVIRONMENT}")
  endif()
  if(RUN_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${RUN_RESOURCE_LOCK}")
  endif()
  if(RUN_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()
