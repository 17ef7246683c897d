curio_add_bench(bench_streams streams.cpp DEPS curio_engine_core)
