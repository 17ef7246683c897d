find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)
curio_add_bench(bench_sound sound.cpp DEPS curio_engine_sound curio_tools_media PkgConfig::BENCH_VORBISENC)
target_include_directories(bench_sound PRIVATE ${PROJECT_SOURCE_DIR})
