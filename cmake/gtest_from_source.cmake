# GoogleTest built from the sources of Debian's googletest package, for a
# build whose target has no GoogleTest libraries of its own (Windows, 32-bit
# Linux). Gives the same targets as find_package(GTest).
set(QUORVEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${QUORVEL_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QUORVEL_GTEST_SOURCE} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest sets its own warnings; the project's would only add noise there.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
# Newer GoogleTest sources name them GTest::gtest and GTest::gtest_main too.
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
