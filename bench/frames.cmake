# The frames bench plays the demo with tests/demo's step runner, so it needs the tests' support
# library, and with it GoogleTest (libgtest-dev), also when the tests themselves are not built.
if(NOT TARGET curio_test_support)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/bench/test_support)
  else()
    message(STATUS "bench_frames is left out: it needs GoogleTest (libgtest-dev)")
  endif()
endif()
if(TARGET curio_test_support AND TARGET curio_game_main)
  find_package(SDL2 REQUIRED)
  set(demo_tests_dir ${PROJECT_SOURCE_DIR}/tests/demo)
  add_executable(bench_frames frames.cpp frame_replay.cpp ${demo_tests_dir}/playthrough.cpp
                 ${demo_tests_dir}/step_runner.cpp ${demo_tests_dir}/step_script.cpp ${demo_tests_dir}/step_table.cpp
                 ${demo_tests_dir}/screen_checks.cpp)
  target_link_libraries(bench_frames PRIVATE curio_game_main curio_tools_font_maker curio_test_support SDL2::SDL2)
  target_compile_definitions(bench_frames PRIVATE
    CURIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CURIO_DEMO_DIR="${PROJECT_SOURCE_DIR}/demo"
    CURIO_DEMO_PACK_DIR="${CURIO_DEMO_PACK}")
  add_dependencies(bench_frames demo_content demo_pack)
endif()
