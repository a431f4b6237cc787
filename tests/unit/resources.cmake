# Unit test of the built-in frames, icon, picture and resource names.
quorvel_add_gtest(test_builtin_resources UNIT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_builtin_resources.cpp
  LIBS quorvel_resources GTest::gtest_main)

# The picture generator must stop the build on a broken pixel map: one row too
# short, and a character the legend does not know. (A cross build takes the
# generator from a native build, which tests it.)
if(NOT CMAKE_CROSSCOMPILING)
  set(BAD_MAPS ${CMAKE_BINARY_DIR}/bad_pixel_maps)
  file(WRITE ${BAD_MAPS}/legend.txt "# 0 0 0 0 outline\n. 250 0 255 0 background\n")
  file(WRITE ${BAD_MAPS}/short.txt "...\n..\n")
  file(WRITE ${BAD_MAPS}/unknown.txt "...\n.x.\n")
  file(WRITE ${BAD_MAPS}/good.txt "...\n.#.\n")
  file(WRITE ${BAD_MAPS}/short_list.txt "frame 1 3 2 short.txt\n")
  file(WRITE ${BAD_MAPS}/unknown_list.txt "frame 1 3 2 unknown.txt\n")
  file(WRITE ${BAD_MAPS}/good_list.txt "frame 1 3 2 good.txt\n")
  file(WRITE ${BAD_MAPS}/wrong_colour.txt "# 0 0 0 1 not black\n")
  foreach(bad short unknown)
    add_test(NAME make_frames_refuses_${bad}_map
             COMMAND make_frames ${BAD_MAPS}/legend.txt ${BAD_MAPS}/${bad}_list.txt ${BAD_MAPS}/out)
    set_tests_properties(make_frames_refuses_${bad}_map PROPERTIES WILL_FAIL TRUE LABELS unit)
  endforeach()
  add_test(NAME make_frames_refuses_legend_colour_not_in_palette
           COMMAND make_frames ${BAD_MAPS}/wrong_colour.txt ${BAD_MAPS}/good_list.txt ${BAD_MAPS}/out)
  set_tests_properties(make_frames_refuses_legend_colour_not_in_palette PROPERTIES WILL_FAIL TRUE LABELS unit)
  add_test(NAME make_frames_accepts_good_map
           COMMAND make_frames ${BAD_MAPS}/legend.txt ${BAD_MAPS}/good_list.txt ${BAD_MAPS}/out)
  set_tests_properties(make_frames_accepts_good_map PROPERTIES LABELS unit)
endif()
