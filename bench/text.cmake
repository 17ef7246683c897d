# Its own main: it takes --device_workers before Google Benchmark's flags.
find_package(SDL2 REQUIRED)
find_package(SDL2_ttf REQUIRED)
add_executable(bench_text text.cpp)
target_link_libraries(bench_text PRIVATE curio_engine_render curio_tools_font_maker SDL2_ttf::SDL2_ttf SDL2::SDL2
                      benchmark::benchmark)
target_compile_definitions(bench_text PRIVATE CURIO_DEJAVU_SANS="${CURIO_DEJAVU_SANS}")
