# Benchmark of one walking tick's X work (probes, move, shape, drawing) with
# 5 and with 100 windows of another process; run it on an X server, e.g.
#   tests/integration/with-x.sh --wm build/tests/bench_x11_tick
if(QUORVEL_BENCH AND TARGET desktop_x11 AND TARGET xfixture)
  find_package(benchmark REQUIRED)
  add_executable(bench_x11_tick ${CMAKE_CURRENT_LIST_DIR}/bench_x11_tick.cpp)
  target_link_libraries(bench_x11_tick PRIVATE desktop_x11 zscreenmate desktop_sim quorvel_resources
                                               benchmark::benchmark)
  target_compile_definitions(bench_x11_tick PRIVATE XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(bench_x11_tick xfixture)
endif()

# The frames kept on the server by the mate's window (what makes a tick's
# drawing cheap) must still show the right pixels.
if(TARGET desktop_x11)
  add_executable(test_x11_frame_image ${CMAKE_CURRENT_LIST_DIR}/test_x11_frame_image.cpp)
  target_link_libraries(test_x11_frame_image PRIVATE desktop_x11 GTest::gtest GTest::gtest_main)
  add_test(NAME x11_frame_image
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/integration/with-x.sh $<TARGET_FILE:test_x11_frame_image>)
  set_tests_properties(x11_frame_image PROPERTIES LABELS x11 TIMEOUT 120)
endif()
