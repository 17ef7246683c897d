# The movie pipeline against libvpx's bare decode loop plus libyuv's conversion. libyuv serves
# the benchmark only; without it the benchmark is skipped.
find_library(BENCH_YUV_LIBRARY yuv)
find_path(BENCH_YUV_INCLUDE_DIR libyuv.h)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_MOVIE_CODECS IMPORTED_TARGET vpx vorbisenc vorbis ogg)
if(BENCH_YUV_LIBRARY AND BENCH_YUV_INCLUDE_DIR AND BENCH_MOVIE_CODECS_FOUND)
  curio_add_bench(bench_movies movies.cpp DEPS curio_engine_video curio_tools_media PkgConfig::BENCH_MOVIE_CODECS ${BENCH_YUV_LIBRARY})
  target_include_directories(bench_movies PRIVATE ${PROJECT_SOURCE_DIR} ${BENCH_YUV_INCLUDE_DIR})
endif()
