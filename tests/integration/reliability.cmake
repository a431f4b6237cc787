# Reliability of the real program on Xvfb: meetings between running cows and
# meet messages from another process, chaos among other programs' windows,
# bad external files, and the soak measurement (normal build only: the
# sanitizers inflate the memory it measures).
if(TARGET program_runner AND TARGET quorvel_send)
  find_package(X11 REQUIRED)

  add_executable(test_meeting ${CMAKE_CURRENT_LIST_DIR}/test_meeting.cpp)
  target_link_libraries(test_meeting PRIVATE program_runner GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_meeting PRIVATE QUORVEL_SEND_PATH="$<TARGET_FILE:quorvel_send>")
  add_dependencies(test_meeting quorvel_send)
  add_test(NAME meeting_two_cows COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:test_meeting>
           --gtest_filter=Meeting.TwoCows*)
  add_test(NAME meeting_messages COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:test_meeting>
           --gtest_filter=Meeting.Messages*)
  set_tests_properties(meeting_two_cows meeting_messages PROPERTIES LABELS x11 TIMEOUT 300)

  # Two minutes of chaos in the normal build, 30 s with the sanitizers.
  if(QUORVEL_SANITIZE)
    set(QUORVEL_CHAOS_SECONDS 30)
  else()
    set(QUORVEL_CHAOS_SECONDS 120)
  endif()
  add_executable(test_chaos ${CMAKE_CURRENT_LIST_DIR}/test_chaos.cpp)
  target_link_libraries(test_chaos PRIVATE program_runner X11::X11 GTest::gtest GTest::gtest_main)
  add_test(NAME chaos_openbox COMMAND ${QUORVEL_WITH_X} --wm $<TARGET_FILE:test_chaos>)
  set_tests_properties(chaos_openbox PROPERTIES LABELS x11 TIMEOUT 400
                       ENVIRONMENT QUORVEL_CHAOS_SECONDS=${QUORVEL_CHAOS_SECONDS})

  add_executable(test_bad_files ${CMAKE_CURRENT_LIST_DIR}/test_bad_files.cpp)
  target_link_libraries(test_bad_files PRIVATE program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_bad_files PRIVATE QUORVEL_GENERATED_DIR="${CMAKE_BINARY_DIR}/generated"
                                                   QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME bad_files COMMAND ${QUORVEL_WITH_X} $<TARGET_FILE:test_bad_files>)
  set_tests_properties(bad_files PROPERTIES LABELS x11 TIMEOUT 400)

  # The soak measurement in a short form: 30 s against 2 minutes.
  if(NOT QUORVEL_SANITIZE)
    add_test(NAME soak_short COMMAND ${CMAKE_SOURCE_DIR}/scripts/soak.sh 2 30)
    set_tests_properties(soak_short PROPERTIES LABELS "x11;nosan" TIMEOUT 300
                         ENVIRONMENT QUORVEL_BUILD=${CMAKE_BINARY_DIR})
  endif()
endif()
