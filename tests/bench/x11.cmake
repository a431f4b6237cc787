# Benchmark of one step's X work of the window probe; run it on an X server,
# e.g. tests/integration/with-x.sh build/tests/bench_x11_probe
if(QUORVEL_BENCH AND TARGET desktop_x11 AND TARGET xfixture)
  find_package(benchmark REQUIRED)
  add_executable(bench_x11_probe ${CMAKE_CURRENT_LIST_DIR}/bench_x11_probe.cpp)
  target_link_libraries(bench_x11_probe PRIVATE desktop_x11 benchmark::benchmark)
  target_compile_definitions(bench_x11_probe PRIVATE XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(bench_x11_probe xfixture)
endif()

# The same step on sway, and sway's tree read alone; run it inside a
# headless sway: tests/integration/with-sway.sh build/tests/bench_sway_probe
if(QUORVEL_BENCH AND TARGET desktop_x11)
  add_executable(bench_sway_probe ${CMAKE_CURRENT_LIST_DIR}/bench_sway_probe.cpp)
  target_link_libraries(bench_sway_probe PRIVATE desktop_x11 benchmark::benchmark)
endif()
