# quorvel_add_x11_test(<name> <target> [SERIAL] [TIMEOUT <s>] [ARGS <arg>...])
#
# Registers the test program <target> as two tests on Xvfb through with-x.sh:
# <name>_no_wm with no window manager and <name>_openbox under openbox, the
# two desktops every X11 behaviour must hold on. Both carry the label x11;
# SERIAL keeps a test from running beside others (for tests that watch
# timing), TIMEOUT defaults to 300 seconds, ARGS go to the program.
set(QUORVEL_WITH_X ${CMAKE_CURRENT_LIST_DIR}/with-x.sh)

function(quorvel_add_x11_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 X11_TEST "SERIAL" "TIMEOUT" "ARGS")
  if(NOT X11_TEST_TIMEOUT)
    set(X11_TEST_TIMEOUT 300)
  endif()
  add_test(NAME ${name}_no_wm COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:${target}> ${X11_TEST_ARGS})
  add_test(NAME ${name}_openbox COMMAND ${QUORVEL_WITH_X} --wm $<TARGET_FILE:${target}> ${X11_TEST_ARGS})
  set_tests_properties(${name}_no_wm ${name}_openbox PROPERTIES LABELS x11 TIMEOUT ${X11_TEST_TIMEOUT})
  if(X11_TEST_SERIAL)
    set_tests_properties(${name}_no_wm ${name}_openbox PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()

# quorvel_add_desktop_test(<name> <target> DESKTOPS <desktop>... [TIMEOUT <s>])
#
# Registers <target> once on each named desktop of with-desktop.sh (xfwm4,
# marco, mutter, kwin, i3), as <name>_<desktop>, each in an X server of its
# own; labelled x11 and realwm, and nosan: the sanitizer build runs the
# probe's code through its unit tests and the probe tests under openbox, not
# through five more desktops. TIMEOUT defaults to 600 seconds.
set(QUORVEL_WITH_DESKTOP ${CMAKE_CURRENT_LIST_DIR}/with-desktop.sh)

function(quorvel_add_desktop_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 DESKTOP_TEST "" "TIMEOUT" "DESKTOPS")
  if(NOT DESKTOP_TEST_TIMEOUT)
    set(DESKTOP_TEST_TIMEOUT 600)
  endif()
  foreach(desktop IN LISTS DESKTOP_TEST_DESKTOPS)
    add_test(NAME ${name}_${desktop} COMMAND ${QUORVEL_WITH_DESKTOP} ${desktop} $<TARGET_FILE:${target}>)
    set_tests_properties(${name}_${desktop} PROPERTIES LABELS "x11;realwm;nosan" TIMEOUT ${DESKTOP_TEST_TIMEOUT})
  endforeach()
endfunction()
