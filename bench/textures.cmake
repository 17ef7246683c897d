find_package(JPEG REQUIRED)
curio_add_bench(bench_textures textures.cpp DEPS curio_engine_render curio_engine_resources curio_engine_core JPEG::JPEG)
