# Unit tests of the readers of outside formats (BMP, WAV), of the bitmap
# they read into, of the random generator and of the generated moo.
# Included from tests/CMakeLists.txt.

foreach(name bmp_reader wav bitmap clock_random)
  add_executable(test_${name} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.cpp)
  target_link_libraries(test_${name} PRIVATE desktop_core GTest::gtest_main)
  quorvel_add_gtest(test_${name})
endforeach()
target_compile_definitions(test_bmp_reader PRIVATE QUORVEL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

add_executable(test_moo ${CMAKE_CURRENT_LIST_DIR}/test_moo.cpp)
target_link_libraries(test_moo PRIVATE desktop_core GTest::gtest_main)
target_compile_definitions(test_moo PRIVATE QUORVEL_MOO_WAV="${CMAKE_BINARY_DIR}/generated/moo.wav")
add_dependencies(test_moo moo_wav)
quorvel_add_gtest(test_moo)
