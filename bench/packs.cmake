curio_add_bench(bench_packs packs.cpp DEPS curio_engine_resources)
