# The hint's way-finding over 2,000 cached close-up scripts against the same walks plus a plain
# Boost graph build and Dijkstra.
add_executable(bench_wayfinding wayfinding.cpp)
target_link_libraries(bench_wayfinding PRIVATE curio_game_core benchmark::benchmark)
