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
