# Unit tests of the readers of outside formats (BMP, WAV), of the bitmap
# they read into, of the random generator and of the generated moo.
# Included from tests/CMakeLists.txt.

quorvel_add_gtest(test_bmp_reader UNIT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp_reader.cpp
  LIBS desktop_core GTest::gtest_main
  DEFINES QUORVEL_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
quorvel_add_gtest(test_wav UNIT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wav.cpp LIBS desktop_core GTest::gtest_main)
quorvel_add_gtest(test_bitmap UNIT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bitmap.cpp LIBS desktop_core GTest::gtest_main)
quorvel_add_gtest(test_clock_random UNIT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_clock_random.cpp
  LIBS desktop_core GTest::gtest_main)

quorvel_add_gtest(test_moo UNIT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_moo.cpp
  LIBS desktop_core GTest::gtest_main
  DEFINES QUORVEL_MOO_WAV="${CMAKE_BINARY_DIR}/generated/moo.wav"
  DEPENDS moo_wav)
