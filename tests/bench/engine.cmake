# Benchmarks of the engine on the in-memory desktop with the built-in frames:
#   build/tests/bench_engine
if(QUORVEL_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp)
  target_link_libraries(bench_engine PRIVATE zscreenmate desktop_sim quorvel_resources benchmark::benchmark)
endif()
