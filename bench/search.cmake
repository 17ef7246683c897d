# A press in a close-up of 400 listed items that hits none, through the search manager, against
# the same 400 pointer-ray hit tests in a plain loop.
curio_add_bench(bench_search search.cpp DEPS curio_game_search)
