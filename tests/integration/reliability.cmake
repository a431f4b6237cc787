# Reliability of the real program on Xvfb: meetings between running cows and
# meet messages from another process, chaos among other programs' windows,
# bad external files, and the soak measurement (normal build only: the
# sanitizers inflate the memory it measures).
if(TARGET program_runner AND TARGET quorvel_send)
  find_package(X11 REQUIRED)

  quorvel_add_gtest(test_meeting
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_meeting.cpp
    LIBS program_runner GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_SEND_PATH="$<TARGET_FILE:quorvel_send>"
    DEPENDS quorvel_send
    TEST meeting_two_cows WRAPPER ${QUORVEL_WITH_X} ARGS --gtest_filter=Meeting.TwoCows* LABELS x11 TIMEOUT 300
    TEST meeting_messages WRAPPER ${QUORVEL_WITH_X} ARGS --gtest_filter=Meeting.Messages* LABELS x11 TIMEOUT 300)

  # Two minutes of chaos in the normal build, 30 s with the sanitizers.
  if(QUORVEL_SANITIZE)
    set(QUORVEL_CHAOS_SECONDS 30)
  else()
    set(QUORVEL_CHAOS_SECONDS 120)
  endif()
  quorvel_add_gtest(test_chaos
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_chaos.cpp
    LIBS program_runner X11::X11 GTest::gtest GTest::gtest_main
    TEST chaos_openbox WRAPPER ${QUORVEL_WITH_X} --wm LABELS x11 TIMEOUT 400
         ENVIRONMENT QUORVEL_CHAOS_SECONDS=${QUORVEL_CHAOS_SECONDS})

  quorvel_add_gtest(test_bad_files
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bad_files.cpp
    LIBS program_runner X11::X11 X11::Xext GTest::gtest GTest::gtest_main
    DEFINES QUORVEL_GENERATED_DIR="${CMAKE_BINARY_DIR}/generated" QUORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST bad_files WRAPPER ${QUORVEL_WITH_X} LABELS x11 TIMEOUT 400)

  # The soak measurement in a short form: 30 s against 2 minutes.
  if(NOT QUORVEL_SANITIZE)
    add_test(NAME soak_short COMMAND ${CMAKE_SOURCE_DIR}/scripts/soak.sh 2 30)
    set_tests_properties(soak_short PROPERTIES LABELS "x11;nosan" TIMEOUT 300
                         ENVIRONMENT QUORVEL_BUILD=${CMAKE_BINARY_DIR})
  endif()
endif()
