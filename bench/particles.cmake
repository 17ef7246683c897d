find_package(SDL2 REQUIRED)
curio_add_bench(bench_particles particles.cpp DEPS curio_engine_particles curio_tools_media SDL2::SDL2)
