# The script runtime: building scripts against the XML parse, a frame of the scenario manager
# against a plain loop making the same checks, and the action walk against one from a prebuilt map.
add_executable(bench_scripts scripts.cpp)
target_link_libraries(bench_scripts PRIVATE curio_game_scenario benchmark::benchmark)
