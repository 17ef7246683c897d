find_package(SDL2 REQUIRED)
curio_add_bench(bench_gpu_fill gpu_fill.cpp DEPS curio_platform_gpu SDL2::SDL2)
