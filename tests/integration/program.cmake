# Integration tests of the real program on Xvfb through with-x.sh: once with
# no window manager, once under openbox. The program runner is a small
# library other integration tests reuse.
if(TARGET quorvel AND TARGET xfixture)
  find_package(X11 REQUIRED)

  add_library(program_runner STATIC ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp)
  target_link_libraries(program_runner PUBLIC X11::X11)
  target_compile_definitions(program_runner PRIVATE
    QUORVEL_PATH="$<TARGET_FILE:quorvel>"
    XFIXTURE_PATH="$<TARGET_FILE:xfixture>")
  add_dependencies(program_runner quorvel xfixture)
endif()
