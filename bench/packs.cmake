find_package(ZLIB REQUIRED)
curio_add_bench(bench_packs packs.cpp DEPS curio_engine_resources ZLIB::ZLIB PkgConfig::LIBDEFLATE)
